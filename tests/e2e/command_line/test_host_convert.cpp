// mediahost convert reading with the system FFmpeg (--input-format host):
// the results against ffmpeg's own decode of the source, standard output,
// and bad input or output reported in one line with nothing left behind.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;
using ffref::Ffprobe;
using ffref::FfmpegBytes;
using ffref::FrameChecksums;
using hostrun::Mediahost;

// One second of 25 fps MPEG-4 pictures and AAC sound.
std::string AvFixture() {
    return MakeFixture("x_av.mp4",
                       "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                       "-pix_fmt yuv420p -c:v mpeg4 -c:a aac");
}

// NTSC frame rate, stereo PCM.
std::string NtscFixture() {
    return MakeFixture("x_ntsc.mov",
                       "-f lavfi -i testsrc=size=32x24:rate=30000/1001:duration=0.5 "
                       "-f lavfi -i sine=sample_rate=48000:duration=0.5 -ac 2 "
                       "-pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16le");
}

// The index first ("faststart"), so that a cut file still opens.
std::string IndexFirstFixture() {
    return MakeFixture("x_index_first.mp4",
                       "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                       "-f lavfi -i sine=duration=1 -pix_fmt yuv420p -c:v mpeg4 -c:a aac "
                       "-movflags +faststart");
}

void WriteFirstPart(const std::string &from, const std::string &to, double fraction) {
    const auto whole = testsupport::ReadFile(from);
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char *>(whole.data()),
               static_cast<std::streamsize>(whole.size() * fraction));
}

class HostConvert : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch::NewFolder("e2e"); }
    void TearDown() override { testsupport::Run("rm -rf " + ShellQuote(dir_)); }

    hostrun::Result Convert(const std::string &options, const std::string &in,
                             const std::string &out) {
        return Mediahost("convert --input-format host " + options + " " + ShellQuote(in) + " " +
                         ShellQuote(out));
    }
    std::string Out(const std::string &name) const { return dir_ + "/" + name; }
    std::vector<std::string> Files() const {
        auto names = scratch::ListDir(dir_);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

TEST_F(HostConvert, Y4mPicturesAreFfmpegsDecodeAtTheSourceRate) {
    const std::string in = AvFixture();
    const auto r = Convert("--quiet", in, Out("v.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto expected = FrameChecksums(in, "-an -pix_fmt yuv420p");
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(FrameChecksums(Out("v.y4m")), expected);
    EXPECT_EQ(Ffprobe(Out("v.y4m"), "stream=r_frame_rate"), "25/1");
    EXPECT_EQ(Files(), std::vector<std::string>{"v.y4m"});  // no temporary left
}

// Pictures the constant frame rate repeats to fill a gap are the one held
// back, not the next one read into the buffer it lent; here also with the
// module's writer on its own thread, read back through the module.
TEST_F(HostConvert, PicturesRepeatedForGapsAreTheHeldOnes) {
    const std::string in = MakeFixture(
        "x_gaps.mp4",
        "-f lavfi -i testsrc=size=66x50:rate=25:duration=2 -f lavfi -i sine=duration=2 "
        "-vf \"setpts='if(gte(N,10),N+5,N)/(25*TB)',select='not(eq(n,20))'\" -fps_mode vfr "
        "-pix_fmt yuv420p -c:v mpeg4 -q:v 2 -c:a aac");
    const auto expected = FrameChecksums(in, "-an -pix_fmt yuv420p -fps_mode cfr");
    ASSERT_EQ(expected.size(), 55u);  // 49 pictures, six of them repeated
    auto r = Convert("--quiet", in, Out("direct.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FrameChecksums(Out("direct.y4m")), expected);
    r = Convert("--quiet --vcodec y420", in, Out("gaps.mov"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Mediahost("convert --quiet " + ShellQuote(Out("gaps.mov")) + " " +
                  ShellQuote(Out("back.y4m")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FrameChecksums(Out("back.y4m")), expected);
}

TEST_F(HostConvert, NtscRateStaysAnExactFraction) {
    const std::string in = NtscFixture();
    const auto r = Convert("--quiet", in, Out("n.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = testsupport::ReadFile(Out("n.y4m"));
    const std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 40));
    EXPECT_NE(header.find(" F30000:1001 "), std::string::npos) << header;
    EXPECT_EQ(FrameChecksums(Out("n.y4m")), FrameChecksums(in, "-an -pix_fmt yuv420p"));
}

TEST_F(HostConvert, WavSoundIsFfmpegsDecode) {
    for (const std::string &in : {AvFixture(), NtscFixture()}) {
        const auto r = Convert("--quiet -y", in, Out("s.wav"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FfmpegBytes(Out("s.wav"), "-f s16le"), FfmpegBytes(in, "-vn -f s16le"));
        EXPECT_EQ(Ffprobe(Out("s.wav"), "stream=sample_rate,channels"),
                  Ffprobe(in, "stream=sample_rate,channels -select_streams a"));
    }
}

TEST_F(HostConvert, SystemMuxerGetsRawVideoAndPcm) {
    const std::string in = AvFixture();
    const auto r = Convert("--quiet", in, Out("m.nut"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Ffprobe(Out("m.nut"), "stream=codec_name"), "rawvideo\npcm_s16le");
    EXPECT_EQ(FrameChecksums(Out("m.nut"), "-an"), FrameChecksums(in, "-an -pix_fmt yuv420p"));
    EXPECT_EQ(FfmpegBytes(Out("m.nut"), "-vn -f s16le"), FfmpegBytes(in, "-vn -f s16le"));
}

TEST_F(HostConvert, LeavingAKindOut) {
    const std::string in = AvFixture();
    ASSERT_EQ(Convert("--quiet --no-audio", in, Out("v.nut")).status, 0);
    EXPECT_EQ(Ffprobe(Out("v.nut"), "stream=codec_type"), "video");
    ASSERT_EQ(Convert("--quiet --no-video", in, Out("a.nut")).status, 0);
    EXPECT_EQ(Ffprobe(Out("a.nut"), "stream=codec_type"), "audio");
    // y4m takes only pictures: without them there is nothing to write.
    const auto r = Convert("--quiet --no-video", in, Out("none.y4m"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing to convert"), std::string::npos) << r.err;
}

TEST_F(HostConvert, SoundThatStartsLateIsPrecededBySilenceBesidePictures) {
    const std::string in = MakeFixture(
        "x_late_sound.mkv",
        "-f lavfi -i testsrc=size=32x24:rate=25:duration=1 -itsoffset 0.2 "
        "-f lavfi -i sine=sample_rate=8000:duration=0.8 -c:v mpeg4 -c:a pcm_s16le");
    const std::string source = FfmpegBytes(in, "-vn -f s16le");
    ASSERT_EQ(source.size(), 12800u);
    ASSERT_EQ(Convert("--quiet", in, Out("late.nut")).status, 0);
    const std::string lead(0.2 * 8000 * 2, '\0');
    EXPECT_EQ(FfmpegBytes(Out("late.nut"), "-vn -f s16le"), lead + source);
    // Without pictures to keep in step with, the sound is taken as it is.
    ASSERT_EQ(Convert("--quiet", in, Out("late.wav")).status, 0);
    EXPECT_EQ(FfmpegBytes(Out("late.wav"), "-f s16le"), source);
}

TEST_F(HostConvert, ProgressOnStderrEndsWithOneNewline) {
    const auto r = Convert("", AvFixture(), Out("p.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("frame="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frame=   25 time=00:00:01.00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("speed="), std::string::npos);
    EXPECT_NE(r.err.find("size="), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(r.err.back(), '\n');
}

// The input's duration is known: the last line says all of it is done. A
// count of frames belongs to outputs with pictures only.
TEST_F(HostConvert, ProgressShowsTheShareDoneAndFramesOnlyForPictures) {
    const struct {
        const char *out;
        bool pictures;
    } cases[] = {{"share.y4m", true}, {"share.wav", false}, {"share.mkv", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        const auto r = Convert(c.pictures ? "" : "--no-video", AvFixture(), Out(c.out));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string last = r.err.substr(r.err.rfind('\r') + 1);
        EXPECT_EQ(last.find("frame=") != std::string::npos, c.pictures) << last;
        EXPECT_NE(last.find("time=00:00:01.0"), std::string::npos) << last;
        EXPECT_NE(last.find(" 100% eta=00:00:00"), std::string::npos) << last;
    }
}

// Containers that cannot hold raw pictures or PCM are refused before
// anything is written, with the outputs that can: what the command line
// asks cannot be done, a usage error.
TEST_F(HostConvert, OutputsThatCannotHoldRawMediaAreRefusedFirst) {
    const struct {
        const char *options;
        const char *out;
        const char *message;
    } cases[] = {
        {"", "a.mp4", "the mp4 format cannot hold raw I420 pictures"},
        {"", "a.webm", "the webm format cannot hold raw I420 pictures"},
        {"", "a.flv", "the flv format cannot hold raw I420 pictures"},
        {"--no-video", "a.webm", "the webm format cannot hold 16-bit PCM sound"},
        {"--no-video -f mp4", "a.sound", "the mp4 format cannot hold 16-bit PCM sound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        const auto r = Convert(c.options, AvFixture(), Out(c.out));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const bool sound = std::string(c.options).find("--no-video") != std::string::npos;
        const std::string can = sound ? "outputs that can: .mov, .wav, .aiff, .au, .flac, .mp3, "
                                        ".ogg, .oga, .mkv"
                                      : "outputs that can: .mov with a --vcodec, .mkv, .y4m";
        EXPECT_NE(r.err.find(can), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress: " << r.err;
        EXPECT_TRUE(Files().empty());
    }
    // Containers that hold them still work; those of sound alone take the
    // sound, encoded as ffmpeg encodes it there.
    for (const char *out : {"a.nut", "a.avi", "a.mkv", "a.mp3", "a.ogg"})
        EXPECT_EQ(Convert("--quiet", AvFixture(), Out(out)).status, 0) << out;
}

TEST_F(HostConvert, StandardOutputCarriesOnlyTheMedia) {
    const std::string in = AvFixture();
    ASSERT_EQ(Convert("--quiet", in, Out("f.y4m")).status, 0);
    const auto y4m = Convert("--quiet -f y4m", in, "-");
    ASSERT_EQ(y4m.status, 0) << y4m.err;
    const auto file = testsupport::ReadFile(Out("f.y4m"));
    EXPECT_EQ(y4m.out, std::string(file.begin(), file.end()));

    // Without -f, standard output gets the pictures, or the sound alone.
    EXPECT_EQ(Convert("--quiet", in, "-").out, y4m.out);
    EXPECT_EQ(Convert("--quiet --no-video", in, "-").out.rfind("RIFF", 0), 0u);

    // A pipe cannot seek: the wav sizes stay open and the sound still reads.
    const auto wav = Convert("-f wav", in, "-");
    ASSERT_EQ(wav.status, 0) << wav.err;
    EXPECT_NE(wav.err.find("time="), std::string::npos);  // progress stays on stderr
    std::ofstream(Out("piped.wav"), std::ios::binary) << wav.out;
    EXPECT_EQ(FfmpegBytes(Out("piped.wav"), "-f s16le"), FfmpegBytes(in, "-vn -f s16le"));
}

// A FIFO is read once, by the reader alone: before, the looks at the input
// beside the reading opened it too and took bytes from it, so the pictures
// came out damaged (with success), or the sound waited forever for more.
TEST_F(HostConvert, AFifoIsReadOnceAndGivesWhatTheFileGives) {
    const std::string in = AvFixture();
    const std::string fifo = Out("in.fifo");
    for (const char *out : {"v.y4m", "a.wav"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(Convert("--quiet", in, Out(std::string("file_") + out)).status, 0);
        testsupport::Run("rm -f " + ShellQuote(fifo) + " && mkfifo " + ShellQuote(fifo));
        const std::string script = "cat " + ShellQuote(in) + " > " + ShellQuote(fifo) + " & " +
                                   "timeout 20 " + ShellQuote(testsupport::BinPath("mediahost")) +
                                   " convert --quiet --input-format host " + ShellQuote(fifo) +
                                   " " + ShellQuote(Out(std::string("fifo_") + out)) +
                                   "; status=$?; kill %1 2>/dev/null; exit $status";
        ASSERT_EQ(testsupport::Run("bash -c " + ShellQuote(script)), 0);
        EXPECT_TRUE(testsupport::ReadFile(Out(std::string("fifo_") + out)) ==
                    testsupport::ReadFile(Out(std::string("file_") + out)));
    }
}

TEST_F(HostConvert, ExistingOutIsRefusedWithoutOverwrite) {
    const std::string in = AvFixture();
    std::ofstream(Out("keep.wav")) << "precious";
    const auto r = Convert("--quiet", in, Out("keep.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("mediahost: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const auto kept = testsupport::ReadFile(Out("keep.wav"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.wav"});

    ASSERT_EQ(Convert("--quiet -y", in, Out("keep.wav")).status, 0);
    EXPECT_EQ(FfmpegBytes(Out("keep.wav"), "-f s16le"), FfmpegBytes(in, "-vn -f s16le"));
}

struct BadCase {
    const char *name;
    const char *in;    // "missing", "text", "truncated", "cut_samples", "undecodable", "good"
    const char *out;   // file name in the test's folder
    const char *options;
    const char *says;  // part of the one error line
    int status = 1;    // 2: a usage error, whatever the input
};

// Cases print by name in test listings.
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class HostConvertErrors : public HostConvert, public testing::WithParamInterface<BadCase> {};

TEST_P(HostConvertErrors, OneLineExitStatusNothingLeft) {
    const BadCase &c = GetParam();
    std::string in = Out("missing.mp4");
    const std::string kind = c.in;
    if (kind == "text") {
        in = Out("notes.txt");
        std::ofstream(in) << "just some words, not a movie\n";
    } else if (kind == "truncated") {
        in = Out("cut.mp4");
        WriteFirstPart(AvFixture(), in, 0.5);  // the index at the end is lost
    } else if (kind == "cut_samples") {
        in = Out("cut.mp4");
        WriteFirstPart(IndexFirstFixture(), in, 0.6);  // the index outlives the samples
    } else if (kind == "undecodable") {
        // The system FFmpeg reads 'y420' tracks but has no decoder for them.
        in = MakeFixture("x_y420.mov",
                         "-f lavfi -i testsrc=size=32x24:rate=25:duration=0.2 -c:v rawvideo "
                         "-pix_fmt yuv420p -tag:v y420 -strict -2");
    } else if (kind == "good") {
        in = AvFixture();
    }
    const auto before = Files();
    const auto r = Convert(std::string("--quiet ") + c.options, in, Out(c.out));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("mediahost: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, HostConvertErrors,
    testing::Values(
        BadCase{"MissingFile", "missing", "o.y4m", "", "No such file"},
        BadCase{"TextFile", "text", "o.y4m", "", "notes.txt"},
        BadCase{"TruncatedMovie", "truncated", "o.y4m", "", "cut.mp4"},
        // Cut short, and -xerror asks that it fail.
        BadCase{"SamplesCutShort", "cut_samples", "o.wav", "-xerror", "cut short"},
        BadCase{"TrackWithoutDecoder", "undecodable", "o.y4m", "",
                "nothing in the movie can be read (stream 0: no decoder for 'y420')"},
        BadCase{"UnknownFormat", "good", "o.y4m", "-f nosuchformat", "nosuchformat", 2},
        BadCase{"NoExtension", "good", "plain", "", "-f", 2},
        BadCase{"CodecChoiceOutsideQt", "good", "o.wav", "--acodec ulaw", "qt output only", 2},
        BadCase{"UnknownVideoCodec", "good", "o.mov", "--vcodec vp9", "--vcodec: unknown video format 'vp9'", 2},
        BadCase{"UnknownSoundCodec", "good", "o.mov", "--acodec aac", "--acodec: unknown sound format 'aac'", 2},
        // The command line is judged before the input: a missing file
        // does not turn a usage error into a failure.
        BadCase{"UsageErrorBeforeMissingInput", "missing", "o.mov", "--quality best",
                "unknown quality 'best'", 2}),
    [](const testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

}  // namespace
