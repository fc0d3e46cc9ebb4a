// Standard output carries data only: the report of `probe` (text or JSON)
// or the media of `convert ... -`; the module's own lines and every failure
// go to standard error, one line for a failure.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ShellQuote;

std::string Movie() {
    return testsupport::MakeFixture("s-stdout-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.2 "
                                    "-pix_fmt yuv420p -c:v mpeg4");
}

std::string NotAMovie() {
    const std::string path = testsupport::FixturePath("s-not-a-movie.mov");
    std::ofstream(path, std::ios::binary) << "this is text, not a movie\n";
    return path;
}

// H.264 whose configuration record claims a parameter set longer than the
// record: the track opens, but no picture decodes, through either reader.
std::string Undecodable() {
    const std::string path = testsupport::FixturePath("s-undecodable-64x48.mp4");
    std::vector<uint8_t> bytes = testsupport::ReadFile(testsupport::MakeFixture(
        "s-stdout-h264-64x48.mp4", "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.2 "
                                   "-pix_fmt yuv420p -c:v libx264"));
    const std::string text(bytes.begin(), bytes.end());
    const size_t record = text.find("avcC");
    EXPECT_NE(record, std::string::npos);
    // After the type: version, profile, compatibility, level, the length
    // size, the count of sequence parameter sets, then the first one's size.
    if (record != std::string::npos) bytes[record + 4 + 6] = bytes[record + 4 + 7] = 0xFF;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

size_t Lines(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

enum class Input { kMovie, kNotAMovie, kUndecodable };

struct StdoutCase {
    const char *name;
    const char *args;  // {in} is the input
    Input input;
    const char *startsWith;  // what standard output begins with; "" for nothing
    const char *endsWith;
};

void PrintTo(const StdoutCase &c, std::ostream *os) { *os << c.name; }

class StdoutDataOnly : public testing::TestWithParam<StdoutCase> {};

TEST_P(StdoutDataOnly, HoldsTheDataOrNothing) {
    const StdoutCase &c = GetParam();
    const bool good = c.input == Input::kMovie;
    std::string args = c.args;
    const std::string in = ShellQuote(good                           ? Movie()
                                      : c.input == Input::kNotAMovie ? NotAMovie()
                                                                     : Undecodable());
    args.replace(args.find("{in}"), 4, in);
    const auto r = hostrun::Mediahost(args);
    EXPECT_EQ(r.status, good ? 0 : 1) << r.err;
    if (*c.startsWith == '\0') {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(r.out.compare(0, strlen(c.startsWith), c.startsWith), 0) << r.out.substr(0, 200);
        const std::string end = c.endsWith;
        ASSERT_GE(r.out.size(), end.size());
        EXPECT_EQ(r.out.compare(r.out.size() - end.size(), end.size(), end), 0);
    }
    if (!good) {
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("mediahost: "), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StdoutDataOnly,
    testing::Values(StdoutCase{"probe_json_bad", "probe --json {in}", Input::kNotAMovie, "", ""},
                    StdoutCase{"probe_text_bad", "probe {in}", Input::kNotAMovie, "", ""},
                    StdoutCase{"probe_json_good", "probe --json {in}", Input::kMovie, "{", "}\n"},
                    StdoutCase{"probe_text_good", "probe {in}", Input::kMovie, "/", "\n"},
                    StdoutCase{"convert_to_stdout_bad", "convert --quiet -f y4m {in} -",
                               Input::kNotAMovie, "", ""},
                    StdoutCase{"convert_to_stdout_good", "convert --quiet -f y4m {in} -",
                               Input::kMovie, "YUV4MPEG2", ""},
                    // The output's header is written before the first picture
                    // fails; a conversion that fails before any leaves nothing.
                    StdoutCase{"convert_undecodable_qt", "convert --quiet -f y4m {in} -",
                               Input::kUndecodable, "", ""},
                    StdoutCase{"convert_undecodable_host",
                               "convert --quiet --input-format host -f y4m {in} -",
                               Input::kUndecodable, "", ""},
                    StdoutCase{"convert_undecodable_matroska",
                               "convert --quiet --input-format host -f matroska {in} -",
                               Input::kUndecodable, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A report that cannot be written (standard output on a full disk) fails
// with the cause, however long the report and whichever command.
TEST(StdoutDataOnly, AReportThatCannotBeWrittenFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const std::string in = ShellQuote(Movie());
    for (const std::string &args : {"probe " + in, "probe --json --packets " + in,
                                    std::string("formats")}) {
        SCOPED_TRACE(args);
        const child::Outcome run = child::Run(
            {"/bin/sh", "-c",
             "exec " + ShellQuote(testsupport::BinPath("mediahost")) + " " + args + " >/dev/full"},
            60);
        ASSERT_TRUE(run.exited) << child::Describe(run);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("mediahost: -: cannot write the output (No space left on device)"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
