// The built module leaves exactly one function to the outside: plugin_open.
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

// Lists the module's defined dynamic symbols with nm, keeps the names whose type letter marks
// code, and requires that list to equal the single expected name, so both an extra and a missing
// function fail.
TEST(ModuleExports, PluginOpenIsTheOnlyDefinedFunction) {
    const std::string module = testsupport::BinPath("qt_plugin.plg");
    ASSERT_EQ(access(module.c_str(), R_OK), 0) << "build the qt_plugin target first";
    std::string listing;
    ASSERT_EQ(testsupport::Run("nm -D --defined-only " + testsupport::ShellQuote(module),
                               &listing),
              0);

    std::vector<std::string> functions;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // T and t are code, W weak symbols, i indirect functions; data letters such as D or B are
        // passed over.
        if (type == "T" || type == "t" || type == "W" || type == "i")
            functions.push_back(name);
    }
    EXPECT_EQ(functions, std::vector<std::string>{"plugin_open"}) << listing;
}

}  // namespace
