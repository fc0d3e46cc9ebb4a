// The mediahost program's command line, run as a user runs it.
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <unistd.h>

namespace {

using testsupport::BinPath;
using testsupport::ShellQuote;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result Mediahost(const std::string &arguments, const std::string &environment = "") {
    const std::string errPath =
        testsupport::FixturePath("h_cli_stderr_" + std::to_string(getpid()));
    Result r;
    r.status = testsupport::Run(environment + " " + ShellQuote(BinPath("mediahost")) + " " +
                                    arguments + " 2>" + ShellQuote(errPath),
                                &r.out);
    const auto bytes = testsupport::ReadFile(errPath);
    r.err.assign(bytes.begin(), bytes.end());
    unlink(errPath.c_str());
    return r;
}

std::string EmptyDir() {
    const std::string dir = testsupport::FixturePath("h_cli_empty");
    testsupport::Run("mkdir -p " + ShellQuote(dir));
    return dir;
}

int LineCount(const std::string &text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

TEST(MediahostCli, HelpNeedsNoModule) {
    const std::string noModule = "--plugin-dir " + ShellQuote(EmptyDir());
    for (const std::string args : {"--help", "formats --help"}) {
        const Result r = Mediahost(noModule + " " + args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        EXPECT_NE(r.out.find("formats"), std::string::npos) << args;
        EXPECT_EQ(r.out.rfind("mediahost", 0), 0u) << "names the program first: " << r.out;
        EXPECT_NE(r.out.find("Usage: mediahost "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << args;
    }
}

TEST(MediahostCli, ErrorsAreOneLineOnStandardErrorWithNonZeroExit) {
    const std::string empty = EmptyDir();
    // Usage errors exit 2, other failures 1.
    const struct {
        std::string args;
        std::string environment;
        int status;
        std::string expectedError;  // empty: any one line
    } cases[] = {
        {"no-such-command", "", 2,
         "mediahost: unknown command: no-such-command (formats, probe, convert, repair)\n"},
        {"--no-such-option formats", "", 2, "mediahost: unknown option --no-such-option\n"},
        {"formats --no-such-option", "", 2, "mediahost: unknown option --no-such-option\n"},
        {"convert --no-such-option a.mov b.y4m", "", 2,
         "mediahost: unknown option --no-such-option\n"},
        {"probe", "", 2, ""},
        {"convert a.mov", "", 2, ""},
        {"convert -g many a.mov b.mov", "", 2, ""},
        // Option values found wrong after parsing are usage errors too,
        // judged before the (missing) input is looked at.
        {"convert --vcodec nope a.mov b.mov", "", 2,
         "mediahost: --vcodec: unknown video format 'nope' (y420, raw, jpeg, mjpa, mjpb, h261, "
         "h263, svq1, svq3, cinepak, mp4v)\n"},
        {"convert --vcodec mp4v a.mov b.y4m", "", 2,
         "mediahost: --vcodec: chooses a format of the qt output only\n"},
        {"convert -ss soon a.mov b.y4m", "", 2,
         "mediahost: -ss: 'soon' is not a time (seconds, or [HH:]MM:SS[.fraction])\n"},
        {"convert -metadata title a.mov b.mov", "", 2,
         "mediahost: -metadata: takes KEY=VALUE, not 'title'\n"},
        {"convert --input-format nope a.mov b.y4m", "", 2,
         "mediahost: --input-format: unknown input format 'nope'\n"},
        {"convert a.mov b.y4m", "", 1, "mediahost: a.mov: No such file or directory\n"},
        {"", "", 2, "mediahost: no command given (run with --help for the commands)\n"},
        {"--plugin-dir " + ShellQuote(empty) + " formats", "", 1,
         "mediahost: module not found: " + empty + "/qt_plugin.plg\n"},
        {"formats --plugin-dir " + ShellQuote(empty), "", 1,
         "mediahost: module not found: " + empty + "/qt_plugin.plg\n"},
        {"formats", "MEDIAHOST_PLUGIN_DIR=" + ShellQuote(empty), 1,
         "mediahost: module not found: " + empty + "/qt_plugin.plg\n"},
    };
    for (const auto &c : cases) {
        const Result r = Mediahost(c.args, c.environment);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(LineCount(r.err), 1) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("mediahost: ", 0), 0u) << r.err;
        if (!c.expectedError.empty()) {
            EXPECT_EQ(r.err, c.expectedError) << c.args;
        }
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(MediahostCli, FormatsListsTheModulesRecords) {
    const Result r = Mediahost("formats");
    ASSERT_EQ(r.status, 0) << r.err;
    const char *rows[] = {
        R"(\n  mpeg4_qt +video +0xA0544D56 encoder\n)",
        R"(\n  mpeg4_qt +video +0xA0544D56 decoder\n)",
        R"(\n  mpeg4aac_qt +audio +0xA0544D41 encoder\n)",
        R"(\n  mpeg4aac_qt +audio +0xA0544D41 decoder\n)",
        R"(\n  qt +input +- +qt format\n)",
        R"(\n  qt +output +mov +qt format\n)",
    };
    for (const char *row : rows)
        EXPECT_TRUE(std::regex_search(r.out, std::regex(row))) << row << "\n" << r.out;
}

}  // namespace
