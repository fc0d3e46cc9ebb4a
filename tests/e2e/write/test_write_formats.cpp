// mediahost convert writing through the output format "qt": every format that
// can be encoded here, checked against ffprobe and ffmpeg.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using testsupport::MakeFixture;

// One second of pictures with two tones, in a container the system FFmpeg
// reads without loss.
const char kToneArgs[] =
    "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" ";

// The size goes into the fixture's name, so sources of different sizes never share a file, while
// cases of one size ask for the same one. Both lavfi inputs run without end; the "-t 1" after them
// cuts the file to 25 pictures and 44100 sound frames, the counts the tests below expect.
std::string SourceOfSize(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeFixture("write-av-" + size + ".mkv",
                       "-f lavfi -i testsrc2=size=" + size + ":rate=25 " + kToneArgs +
                           "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// The video and the sound last as long as the source and as each other, to
// within one frame.
void ExpectInStep(const std::vector<ffref::StreamProbe> &streams, double seconds, double frame) {
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    // A failed ASSERT here leaves this helper only, not the test that called it; it keeps the
    // lines below from reading through a null pointer.
    ASSERT_TRUE(v && a);
    EXPECT_NEAR(v->duration, seconds, frame);
    EXPECT_NEAR(a->duration, seconds, frame);
    // Not implied by the two checks above: at 25 pictures a second, 0.96 s of video and 1.04 s of
    // sound would each pass within 0.04 s, yet be 0.08 s apart.
    EXPECT_NEAR(v->duration, a->duration, frame);
}

// One row of the table below. The name serves three times: as the argument of --vcodec, in the
// scratch folder's name and as the test's suffix, so it must be unique and hold only characters
// GoogleTest takes in test names.
struct VideoCase {
    const char *name;  // --vcodec
    // Compared whole, so a code shorter than four characters keeps its padding, as in "raw ".
    const char *tag;
    // Empty skips the check of the codec's name.
    const char *ffprobeName;
    int width, height;
    // 0 skips the comparison with the source.
    double psnrFloor;  // against the source, dB
};

// Cases print by name in test listings.
void PrintTo(const VideoCase &c, std::ostream *os) { *os << c.name; }

class WriteVideoFormat : public testing::TestWithParam<VideoCase> {};

// Converts the source once, then judges the movie from outside: ffprobe gives the structure and,
// where there is a floor, the decoded pictures are measured against the source.
TEST_P(WriteVideoFormat, GivesTheCodecSizeFramesRateAndQuality) {
    const VideoCase &c = GetParam();
    const std::string in = SourceOfSize(c.width, c.height);
    scratch::Folder dir(std::string("fmt-") + c.name);
    const std::string out = dir.File("out.mov");
    // The sound stays 'twos' in every case, so that a failure points at the video format.
    const auto result = hostrun::Convert(std::string("--quiet --input-format host --acodec twos --vcodec ") +
                                        c.name,
                                    in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto streams = ffref::ProbeStreams(out);
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecTag, c.tag);
    if (*c.ffprobeName) {
        EXPECT_EQ(v->codecName, c.ffprobeName);
    }
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    // One second at 25 a second: a picture dropped or doubled at either end shows here, though the
    // durations might still pass within a frame.
    EXPECT_EQ(v->frames, 25);
    EXPECT_EQ(v->frameRate, "25/1");
    EXPECT_EQ(a->codecTag, "twos");
    EXPECT_EQ(a->sampleRate, 44100);
    EXPECT_EQ(a->channels, 2);
    ExpectInStep(streams, 1.0, 1.0 / 25);
    // Psnr needs pictures that ffmpeg can decode, so a case without a floor must not reach it.
    if (c.psnrFloor > 0) {
        EXPECT_GE(ffref::Psnr(out, in), c.psnrFloor);
    }
}

// H.261 codes only 352x288 and 176x144, and baseline H.263 has a short list of sizes without
// 160x120, so these two rows take 176x144.
INSTANTIATE_TEST_SUITE_P(
    Encodable, WriteVideoFormat,
    testing::Values(
        // 'y420' is not decoded by ffmpeg; its pictures are checked in the round trip.
        VideoCase{"y420", "y420", "", 160, 120, 0},
        VideoCase{"raw", "raw ", "rawvideo", 160, 120, 40},
        VideoCase{"jpeg", "jpeg", "mjpeg", 160, 120, 38},
        VideoCase{"mjpa", "mjpa", "mjpeg", 160, 120, 38},
        VideoCase{"mjpb", "mjpb", "mjpegb", 160, 120, 38},
        VideoCase{"svq1", "SVQ1", "svq1", 160, 120, 31},
        VideoCase{"svq3", "SVQ3", "svq3", 160, 120, 37},
        VideoCase{"cinepak", "cvid", "cinepak", 160, 120, 37},
        VideoCase{"mp4v", "mp4v", "mpeg4", 160, 120, 38},
        VideoCase{"h261", "h261", "h261", 176, 144, 38},
        VideoCase{"h263", "h263", "h263", 176, 144, 38}),
    [](const auto &info) { return std::string(info.param.name); });

// The sound counterpart of VideoCase; here the name goes to --acodec and follows the same rules.
struct SoundCase {
    const char *name;  // --acodec
    const char *tag;
    const char *ffprobeName;
    double snrFloor;  // dB against the source; 0 for byte-exact formats
};

// Cases print by name in test listings.
void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }

class WriteSoundFormat : public testing::TestWithParam<SoundCase> {};

// The mirror of the video test: pictures stay 'jpeg' while the sound format varies, and the
// decoded samples are compared with those of the source.
TEST_P(WriteSoundFormat, StoresEverySampleAtTheSourcesRateAndChannels) {
    const SoundCase &c = GetParam();
    const std::string in = SourceOfSize(160, 120);
    scratch::Folder dir(std::string("snd-") + c.name);
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert(std::string("--quiet --input-format host --vcodec jpeg --acodec ") +
                                        c.name,
                                    in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto streams = ffref::ProbeStreams(out);
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->codecTag, c.tag);
    EXPECT_EQ(a->codecName, c.ffprobeName);
    EXPECT_EQ(a->sampleRate, 44100);
    EXPECT_EQ(a->channels, 2);
    // Exact to the frame, where ExpectInStep below would let 0.04 s, or 1764 sound frames, go
    // missing.
    EXPECT_EQ(a->durationTs, 44100);
    ExpectInStep(streams, 1.0, 1.0 / 25);

    const auto got = ffref::DecodeAudio(out);
    const auto source = ffref::DecodeAudio(in);
    // Holds for the packed formats too, because 44100 / 6 = 7350 packets leave no remainder to
    // fill with silence; a source of another length could come back longer.
    ASSERT_EQ(got.size(), source.size());
    // 'twos' and 'sowt' differ only in byte order, so both decode to the source's very samples;
    // the other formats lose some and are held to a floor.
    if (c.snrFloor == 0)
        EXPECT_TRUE(got == source);
    else
        EXPECT_GE(compare::SoundSnr(compare::Samples16le(got), compare::Samples16le(source)),
                  c.snrFloor);
}

INSTANTIATE_TEST_SUITE_P(Encodable, WriteSoundFormat,
                         testing::Values(SoundCase{"twos", "twos", "pcm_s16be", 0},
                                         SoundCase{"sowt", "sowt", "pcm_s16le", 0},
                                         SoundCase{"ulaw", "ulaw", "pcm_mulaw", 30},
                                         SoundCase{"alaw", "alaw", "pcm_alaw", 30},
                                         // 44100 frames are whole 6-frame packets.
                                         SoundCase{"mac3", "MAC3", "mace3", 28.3},
                                         SoundCase{"mac6", "MAC6", "mace6", 32.7}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without --vcodec and --acodec the movie plays everywhere: MPEG-4 video and
// big-endian PCM. The extension .qt and -f qt choose the format as .mov does.
TEST(WriteOutputFormat, DefaultsAndWaysOfNamingTheFormat) {
    const std::string in = SourceOfSize(160, 120);
    scratch::Folder dir("naming");
    // Only the first pair spells out its type, from which the list's element type is deduced.
    // "out.bin" has an extension that names no movie format, leaving the choice to -f qt.
    for (const auto &[options, name] :
         {std::pair<std::string, std::string>{"", "out.mov"}, {"", "out.qt"}, {"-f qt", "out.bin"}}) {
        const std::string out = dir.File(name);
        const auto result = hostrun::Convert("--quiet --input-format host " + options, in, out);
        ASSERT_EQ(result.status, 0) << name << ": " << result.out << result.err;
        const auto streams = ffref::ProbeStreams(out);
        const auto *v = ffref::FindStream(streams, "video");
        const auto *a = ffref::FindStream(streams, "audio");
        ASSERT_TRUE(v && a) << name;
        EXPECT_EQ(v->codecTag, "mp4v") << name;
        EXPECT_EQ(a->codecTag, "twos") << name;
    }
}

// IN is read through "qt" unless told otherwise: pictures from a .y4m and
// sound from a .wav become movies of their own.
TEST(WriteOutputFormat, Y4mAndWavInputsAreReadThroughQt) {
    // 0.4 s at 25 a second makes the 10 pictures expected below.
    const std::string y4m = MakeFixture("write-pictures.y4m",
                                        "-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -pix_fmt yuv420p");
    const std::string wav = MakeFixture("write-tones.wav", std::string(kToneArgs) + "-t 0.5 -c:a pcm_s16le");
    scratch::Folder dir("inputs");

    const auto pictures = hostrun::Convert("--quiet --vcodec jpeg", y4m, dir.File("pictures.mov"));
    ASSERT_EQ(pictures.status, 0) << pictures.out << pictures.err;
    const auto videoOnly = ffref::ProbeStreams(dir.File("pictures.mov"));
    // Exactly one stream: no empty sound track is added for an input without sound. It must be an
    // ASSERT, as the next lines index the first element.
    ASSERT_EQ(videoOnly.size(), 1u);
    EXPECT_EQ(videoOnly[0].frames, 10);
    EXPECT_EQ(videoOnly[0].width, 96);
    EXPECT_GE(ffref::Psnr(dir.File("pictures.mov"), y4m), 38.0);

    const auto sound = hostrun::Convert("--quiet --acodec sowt", wav, dir.File("sound.mov"));
    ASSERT_EQ(sound.status, 0) << sound.out << sound.err;
    const auto soundOnly = ffref::ProbeStreams(dir.File("sound.mov"));
    ASSERT_EQ(soundOnly.size(), 1u);
    // 0.5 s at 44100 Hz.
    EXPECT_EQ(soundOnly[0].durationTs, 22050);
    // 16-bit PCM in and out, so the samples must match exactly, with no floor.
    EXPECT_TRUE(ffref::DecodeAudio(dir.File("sound.mov")) == ffref::DecodeAudio(wav));
}

}  // namespace
