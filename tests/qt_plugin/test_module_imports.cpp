// What the built module imports: on the platform it is made for it loads
// only if every undefined dynamic symbol is a QuickTime 7 export (the list in
// quicktime/QuickTime7Exports.txt), a function of the host's framework, a
// member of the tag library's class, or part of the C/C++ runtime. A call the
// QuickTime services stand-in offers for itself fails here.
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Run;
using testsupport::ShellQuote;

struct DynamicSymbol {
    std::string name;     // with its version, if any, as name@VERSION
    std::string bare;     // without it
    bool weak = false;
};

// The symbols `nm -D` lists for `file` with `options` (--defined-only or
// --undefined-only).
std::vector<DynamicSymbol> DynamicSymbols(const std::string &file, const std::string &options) {
    std::string listing;
    EXPECT_EQ(Run("nm -D " + options + " " + ShellQuote(file), &listing), 0) << file;
    std::vector<DynamicSymbol> symbols;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        if (parts.size() < 2) continue;
        DynamicSymbol symbol;
        const std::string &type = parts[parts.size() - 2];
        symbol.weak = type == "w" || type == "v";
        symbol.name = parts.back();
        // A default version is written name@@VERSION where it is defined.
        const size_t twice = symbol.name.find("@@");
        if (twice != std::string::npos) symbol.name.erase(twice, 1);
        symbol.bare = symbol.name.substr(0, symbol.name.find('@'));
        symbols.push_back(symbol);
    }
    return symbols;
}

std::set<std::string> Names(const std::vector<DynamicSymbol> &symbols, bool versioned) {
    std::set<std::string> names;
    for (const auto &s : symbols) names.insert(versioned ? s.name : s.bare);
    return names;
}

// The C/C++ runtime libraries the module is linked with, as the loader finds
// them.
std::vector<std::string> RuntimeLibraries(const std::string &module) {
    std::string listing;
    EXPECT_EQ(Run("ldd " + ShellQuote(module), &listing), 0);
    static const std::regex runtime(
        R"(^\s*(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt)\.so\.\d+ => (\S+))");
    std::vector<std::string> paths;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, runtime)) paths.push_back(m[2]);
    }
    return paths;
}

struct ListedCall {
    std::string name;
    std::string source;
    int line;
};

std::vector<ListedCall> ReadExportList() {
    std::ifstream in(std::string(QTP_SOURCE_DIR) + "/quicktime/QuickTime7Exports.txt");
    EXPECT_TRUE(in.good()) << "quicktime/QuickTime7Exports.txt is missing";
    std::vector<ListedCall> calls;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ListedCall call;
        call.line = number;
        fields >> call.name;
        std::getline(fields >> std::ws, call.source);
        calls.push_back(call);
    }
    return calls;
}

std::set<std::string> ListedNames() {
    std::set<std::string> names;
    for (const auto &call : ReadExportList()) names.insert(call.name);
    return names;
}

// Symbols that are neither a function of QuickTime nor of the host: the
// tag library's class (its constructor, five getters and destructor) and the
// optional hooks the toolchain's start-up code refers to weakly.
const std::set<std::string> kTagLibraryMembers = {
    "CMp4TagParse::CMp4TagParse(char const*)",
    "CMp4TagParse::~CMp4TagParse()",
    "CMp4TagParse::MP4Get_metadata_name(char**)",
    "CMp4TagParse::MP4Get_metadata_artist(char**)",
    "CMp4TagParse::MP4Get_metadata_album(char**)",
    "CMp4TagParse::MP4Get_metadata_genre(char**)",
    "CMp4TagParse::MP4Get_metadata_comment(char**)",
};
const std::set<std::string> kWeakStartupHooks = {
    "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__gmon_start__"};

std::string Demangled(const std::string &name) {
    std::string out;
    Run("c++filt " + ShellQuote(name), &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The sanitizers' runtime, and the tag library's class information, which
// the undefined-behaviour sanitizer's checks of virtual calls refer to.
bool IsSanitizerRuntime(const std::string &name) {
#ifdef QTP_SANITIZED
    for (const char *prefix : {"__asan_", "__ubsan_", "__lsan_", "__sanitizer_"})
        if (name.rfind(prefix, 0) == 0) return true;
    if (Demangled(name) == "typeinfo for CMp4TagParse") return true;
#endif
    (void)name;
    return false;
}

bool IsCName(const std::string &name) { return name.rfind("_Z", 0) != 0; }

TEST(ModuleImports, EachIsAQuickTime7CallAHostFunctionOrTheRuntime) {
    const std::string module = testsupport::BinPath("qt_plugin.plg");
    ASSERT_EQ(access(module.c_str(), R_OK), 0) << "build the qt_plugin target first";
    const std::vector<DynamicSymbol> imports = DynamicSymbols(module, "--undefined-only");
    ASSERT_FALSE(imports.empty());

    const std::set<std::string> quickTime = ListedNames();
    std::set<std::string> host;
    for (const auto &s : DynamicSymbols(testsupport::BinPath("libhostav.so"), "--defined-only"))
        if (IsCName(s.bare)) host.insert(s.bare);
    std::set<std::string> runtime, runtimeBare;
    for (const std::string &library : RuntimeLibraries(module)) {
        const auto symbols = DynamicSymbols(library, "--defined-only");
        const auto versioned = Names(symbols, true), bare = Names(symbols, false);
        runtime.insert(versioned.begin(), versioned.end());
        runtimeBare.insert(bare.begin(), bare.end());
    }
    ASSERT_FALSE(runtime.empty()) << "no C/C++ runtime found for the module";

    std::map<std::string, int> counts;  // what each import was found to be
    std::vector<std::string> unknown;
    for (const DynamicSymbol &s : imports) {
        const bool versioned = s.name != s.bare;
        if (!versioned && quickTime.count(s.bare)) ++counts["QuickTime 7"];
        else if (!versioned && host.count(s.bare)) ++counts["host"];
        else if (!versioned && kTagLibraryMembers.count(Demangled(s.bare))) ++counts["tag library"];
        else if (versioned ? runtime.count(s.name) : runtimeBare.count(s.bare)) ++counts["runtime"];
        else if (s.weak && kWeakStartupHooks.count(s.bare)) ++counts["start-up hooks"];
        else if (IsSanitizerRuntime(s.bare)) ++counts["sanitizer runtime"];
        else unknown.push_back(s.name);
    }
    std::string unknownList;
    for (const auto &name : unknown) unknownList += "  " + name + "\n";
    EXPECT_TRUE(unknown.empty()) << "imports that are no QuickTime 7 export (add a documented "
                                    "one to quicktime/QuickTime7Exports.txt), host function or "
                                    "runtime symbol:\n"
                                 << unknownList;
    EXPECT_GT(counts["QuickTime 7"], 50);
    EXPECT_GT(counts["host"], 0);
    EXPECT_EQ(counts["tag library"], int(kTagLibraryMembers.size()));
}

TEST(ModuleImports, TheListNamesEachCallOnceWithWhereItIsDocumented) {
    const std::vector<ListedCall> calls = ReadExportList();
    ASSERT_FALSE(calls.empty());
    static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    static const std::regex source(R"([A-Za-z]+\.h(; .+)?)");
    std::set<std::string> seen;
    for (const ListedCall &call : calls) {
        SCOPED_TRACE("line " + std::to_string(call.line) + ": " + call.name);
        EXPECT_TRUE(std::regex_match(call.name, identifier));
        EXPECT_TRUE(std::regex_match(call.source, source))
            << "each call names the QuickTime 7 header (and document) it comes from";
        EXPECT_TRUE(seen.insert(call.name).second) << "listed twice";
    }
}

// The functions declared in quicktime/*.h, the only QuickTime declarations
// the module sees.
std::set<std::string> DeclaredFunctions() {
    std::string headers;
    EXPECT_EQ(Run("cat " + ShellQuote(std::string(QTP_SOURCE_DIR)) + "/quicktime/*.h", &headers), 0);
    // Comments and preprocessor lines hold no declarations.
    headers = std::regex_replace(headers, std::regex(R"(/\*[\s\S]*?\*/|//[^\n]*)"), "");
    static const std::regex declaration(
        R"(^([A-Za-z_][A-Za-z0-9_]*[\s\*]+)+([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    std::set<std::string> names;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.rfind("typedef", 0) == 0 || line.rfind("#", 0) == 0) continue;
        if (std::regex_search(line, m, declaration)) names.insert(m[2]);
    }
    return names;
}

TEST(ModuleImports, EveryCallTheQuickTimeHeadersDeclareIsListed) {
    const std::set<std::string> declared = DeclaredFunctions();
    ASSERT_TRUE(declared.count("NewMovieFromFile")) << "the declarations were not found";
    ASSERT_TRUE(declared.count("SoundConverterFillBuffer"));
    const std::set<std::string> listed = ListedNames();
    for (const std::string &name : declared)
        EXPECT_TRUE(listed.count(name)) << name << " is declared in quicktime/ but is no listed "
                                                   "QuickTime 7 export";
}

}  // namespace
