// IN is opened once, by its name, for reading only, and its kind is told
// from that descriptor: under strace no other call names it (no stat, no
// access, no second open), and every descriptor any reader holds on it (the
// module's, the host's own reader's, the host's looks at its first picture
// and its clocks) is read-only, so that a file replaced meanwhile is never
// half read and a device is never opened for writing. Messages and probe's
// report name IN as typed.
#include "tests/common/running/child_process.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::ShellQuote;

std::string Movie() {
    return testsupport::MakeFixture("s-once-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi -i sine=r=8000 "
                                    "-t 0.4 -pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16be");
}

std::string Pictures() {
    return testsupport::MakeFixture("s-once-64x48.y4m",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.4 -pix_fmt yuv420p");
}

struct OnceCase {
    const char *name;
    // IN as given: "{movie}" and "{pictures}" are copies in the test's
    // folder, "{fifo}" a FIFO there that the pictures are written into;
    // other names are taken as they are.
    const char *in;
    const char *command;  // {in} and {out} are replaced
    const char *stdin_from;  // "" or the shell's redirection of standard input
    int status;
    const char *report;  // the start of standard output ("" when nothing)
};

void PrintTo(const OnceCase &c, std::ostream *os) { *os << c.name; }

const OnceCase kCases[] = {
    {"probe_qt", "{movie}", "probe {in}", "", 0, "in.mov: format qt"},
    {"probe_host", "{movie}", "probe --input-format host {in}", "", 0, "in.mov: format host"},
    {"convert_qt_y4m", "{movie}", "convert -y {in} {out}.y4m", "", 0, ""},
    {"convert_qt_mov", "{movie}", "convert -y --vcodec jpeg {in} {out}.mov", "", 0, ""},
    {"convert_qt_trimmed", "{movie}", "convert -y -ss 0.2 {in} {out}.wav", "", 0, ""},
    {"convert_host_y4m", "{movie}", "convert -y --input-format host -ss 0.1 {in} {out}.y4m", "", 0,
     ""},
    {"convert_raw_pictures", "{pictures}", "convert -y {in} {out}.y4m", "", 0, ""},
    {"fifo_host", "{fifo}", "convert -y --input-format host {in} {out}.y4m", "", 0, ""},
    // Devices, FIFOs and /proc files are not opened for writing to be looked at.
    {"probe_device", "/dev/zero", "probe {in}", "", 1, ""},
    {"probe_proc_file", "/proc/version", "probe {in}", "", 1, ""},
    {"probe_fifo", "{fifo}", "probe {in}", "", 1, ""},
    // Standard input: never opened by a name of its own.
    {"stdin_file", "-", "probe {in}", "< in.mov", 0, "-: format qt"},
    {"stdin_pipe", "-", "convert -y {in} {out}.y4m", "", 0, ""},
};

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class InputOpenedOnce : public testing::TestWithParam<OnceCase> {};

TEST_P(InputOpenedOnce, ByNameOnceAndReadOnly) {
    const OnceCase &c = GetParam();
    const scratch::Folder dir("once");
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(Movie()) + " " + ShellQuote(dir.File("in.mov")) +
                               " && cp " + ShellQuote(Pictures()) + " " +
                               ShellQuote(dir.File("in.y4m"))),
              0);
    const std::string in = Replace(
        Replace(Replace(c.in, "{movie}", "in.mov"), "{pictures}", "in.y4m"), "{fifo}", "in.fifo");
    std::string prelude;
    if (std::string(c.in) == "{fifo}") {
        ASSERT_EQ(mkfifo(dir.File("in.fifo").c_str(), 0600), 0);
        // A writer that comes after mediahost has opened the FIFO.
        if (c.status == 0) prelude = "(sleep 0.3; cat in.y4m > in.fifo) & ";
    }
    // A pipe from a program, or the file itself: standard input either way.
    std::string redirect = c.stdin_from;
    if (std::string(c.name) == "stdin_pipe") {
        prelude = "cat in.y4m | ";
        redirect = "";
    }
    const std::string trace = dir.File("trace.txt");
    const std::string command =
        Replace(Replace(c.command, "{in}", ShellQuote(in)), "{out}", "out");
    const std::string script =
        "cd " + ShellQuote(dir.path()) + " || exit 99; " + prelude +
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -qq -y -e trace=%file,%desc -o " + ShellQuote(trace) + " " +
        ShellQuote(testsupport::BinPath("mediahost")) + " " + command + " " + redirect;
    const child::Outcome run = child::Run({"/bin/bash", "-c", script}, 20);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    EXPECT_FALSE(child::SanitizerReported(run)) << run.err;
    EXPECT_EQ(run.out.rfind(c.report, 0), 0u) << run.out;
    if (c.status != 0) {
        EXPECT_EQ(run.err.rfind("mediahost: " + in + ": ", 0), 0u) << "named as typed: " << run.err;
    }

    // The file IN names, as strace shows the descriptors on it.
    // For standard input, the file it is redirected from, if any.
    std::string resolved = in;
    if (in == "-") resolved = *c.stdin_from ? std::string(c.stdin_from).substr(2) : "";
    if (!resolved.empty() && resolved[0] != '/') resolved = dir.File(resolved);
    std::ifstream log(trace);
    ASSERT_TRUE(log.good()) << "strace wrote no log: " << run.err;
    int byName = 0, onIt = 0;
    const std::string quoted = "\"" + in + "\"";
    const std::string annotated = "<" + resolved + ">";
    const std::regex opened(R"(open(at)?\(.*\) = \d+<)");
    for (std::string line; std::getline(log, line);) {
        if (line.find("execve(") != std::string::npos) continue;
        if (in != "-" && line.find(quoted) != std::string::npos) {
            ++byName;
            EXPECT_NE(line.find("O_RDONLY"), std::string::npos) << line;
        }
        // Every open that gives a descriptor on IN's file.
        if (!resolved.empty() && std::regex_search(line, opened) &&
            line.find(") = ") != std::string::npos &&
            line.find(annotated, line.find(") = ")) != std::string::npos) {
            ++onIt;
            EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
            EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(byName, in == "-" ? 0 : 1) << "IN is named once, by the one open";
    if (!resolved.empty()) {
        EXPECT_GE(onIt, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputOpenedOnce, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
