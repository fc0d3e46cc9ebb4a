// "-" as IN is standard input: a file redirected into it (< file.mov) reads
// as that file, a pipe as a stream for what can be read without seeking
// (y4m, wav, and what the host's reader reads as a stream), and a movie
// through a pipe is refused with one line, for the qt reader needs a file it
// can seek. Standard output that is the input file is refused too, as a
// named OUT that is IN is.
#include "tests/common/running/child_process.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using testsupport::ShellQuote;

const char kMovieArgs[] = "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi -i sine=r=8000 -t 0.4 ";

std::string Fixture(const std::string &ext, const std::string &codecs) {
    // Named by what makes them, so that cases share only equal fixtures.
    return testsupport::MakeFixture(
        "s-stdin-" + std::to_string(std::hash<std::string>{}(codecs)) + "." + ext,
        kMovieArgs + codecs);
}

constexpr const char *kMovieCodecs = "-pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16be";
constexpr const char *kPictureCodecs = "-pix_fmt yuv420p";

std::string Mediahost() { return ShellQuote(testsupport::BinPath("mediahost")); }

struct StdinCase {
    const char *name;
    const char *ext;     // of the fixture, in the test's folder as in.EXT
    const char *codecs;  // ffmpeg's options for it
    bool piped;          // `cat in.EXT |`, else `< in.EXT`
    const char *command;  // after mediahost; {out} is replaced
    // The same conversion from the file by name, whose output must match
    // ("" when the run is refused).
    const char *by_name;
    int status;
    const char *message;  // in standard error when refused
};

void PrintTo(const StdinCase &c, std::ostream *os) { *os << c.name; }

const StdinCase kCases[] = {
    {"movie_redirected", "mov", kMovieCodecs, false,
     "convert --quiet - {out}.y4m", "convert --quiet in.mov {out}.y4m", 0, ""},
    {"movie_redirected_to_qt", "mov", kMovieCodecs, false,
     "convert --quiet --vcodec jpeg - {out}.mov", "convert --quiet --vcodec jpeg in.mov {out}.mov",
     0, ""},
    {"y4m_piped", "y4m", kPictureCodecs, true, "convert --quiet - {out}.y4m",
     "convert --quiet in.y4m {out}.y4m", 0, ""},
    {"wav_piped", "wav", "-vn -c:a pcm_s16le", true, "convert --quiet - {out}.wav",
     "convert --quiet in.wav {out}.wav", 0, ""},
    // A stream the host's reader reads as one, into the module's muxer.
    {"matroska_piped", "mkv", "-pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16le", true,
     "convert --quiet --vcodec raw - {out}.mov",
     "convert --quiet --input-format host --vcodec raw in.mkv {out}.mov", 0, ""},
    {"movie_piped", "mov", kMovieCodecs, true,
     "convert --quiet - {out}.y4m", "", 1, "-: a movie through a pipe: the qt reader needs a file it can seek"},
    {"movie_piped_to_qt_reader", "mov", kMovieCodecs, true,
     "convert --quiet --input-format qt - {out}.y4m", "", 1,
     "-: not a regular file (the qt reader needs a file it can seek)"},
    {"probe_redirected", "mov", kMovieCodecs, false, "probe -",
     "probe in.mov", 0, ""},
};

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class StandardInput : public testing::TestWithParam<StdinCase> {};

TEST_P(StandardInput, ReadsAsTheFileOrAsAStream) {
    const StdinCase &c = GetParam();
    const scratch::Folder dir("stdin");
    const std::string in = std::string("in.") + c.ext;
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(Fixture(c.ext, c.codecs)) + " " +
                               ShellQuote(dir.File(in))),
              0);
    const std::string cd = "cd " + ShellQuote(dir.path()) + " || exit 99; ";
    const std::string command = Mediahost() + " " + Replace(c.command, "{out}", "from-stdin");
    const child::Outcome run = child::Run(
        {"/bin/bash", "-c",
         cd + (c.piped ? "cat " + in + " | " + command + "; exit ${PIPESTATUS[1]}"
                       : command + " < " + in)},
        60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    if (c.status != 0) {
        EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        return;
    }
    const child::Outcome named = child::Run(
        {"/bin/bash", "-c", cd + Mediahost() + " " + Replace(c.by_name, "{out}", "from-name")}, 60);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    const std::string out_ext = std::string(c.command).substr(std::string(c.command).rfind('.') + 1);
    if (std::string(c.command).rfind("probe", 0) == 0) {
        // The report names IN as typed.
        EXPECT_EQ(Replace(run.out, "-: ", "in.mov: "), named.out);
        EXPECT_EQ(run.out.rfind("-: format qt", 0), 0u) << run.out;
        return;
    }
    EXPECT_EQ(testsupport::ReadFile(dir.File("from-stdin." + out_ext)),
              testsupport::ReadFile(dir.File("from-name." + out_ext)));
}

INSTANTIATE_TEST_SUITE_P(Inputs, StandardInput, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct SelfCase {
    const char *name;
    const char *ext;
    const char *codecs;
    const char *command;  // {in} is IN's name in the folder
};

void PrintTo(const SelfCase &c, std::ostream *os) { *os << c.name; }

const SelfCase kSelf[] = {
    // The shell opens IN read-write as standard output.
    {"rewritten_in_place", "mov", kMovieCodecs, "convert --quiet {in} -f y4m - 1<> {in}"},
    {"appended_to", "y4m", kPictureCodecs, "convert --quiet {in} -f y4m - >> {in}"},
    {"qt_output_over_it", "mov", kMovieCodecs,
     "convert --quiet --vcodec jpeg {in} -f qt - 1<> {in}"},
    // IN as standard input, and OUT by name is that file.
    {"named_output_is_stdin", "y4m", kPictureCodecs, "convert --quiet -y - {in} < {in}"},
};

class OutputIsTheInput : public testing::TestWithParam<SelfCase> {};

TEST_P(OutputIsTheInput, IsRefusedAndTheInputKept) {
    const SelfCase &c = GetParam();
    const scratch::Folder dir("stdin");
    const std::string in = std::string("in.") + c.ext;
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(Fixture(c.ext, c.codecs)) + " " +
                               ShellQuote(dir.File(in))),
              0);
    const auto before = testsupport::ReadFile(dir.File(in));
    const child::Outcome run = child::Run(
        {"/bin/bash", "-c",
         "cd " + ShellQuote(dir.path()) + " || exit 99; " + Mediahost() + " " +
             Replace(c.command, "{in}", in)},
        60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("is the input file; it cannot be the output too"), std::string::npos)
        << run.err;
    EXPECT_EQ(testsupport::ReadFile(dir.File(in)), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputIsTheInput, testing::ValuesIn(kSelf),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
