// mediahost's command line as an ffmpeg user types it: ffmpeg's spellings do
// what ours do, and every usage error is one line naming what was typed, in
// the order typed, with exit status 2.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using testsupport::ShellQuote;

// A fraction of a second of small pictures and sound, read through "qt".
std::string Source() {
    return testsupport::MakeFixture(
        "cl-96x64.mkv",
        "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=500:sample_rate=22050 "
        "-t 0.4 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// `words` with {in} and {out} standing for the source and `out`.
std::string Words(const std::string &words, const std::string &out) {
    std::string text = std::regex_replace(words, std::regex("\\{in\\}"), ShellQuote(Source()));
    return std::regex_replace(text, std::regex("\\{out\\}"), ShellQuote(out));
}

std::vector<uint8_t> Bytes(const std::string &path) { return testsupport::ReadFile(path); }

struct Spelling {
    const char *ffmpeg;  // ffmpeg's words
    const char *ours;    // the same asked our way
    const char *out;     // OUT's name
    bool like_plain;     // the result is that of `convert {in} x.mov` (else it differs)
};

// Each ffmpeg spelling gives the very file ours gives, and one that shows
// the option took effect (it differs from the plain conversion's), except
// where the option only says what is the default anyway.
TEST(CommandLine, FfmpegSpellingsDoWhatOursDo) {
    const Spelling rows[] = {
        {"-i {in} {out}", "{in} {out}", "x.mov", true},
        {"-c:v jpeg {in} {out}", "--vcodec jpeg {in} {out}", "x.mov", false},
        {"-vcodec jpeg {in} {out}", "--vcodec jpeg {in} {out}", "x.mov", false},
        {"-c:a sowt {in} {out}", "--acodec sowt {in} {out}", "x.mov", false},
        {"-acodec sowt {in} {out}", "--acodec sowt {in} {out}", "x.mov", false},
        {"-vn {in} {out}", "--no-video {in} {out}", "x.mov", false},
        {"-an {in} {out}", "--no-audio {in} {out}", "x.mov", false},
        {"-q:v 2 {in} {out}", "--quality high {in} {out}", "x.mov", false},
        {"-qscale:v 14 {in} {out}", "--quality low {in} {out}", "x.mov", false},
        {"-f mov {in} {out}", "-f qt {in} {out}", "x.bin", true},
        {"-ss 0.2 {in} {out}", "--ss 0.2 {in} {out}", "x.mov", false},
        {"-to 0.2 {in} {out}", "--to 0.2 {in} {out}", "x.mov", false},
        {"-metadata title=Walk {in} {out}", "--metadata title=Walk {in} {out}", "x.mov", false},
        {"-n {in} {out}", "{in} {out}", "x.mov", true},
        // Options after the arguments, as ffmpeg users put -y last.
        {"{in} {out} -c:v jpeg", "--vcodec jpeg {in} {out}", "x.mov", false},
    };
    scratch::Folder dir("cl-spellings");
    const std::string plain = dir.File("plain.mov");
    ASSERT_EQ(hostrun::Mediahost("convert --quiet " + Words("{in} {out}", plain)).status, 0);
    int n = 0;
    for (const Spelling &row : rows) {
        SCOPED_TRACE(row.ffmpeg);
        const std::string theirs = dir.File(std::to_string(n) + "-ffmpeg-" + row.out);
        const std::string ours = dir.File(std::to_string(n++) + "-ours-" + row.out);
        const auto a = hostrun::Mediahost("convert --quiet " + Words(row.ffmpeg, theirs));
        const auto b = hostrun::Mediahost("convert --quiet " + Words(row.ours, ours));
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(Bytes(theirs), Bytes(ours));
        EXPECT_EQ(Bytes(theirs) == Bytes(plain), row.like_plain);
    }
}

// -n never replaces an existing OUT: refused as without -y, OUT untouched.
TEST(CommandLine, NeverOverwriteKeepsAnExistingOut) {
    scratch::Folder dir("cl-never");
    const std::string out = dir.File("x.mov");
    testsupport::Run("printf kept > " + ShellQuote(out));
    const auto r = hostrun::Mediahost("convert --quiet -n " + Words("{in} {out}", out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mediahost: " + out + ": exists already (use -y to replace it)\n");
    const auto kept = Bytes(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
}

struct UsageError {
    const char *words;    // after "mediahost"; {in} and {out} as above
    const char *message;  // the whole line after "mediahost: ", {in} and {out} for their paths
};

TEST(CommandLine, UsageErrorsNameWhatWasTypedInTheOrderTyped) {
    const UsageError rows[] = {
        // Values, as typed.
        {"convert -g abc {in} {out}", "-g: 'abc' is not a number"},
        {"convert -g 0 {in} {out}", "-g: takes 1 or more, not 0"},
        {"convert -q:v 0 {in} {out}", "-q:v: takes 1 to 24, not 0"},
        {"convert -q:v 2.5 {in} {out}", "-q:v: '2.5' is not a number"},
        {"convert -c:v vp9 {in} {out}",
         "-c:v: unknown video format 'vp9' (y420, raw, jpeg, mjpa, mjpb, h261, h263, svq1, svq3, "
         "cinepak, mp4v)"},
        {"convert -acodec aac {in} {out}",
         "-acodec: unknown sound format 'aac' (twos, sowt, ulaw, alaw, mac3, mac6, qdm2)"},
        {"convert -ss soon {in} {out}", "-ss: 'soon' is not a time (seconds, or [HH:]MM:SS[.fraction])"},
        {"convert -t 0 {in} {out}", "-t: 0 leaves nothing to convert"},
        {"convert --quality best {in} {out}",
         "--quality: unknown quality 'best' (low, normal, high, max or lossless)"},
        {"convert -metadata year=1999 {in} {out}",
         "-metadata: the qt output has no tag 'year' (title, artist or author, album, genre, "
         "comment)"},
        {"convert -f nosuch {in} {out}", "-f: unknown output format 'nosuch'"},
        {"convert --input-format nosuch {in} {out}",
         "--input-format: unknown input format 'nosuch'"},
        // The words themselves.
        {"convert {in} a b c", "unexpected argument: b"},
        {"convert -i {in} {out} c", "unexpected argument: c"},
        {"convert {in}", "missing OUT (convert [OPTIONS] IN OUT)"},
        {"convert -g", "-g: missing its value (N)"},
        {"convert -x {in} {out}", "unknown option -x"},
        {"convert --quiet=yes {in} {out}", "--quiet: takes no value"},
        {"frobnicate", "unknown command: frobnicate (formats, probe, convert, repair)"},
        // Twice.
        {"convert -ss 2 -ss 3 {in} {out}", "-ss given twice"},
        {"convert -c:v jpeg --vcodec svq1 {in} {out}", "--vcodec given twice (first as -c:v)"},
        {"convert -i {in} -i {in} {out}", "-i given twice"},
        {"probe {in} -i {in}", "-i: FILE is '{in}' already"},
        // The first typed of two wrong words is the one named.
        {"convert -g abc -ss soon {in} {out}", "-g: 'abc' is not a number"},
        {"convert -ss soon -g abc {in} {out}", "-ss: 'soon' is not a time (seconds, or "
                                           "[HH:]MM:SS[.fraction])"},
        // Options that do not fit together or with OUT, also in the order typed.
        {"convert -c:a sowt --quality high {in} x.y4m", "-c:a: chooses a format of the qt output only"},
        {"convert --quality high -c:a sowt {in} x.y4m",
         "--quality: sets how the qt output compresses its video only"},
        {"convert -q:v 2 --quality high {in} {out}", "--quality: -q:v is given too (one or the other)"},
        {"convert --quality high -q:v 2 {in} {out}", "-q:v: --quality is given too (one or the other)"},
        {"convert -y -n {in} {out}", "-n: -y is given too (one or the other)"},
        {"convert -c:v jpeg --quality lossless {in} {out}",
         "--quality lossless: jpeg cannot keep the pictures exactly; --vcodec y420 can"},
        {"convert -ss 2 -to 1 {in} {out}", "-to: 1 is not after the start"},
        {"convert -movflags +frag_keyframe {in} {out}",
         "-movflags: the qt output knows faststart, not 'frag_keyframe'"},
        {"convert -movflags +faststart {in} x.y4m", "-movflags: lays out the qt output only"},
        // Outputs that cannot be written as asked.
        {"convert {in} {out}.xyz", "{out}.xyz: no output format for this name (choose one with -f)"},
        {"convert {in} {out}.mp4",
         "{out}.mp4: the mp4 format cannot hold raw I420 pictures, which is what this conversion "
         "delivers; outputs that can: .mov with a --vcodec, .mkv, .y4m"},
    };
    for (const UsageError &row : rows) {
        SCOPED_TRACE(row.words);
        scratch::Folder dir("cl-usage");
        const std::string out = dir.File("x.mov");
        std::string expected = std::regex_replace(row.message, std::regex("\\{in\\}"), Source());
        expected = std::regex_replace(expected, std::regex("\\{out\\}"), out);
        std::string words = Words(row.words, out);
        words = std::regex_replace(words, std::regex(" x\\.y4m"), " " + ShellQuote(dir.File("x.y4m")));
        const auto r = hostrun::Mediahost(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "mediahost: " + expected + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty()) << "nothing is written";
    }
}

}  // namespace
