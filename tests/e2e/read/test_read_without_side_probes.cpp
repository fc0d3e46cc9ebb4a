// Reading through "qt" with MEDIAHOST_SIDE_PROBES=off: the host goes by
// the module's records and packets alone, never looking at the input
// itself, and the pictures and sound still come at ffmpeg's times: after
// -ss on each container's clock, at a rate guessed past a millisecond
// clock, with a track that starts late. The y4m header's chroma siting is
// the module's word too, and the header leaves out what only the probes
// could say.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Each mediahost a test of this file runs inherits the switch; the tests
// of other files, in the same program, run without it.
template <typename Case>
class SideProbesOff : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { setenv("MEDIAHOST_SIDE_PROBES", "off", 1); }
    void TearDown() override { unsetenv("MEDIAHOST_SIDE_PROBES"); }
};

enum class Sound {
    Exact,       // PCM: byte for byte
    SameLength,  // lossy: as many frames, give or take one
};

struct TimingCase {
    const char *name;
    const char *fixture;
    const char *recipe;
    const char *start;   // -ss for both, or ""
    const char *length;  // -t for both, or ""
    Sound sound;

    friend void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.name; }
};

const TimingCase kCases[] = {
    // A start between key frames of H.264 with B-frames, on a 1/12800 clock.
    {"MovLongGop", "unprobed_h264.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=22050 -t 3 "
     "-c:v libx264 -preset ultrafast -g 20 -bf 2 -sc_threshold 0 -pix_fmt yuv420p -c:a pcm_s16le",
     "1.3", "1", Sound::Exact},
    // AVI counts pictures in frames of 1/25 s: the start lands on a frame.
    {"AviFrameClock", "unprobed_pcm.avi",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
     "-c:v mpeg4 -g 10 -c:a pcm_s16le",
     "1.37", "", Sound::Exact},
    // Matroska counts milliseconds.
    {"MatroskaMilliseconds", "unprobed_flac.mkv",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a flac",
     "0.77", "0.5", Sound::Exact},
    {"WebmVorbis", "unprobed_vorbis.webm",
     "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
     "-c:v libvpx-vp9 -pix_fmt yuv420p -g 10 -c:a libvorbis",
     "1.37", "", Sound::Exact},
    // A transport stream starts at 1.4 s of its own clock.
    {"TransportStream", "unprobed_reordered.ts",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 3 "
     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -bf 3 -c:a mp2",
     "1", "", Sound::SameLength},
    // Frames of uneven lengths on a millisecond clock: the base rate is the
    // clock's, and the rate converted to is the average.
    {"RateBehindAMillisecondClock", "unprobed_uneven_frames.mov",
     "-f lavfi -i testsrc=size=48x32:rate=20 -f lavfi -i sine=f=440:r=8000 -t 1 "
     "-vf settb=1/1000,setpts=N*N*3+N*7 -fps_mode passthrough -enc_time_base 1/1000 "
     "-c:v mpeg4 -video_track_timescale 1000 -c:a pcm_s16be",
     "", "", Sound::Exact},
    // The sound starts 0.4 s after the pictures: silence before it.
    {"LateSound", "unprobed_late_sound.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -itsoffset 0.4 -f lavfi "
     "-i sine=f=440:r=22050:duration=1.5 -c:v mpeg4 -g 10 -c:a pcm_s16le",
     "", "", Sound::Exact},
};

std::string Options(const TimingCase &c) {
    std::string options;
    if (*c.start) options += std::string(" -ss ") + c.start;
    if (*c.length) options += std::string(" -t ") + c.length;
    return options;
}

// ffmpeg's own conversion of the same stretch.
std::string Ffmpeg(const TimingCase &c, const std::string &in, const std::string &out,
                   const std::string &extra) {
    const std::string start = *c.start ? std::string(" -ss ") + c.start : "";
    const std::string length = *c.length ? std::string(" -t ") + c.length : "";
    return "ffmpeg -nostdin -y -v error" + start + " -i " + ShellQuote(in) + length + " " + extra +
           " " + ShellQuote(out);
}

class ReadWithoutSideProbes : public SideProbesOff<TimingCase> {};

TEST_P(ReadWithoutSideProbes, PicturesAndSoundComeAtFfmpegsTimes) {
    const TimingCase &c = GetParam();
    const std::string in = MakeFixture(c.fixture, c.recipe);
    const std::string dir = scratch::NewFolder("e2e");
    const std::string ours = dir + "/ours.y4m", theirs = dir + "/theirs.y4m";
    const std::string oursWav = dir + "/ours.wav", theirsPcm = dir + "/theirs.raw";
    const std::string convert = "convert --quiet --input-format qt" + Options(c) + " " + ShellQuote(in);

    hostrun::Result run = hostrun::Mediahost(convert + " " + ShellQuote(ours));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run(Ffmpeg(c, in, theirs, "")), 0);
    const std::vector<std::string> theirPictures = ffref::FrameChecksums(theirs);
    ASSERT_FALSE(theirPictures.empty());
    EXPECT_EQ(ffref::FrameChecksums(ours), theirPictures);

    run = hostrun::Mediahost(convert + " " + ShellQuote(oursWav));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run(Ffmpeg(c, in, theirsPcm, "-f s16le -c:a pcm_s16le")), 0);
    const std::string ourPcm = ffref::FfmpegBytes(oursWav, "-f s16le");
    const std::vector<uint8_t> theirPcm = testsupport::ReadFile(theirsPcm);
    ASSERT_FALSE(theirPcm.empty());
    if (c.sound == Sound::Exact)
        EXPECT_TRUE(ourPcm == std::string(theirPcm.begin(), theirPcm.end()))
            << ourPcm.size() << " bytes against " << theirPcm.size();
    else  // one frame of mono is 2 bytes
        EXPECT_NEAR(double(ourPcm.size()), double(theirPcm.size()), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadWithoutSideProbes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimingCase> &info) {
                             return std::string(info.param.name);
                         });

// The chroma tag of a y4m header ("C420mpeg2", "C420jpeg"): its third word.
std::string ChromaTag(const std::string &y4m) {
    const std::string header = y4m.substr(0, y4m.find('\n'));
    const size_t at = header.find(" C");
    return at == std::string::npos ? "" : header.substr(at + 1, header.find(' ', at + 1) - at - 1);
}

struct SitingCase {
    const char *name;
    const char *fixture;
    const char *recipe;
    const char *expected;  // ffmpeg's tag, checked too

    friend void PrintTo(const SitingCase &c, std::ostream *os) { *os << c.name; }
};

const SitingCase kSitings[] = {
    {"Mpeg4AtTheLeft", "unprobed_siting_mpeg4.mov",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v mpeg4", "C420mpeg2"},
    {"H264AtTheLeft", "unprobed_siting_h264.mp4",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v libx264 -pix_fmt yuv420p", "C420mpeg2"},
    {"JpegCentred", "unprobed_siting_mjpeg.mov",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v mjpeg -pix_fmt yuvj420p", "C420jpeg"},
};

class SitingWithoutSideProbes : public SideProbesOff<SitingCase> {};

TEST_P(SitingWithoutSideProbes, Y4mHeaderNamesTheChromaSitingAsFfmpegDoes) {
    const SitingCase &c = GetParam();
    const std::string in = MakeFixture(c.fixture, c.recipe);
    const hostrun::Result run =
        hostrun::Mediahost("convert --quiet --input-format qt " + ShellQuote(in) + " -");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string theirs;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(in) + " -f yuv4mpegpipe -", &theirs), 0);
    EXPECT_EQ(ChromaTag(theirs), c.expected);
    EXPECT_EQ(ChromaTag(run.out), ChromaTag(theirs));
}

INSTANTIATE_TEST_SUITE_P(Formats, SitingWithoutSideProbes, ::testing::ValuesIn(kSitings),
                         [](const ::testing::TestParamInfo<SitingCase> &info) {
                             return std::string(info.param.name);
                         });

// The switch itself: the two facts only the system FFmpeg's decoder gives
// (interlacing, and the range ffmpeg names for pictures it converts) are
// in the header with the side probes and left out without them.
TEST(SideProbesSwitch, TheY4mHeadersDecoderFactsComeOnlyWithTheProbes) {
    const struct {
        const char *fixture;
        const char *recipe;
        const char *withProbes;     // in the header
        const char *withoutProbes;  // in the header instead (or nothing)
    } rows[] = {
        {"unprobed_interlaced_mpeg4.mov",
         "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v mpeg4 -flags +ildct+ilme -top 1",
         " It ", " Ip "},
        {"unprobed_422_h264.mov",
         "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v libx264 -pix_fmt yuv422p",
         " XCOLORRANGE=LIMITED", nullptr},
    };
    for (const auto &row : rows) {
        const std::string in = MakeFixture(row.fixture, row.recipe);
        const std::string convert = "convert --quiet --input-format qt " + ShellQuote(in) + " -";
        unsetenv("MEDIAHOST_SIDE_PROBES");
        const hostrun::Result probed = hostrun::Mediahost(convert);
        setenv("MEDIAHOST_SIDE_PROBES", "off", 1);
        const hostrun::Result unprobed = hostrun::Mediahost(convert);
        unsetenv("MEDIAHOST_SIDE_PROBES");
        ASSERT_EQ(probed.status, 0) << probed.err;
        ASSERT_EQ(unprobed.status, 0) << unprobed.err;
        const std::string on = probed.out.substr(0, probed.out.find('\n'));
        const std::string off = unprobed.out.substr(0, unprobed.out.find('\n'));
        EXPECT_NE(on.find(row.withProbes), std::string::npos) << row.fixture << ": " << on;
        EXPECT_EQ(off.find(row.withProbes), std::string::npos) << row.fixture << ": " << off;
        if (row.withoutProbes)
            EXPECT_NE(off.find(row.withoutProbes), std::string::npos) << row.fixture << ": " << off;
    }
}

}  // namespace
