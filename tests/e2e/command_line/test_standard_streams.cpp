// The standard streams as the user's shell leaves them: closed ones, a pipe
// whose reader goes away, a full device. A closed descriptor never becomes
// the output or the input (the progress lines would land in the movie), a
// closed standard output that should carry data is a failure, and a write
// that cannot be done ends the program with one line and exit 1, not with a
// signal.
#include "tests/common/running/child_process.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testsupport::ShellQuote;

// Big enough that its pictures overflow a pipe's buffer, also one grown to
// the 1 MiB the host asks for.
std::string Movie() {
    return testsupport::MakeFixture("s-streams-320x240.mov",
                                    "-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=r=8000 "
                                    "-t 1.5 -pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16be");
}

std::string Mediahost() { return ShellQuote(testsupport::BinPath("mediahost")); }

struct ClosedCase {
    const char *name;
    const char *redirections;  // after the command, in the shell's words
    const char *out;           // OUT in the test's folder, or "-"
    const char *options;
    int status;
    const char *message;  // in standard error; "" when standard error is closed
};

void PrintTo(const ClosedCase &c, std::ostream *os) { *os << c.name; }

const ClosedCase kClosed[] = {
    // The output file would take descriptor 2 and receive the progress.
    {"stderr_closed_y4m", "2>&-", "out.y4m", "", 0, ""},
    {"stderr_closed_qt", "2>&-", "out.mov", "--vcodec raw", 0, ""},
    // The module's lines and the media would meet in the error line.
    {"stdout_closed_y4m", "1>&-", "out.y4m", "", 0, "100%"},
    {"stdout_closed_qt", "1>&-", "out.mov", "--vcodec raw", 0, "100%"},
    {"stdin_closed", "0<&-", "out.y4m", "", 0, "100%"},
    {"all_closed", "0<&- 1>&- 2>&-", "out.mov", "--vcodec raw", 0, ""},
    // Media for a closed standard output cannot be delivered.
    {"stdout_closed_for_media", "1>&-", "-", "-f y4m", 1,
     "-: cannot write the output (standard output is closed)"},
};

class ClosedStandardStream : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardStream, NeverTakesTheFilesPlace) {
    const ClosedCase &c = GetParam();
    const scratch::Folder dir("streams");
    const std::string out = c.out == std::string("-") ? "-" : dir.File(c.out);
    const std::string convert = Mediahost() + " convert " + c.options + " " +
                                ShellQuote(Movie()) + " " + ShellQuote(out);
    const child::Outcome run =
        child::Run({"/bin/sh", "-c", "exec " + convert + " " + c.redirections}, 60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status != 0) {
        EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
        return;
    }
    // What a run with every stream open writes, byte for byte.
    const std::string reference = dir.File(std::string("reference-") + c.out);
    const auto expected = hostrun::Convert(std::string("--quiet ") + c.options, Movie(), reference);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(reference));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStandardStream, testing::ValuesIn(kClosed),
                         [](const auto &info) { return std::string(info.param.name); });

struct WriteCase {
    const char *name;
    const char *script;  // {mh} is mediahost, {in} the movie
    const char *cause;   // in the one error line
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

// bash: the pipeline's first status is mediahost's.
const WriteCase kWrites[] = {
    {"pipe_closed_y4m", "{mh} convert --quiet {in} -f y4m - | head -c 1000 >/dev/null",
     "Broken pipe"},
    {"pipe_closed_qt", "{mh} convert --quiet --vcodec raw -f qt {in} - | head -c 1000 >/dev/null",
     "Broken pipe"},
    {"pipe_closed_mkv", "{mh} convert --quiet {in} -f matroska - | head -c 1000 >/dev/null",
     "Broken pipe"},
    {"help_full", "{mh} --help >/dev/full", "No space left on device"},
    {"command_help_full", "{mh} convert --help >/dev/full", "No space left on device"},
    {"help_closed", "{mh} --help 1>&-", "standard output is closed"},
    {"probe_closed", "{mh} probe {in} 1>&-", "standard output is closed"},
};

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class FailedWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(FailedWrite, EndsWithOneLineAndExitOne) {
    const WriteCase &c = GetParam();
    const std::string script =
        Replace(Replace(c.script, "{mh}", Mediahost()), "{in}", ShellQuote(Movie()));
    const child::Outcome run =
        child::Run({"/bin/bash", "-c", script + "; exit ${PIPESTATUS[0]}"}, 60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    // 128 + the signal when one ended it (141 for SIGPIPE).
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite, testing::ValuesIn(kWrites),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
