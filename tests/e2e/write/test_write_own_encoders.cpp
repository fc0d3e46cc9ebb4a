// Formats whose encoders are the stand-in's own (the system libraries only
// decode them): Motion JPEG B pictures and MACE 3:1 and 6:1 sound, written
// through mediahost, checked with ffmpeg's decoders and read back through
// the module.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <regex>
#include <sstream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

struct Source {
    const char *fixture;
    const char *ffmpegArgs;
};

// Sound sources of one second.
const Source kSine22k{"own-sine1k-22050-mono.wav",
                      "-f lavfi -i sine=frequency=1000:sample_rate=22050 -t 1 -c:a pcm_s16le"};
const Source kNoise22k{"own-noise-22050-stereo.wav",
                       "-filter_complex \"anoisesrc=c=white:r=22050:a=0.3:seed=7[l];"
                       "anoisesrc=c=white:r=22050:a=0.3:seed=8[r];"
                       "[l][r]join=inputs=2:channel_layout=stereo,lowpass=f=4000,lowpass=f=4000\" "
                       "-t 1 -c:a pcm_s16le"};
const Source kSine11kU8{"own-sine-11025-mono-u8.wav",
                        "-f lavfi -i sine=frequency=440:sample_rate=11025 -t 1 -c:a pcm_u8"};
const Source kTones44k{"own-tones-44100-stereo.wav",
                       "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" "
                       "-t 1 -c:a pcm_s16le"};

// Picture sources, odd and large sizes among them.
const Source kPictures160{"own-160x120.y4m",
                          "-f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -pix_fmt yuv420p"};
// Sizes of no whole 16x16 blocks (odd sizes the component takes are in the
// suite of the QuickTime services; the host keeps pictures of even size).
const Source kPicturesSmall{"own-34x18.y4m",
                            "-f lavfi -i testsrc2=size=34x18:rate=25 -t 0.4 -pix_fmt yuv420p"};
const Source kPicturesUneven{"own-162x98.y4m",
                             "-f lavfi -i testsrc2=size=162x98:rate=25 -t 0.4 -pix_fmt yuv420p"};
const Source kPictures1080{"own-1920x1080.y4m",
                           "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 0.2 -pix_fmt yuv420p"};

struct FormatCase {
    const char *name;
    const char *options;  // for mediahost convert
    Source source;
    const char *tag;
    const char *ffprobeName;
    int first, second;  // width and height, or sample rate and channels
    double floor;       // PSNR or SNR against the source, dB
    bool video() const { return std::strcmp(tag, "mjpb") == 0; }
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

// What ffmpeg reports while decoding every stream of `path` (empty: no error).
std::string DecodeErrors(const std::string &path, int *status) {
    std::string log;
    *status = testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(path) +
                                   " -f null - 2>&1",
                               &log);
    return log;
}

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The version-1 fields of the sound description of `tag` in the movie, as
// {compression ID, samples per packet, bytes per packet, bytes per frame,
// bytes per sample}; empty when it is not found.
std::vector<int64_t> SoundGeometry(const std::string &path, const char *tag) {
    const auto file = testsupport::ReadFile(path);
    for (size_t at = 16; at + 52 <= file.size() + 16; ++at) {
        const uint8_t *entry = file.data() + at - 4;
        if (at + 48 > file.size() || std::memcmp(file.data() + at, tag, 4) != 0 ||
            std::memcmp(entry - 12, "stsd", 4) != 0)
            continue;
        if ((entry[16] << 8 | entry[17]) != 1) return {};
        return {int16_t(entry[28] << 8 | entry[29]), Big32(entry + 36), Big32(entry + 40),
                Big32(entry + 44), Big32(entry + 48)};
    }
    return {};
}

// The sample table of a movie's one track as {time-to-sample entries, their
// first count and duration, sample size, sample count}; empty when it is
// not found.
std::vector<int64_t> SampleCounts(const std::string &path) {
    const auto file = testsupport::ReadFile(path);
    const auto find = [&file](const char *type) -> const uint8_t * {
        for (size_t at = 4; at + 20 <= file.size(); ++at)
            if (std::memcmp(file.data() + at, type, 4) == 0) return file.data() + at + 4;
        return nullptr;
    };
    const uint8_t *stts = find("stts"), *stsz = find("stsz");
    if (!stts || !stsz) return {};
    return {Big32(stts + 4), Big32(stts + 8), Big32(stts + 12), Big32(stsz + 4), Big32(stsz + 8)};
}

class OwnEncoder : public testing::TestWithParam<FormatCase> {};

// The pictures: every one decoded by ffmpeg's mjpegb decoder is the picture
// its mjpeg decoder gives for a 'jpeg' movie of the same source and for
// ffmpeg's own one-thread mjpeg movie, and the module reads both of ours to
// the same pictures.
void ExpectPicturesOfJpeg(const FormatCase &c, const std::string &in, const std::string &out,
                          const scratch::Folder &dir) {
    const std::string jpeg = dir.File("jpeg.mov");
    const auto written = hostrun::Convert("--quiet --vcodec jpeg", in, jpeg);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    const auto streams = ffref::ProbeStreams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].width, c.first);
    EXPECT_EQ(streams[0].height, c.second);
    EXPECT_EQ(streams[0].frames, ffref::ProbeStreams(jpeg).at(0).frames);
    const auto pictures = ffref::DecodeVideo(out);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures == ffref::DecodeVideo(jpeg));
    EXPECT_GE(ffref::Psnr(out, in), c.floor);
    // Format B pictures are coded on several threads and joined into one
    // segment; they hold the very coefficients of ffmpeg's one-slice JPEG.
    const std::string reference = dir.File("ffmpeg-one-slice.mov");
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " + ShellQuote(in) +
                               " -c:v mjpeg -q:v 3 -threads 1 " + ShellQuote(reference)),
              0);
    EXPECT_EQ(ffref::FrameChecksums(out), ffref::FrameChecksums(reference));

    const auto read = hostrun::Convert("--quiet", out, dir.File("back.y4m"));
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    const auto readJpeg = hostrun::Convert("--quiet", jpeg, dir.File("back-jpeg.y4m"));
    ASSERT_EQ(readJpeg.status, 0) << readJpeg.out << readJpeg.err;
    const auto back = testsupport::ReadFile(dir.File("back.y4m"));
    EXPECT_GT(back.size(), size_t(c.first) * size_t(c.second));
    EXPECT_TRUE(back == testsupport::ReadFile(dir.File("back-jpeg.y4m")));
}

// The sound: its length (the last packet is completed with silence), its
// SNR, the description QuickTime writes, and the module's reading of it.
void ExpectSound(const FormatCase &c, const std::string &in, const std::string &out,
                 const scratch::Folder &dir) {
    const auto streams = ffref::ProbeStreams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].sampleRate, c.first);
    EXPECT_EQ(streams[0].channels, c.second);
    // As QuickTime describes fixed-compression sound: 6 frames a packet.
    const int64_t bytesPerPacket = std::strcmp(c.tag, "MAC3") == 0 ? 2 : 1;
    EXPECT_EQ(SoundGeometry(out, c.tag),
              (std::vector<int64_t>{-1, 6, bytesPerPacket, bytesPerPacket * c.second, 2}));
    const auto got = ffref::DecodeAudio(out);
    const auto source = ffref::DecodeAudio(in);
    const size_t frameBytes = 2 * size_t(c.second);
    EXPECT_GE(got.size(), source.size());
    EXPECT_LT(got.size(), source.size() + 6 * frameBytes);
    EXPECT_GE(compare::SoundSnr(compare::Samples16le(got), compare::Samples16le(source)), c.floor);
    // As QuickTime counts its compressed sound: one sample a frame, of one
    // byte's size, the sizes coming from the description.
    const int64_t frames = int64_t(got.size() / frameBytes);
    EXPECT_EQ(SampleCounts(out), (std::vector<int64_t>{1, frames, 1, 1, frames}));

    const std::string back = dir.File("back.wav");
    const auto read = hostrun::Convert("--quiet", out, back);
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_TRUE(ffref::DecodeAudio(back) == got);
}

TEST_P(OwnEncoder, FfmpegDecodesTheMovieInFullAndTheModuleReadsItTheSame) {
    const FormatCase &c = GetParam();
    const std::string in = MakeFixture(c.source.fixture, c.source.ffmpegArgs);
    scratch::Folder dir(std::string("own-") + c.name);
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert(std::string("--quiet ") + c.options, in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto streams = ffref::ProbeStreams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecTag, c.tag);
    EXPECT_EQ(streams[0].codecName, c.ffprobeName);
    int status = -1;
    EXPECT_EQ(DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
    if (c.video())
        ExpectPicturesOfJpeg(c, in, out, dir);
    else
        ExpectSound(c, in, out, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OwnEncoder,
    // SNR floors just under the measured 23.3, 17.8, 23.8, 28.9 dB (3:1) and
    // 22.9, 12.8, 23.2, 33.2 dB (6:1).
    testing::Values(
        // PSNR floors just under the measured 41.3, 36.5, 41.3 and 48.4 dB.
        FormatCase{"mjpb_160x120", "--vcodec mjpb", kPictures160, "mjpb", "mjpegb", 160, 120, 41},
        FormatCase{"mjpb_34x18", "--vcodec mjpb", kPicturesSmall, "mjpb", "mjpegb", 34, 18, 36},
        FormatCase{"mjpb_162x98", "--vcodec mjpb", kPicturesUneven, "mjpb", "mjpegb", 162, 98, 41},
        FormatCase{"mjpb_1920x1080", "--vcodec mjpb", kPictures1080, "mjpb", "mjpegb", 1920, 1080,
                   48},
        FormatCase{"mac3_sine_22050_mono", "--acodec mac3", kSine22k, "MAC3", "mace3", 22050, 1, 22.8},
        FormatCase{"mac3_noise_22050_stereo", "--acodec mac3", kNoise22k, "MAC3", "mace3", 22050, 2, 17.3},
        FormatCase{"mac3_sine_11025_mono_8bit", "--acodec mac3", kSine11kU8, "MAC3", "mace3", 11025, 1, 23.3},
        FormatCase{"mac3_tones_44100_stereo", "--acodec mac3", kTones44k, "MAC3", "mace3", 44100, 2, 28.3},
        FormatCase{"mac6_sine_22050_mono", "--acodec mac6", kSine22k, "MAC6", "mace6", 22050, 1, 22.4},
        FormatCase{"mac6_noise_22050_stereo", "--acodec mac6", kNoise22k, "MAC6", "mace6", 22050, 2, 12.3},
        FormatCase{"mac6_sine_11025_mono_8bit", "--acodec mac6", kSine11kU8, "MAC6", "mace6", 11025, 1, 22.7},
        FormatCase{"mac6_tones_44100_stereo", "--acodec mac6", kTones44k, "MAC6", "mace6", 44100, 2, 32.7}),
    [](const auto &info) { return std::string(info.param.name); });

// On one processor 'mjpb' pictures are coded whole by one thread instead of
// by rows: the pictures are the same.
TEST(OwnEncoderOneProcessor, MotionJpegBGivesTheSamePictures) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    const std::string in = MakeFixture(kPicturesUneven.fixture, kPicturesUneven.ffmpegArgs);
    scratch::Folder dir("own-mjpb-one-processor");
    const std::string one = dir.File("one.mov"), all = dir.File("all.mov");
    ASSERT_EQ(testsupport::Run("taskset -c " + std::to_string(first) + " " +
                               ShellQuote(testsupport::BinPath("mediahost")) +
                               " convert --quiet --vcodec mjpb " + ShellQuote(in) + " " +
                               ShellQuote(one)),
              0);
    const auto result = hostrun::Convert("--quiet --vcodec mjpb", in, all);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto pictures = ffref::FrameChecksums(one);
    EXPECT_FALSE(pictures.empty());
    EXPECT_EQ(pictures, ffref::FrameChecksums(all));
}

// MACE looks ahead at the last packets and gives them out only at the end:
// a sound no longer than that look-ahead is stored at the end alone, whole
// and completed with silence to a whole packet, and the movie is kept.
TEST(OwnEncoderShortSound, HeldBackUntilTheEndIsStillStored) {
    struct ShortCase {
        int samples, channels;
    };
    for (const char *codec : {"mac3", "mac6"})
        for (const ShortCase c : {ShortCase{1, 1}, ShortCase{6, 2}, ShortCase{13, 1},
                                  ShortCase{17, 2}}) {
            SCOPED_TRACE(std::string(codec) + " " + std::to_string(c.samples) + " samples, " +
                         std::to_string(c.channels) + " channels");
            const std::string name = "own-short-" + std::to_string(c.samples) + "-" +
                                     std::to_string(c.channels);
            const std::string in = MakeFixture(
                name + ".wav", "-f lavfi -i sine=frequency=1000:sample_rate=22050 -af atrim=end_sample=" +
                                   std::to_string(c.samples) + " -ac " + std::to_string(c.channels) +
                                   " -c:a pcm_s16le");
            scratch::Folder dir(name + "-" + codec);
            const std::string out = dir.File("out.mov");
            const auto result = hostrun::Convert(std::string("--quiet --acodec ") + codec, in, out);
            ASSERT_EQ(result.status, 0) << result.out << result.err;
            int status = -1;
            EXPECT_EQ(DecodeErrors(out, &status), "");
            EXPECT_EQ(status, 0);
            const size_t packets = (c.samples + 5) / 6;
            EXPECT_EQ(ffref::DecodeAudio(out).size(), packets * 6 * 2 * c.channels);
        }
}

// The decoders play one or two channels: more are refused before any file.
TEST(OwnEncoderRefused, MaceWithMoreThanTwoChannels) {
    const std::string in = MakeFixture("own-sine-3ch.wav",
                                       "-f lavfi -i sine=frequency=1000:sample_rate=22050 -t 0.2 "
                                       "-ac 3 -c:a pcm_s16le");
    for (const char *codec : {"mac3", "mac6"}) {
        scratch::Folder dir(std::string("own-3ch-") + codec);
        const auto result =
            hostrun::Convert(std::string("--quiet --acodec ") + codec, in, dir.File("out.mov"));
        EXPECT_EQ(result.status, 1) << codec;
        EXPECT_EQ(hostrun::CountLines(result.err), 1) << result.err;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
    }
}

// `formats` lists every QuickTime format of the qt output with what it is,
// and marks as refused exactly those that convert refuses: each is written
// from a small source that every encodable format takes.
TEST(OwnEncoderLists, FormatsMarksExactlyTheFormatsThatAreRefused) {
    const auto listed = hostrun::Mediahost("formats");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto heading = listed.out.find("QuickTime formats of the qt output");
    ASSERT_NE(heading, std::string::npos) << listed.out;
    std::istringstream rows(listed.out.substr(heading));
    std::string row;
    std::getline(rows, row);  // the heading
    std::getline(rows, row);  // the column names
    const std::string pictures = MakeFixture(
        "own-list-176x144.y4m", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 0.2 -pix_fmt yuv420p");
    const std::string sound = MakeFixture(
        "own-list.wav", "-f lavfi -i sine=frequency=1000:sample_rate=22050 -t 0.2 -ac 2 -c:a pcm_s16le");
    int video = 0, audio = 0, refused = 0;
    while (std::getline(rows, row) && row.rfind("  ", 0) == 0) {
        std::istringstream fields(row);
        std::string name, kind, what;
        fields >> name >> kind;
        std::getline(fields, what);
        SCOPED_TRACE(row);
        EXPECT_GT(what.size(), 3u);
        const bool markedRefused = what.find("(no encoder: refused)") != std::string::npos;
        scratch::Folder dir("own-list-" + name);
        const bool isVideo = kind == "video";
        const auto result = hostrun::Convert(std::string("--quiet ") + (isVideo ? "--vcodec " : "--acodec ") +
                                            name,
                                        isVideo ? pictures : sound, dir.File("out.mov"));
        EXPECT_EQ(result.status, markedRefused ? 1 : 0) << result.out << result.err;
        video += isVideo;
        audio += kind == "audio";
        refused += markedRefused;
    }
    // 11 video and 7 sound formats, every one with an encoder.
    EXPECT_EQ(video, 11);
    EXPECT_EQ(audio, 7);
    EXPECT_EQ(refused, 0);

    // The help is wrapped to a terminal's width: compared as running text.
    std::string help = hostrun::Mediahost("convert --help").out;
    help = std::regex_replace(help, std::regex("\\s+"), " ");
    EXPECT_NE(help.find("svq3 (Sorenson Video 3)"), std::string::npos) << help;
    EXPECT_NE(help.find("qdm2 (QDesign Music 2, one or two channels, 8000 to 48000 Hz)"),
              std::string::npos)
        << help;
    EXPECT_EQ(help.find("no encoder"), std::string::npos) << help;
    EXPECT_NE(help.find("-b:a, -ab, --audio-bitrate RATE"), std::string::npos) << help;
    EXPECT_NE(help.find("mjpb (Motion JPEG format B)"), std::string::npos) << help;
    EXPECT_NE(help.find("mac6 (MACE 6:1"), std::string::npos) << help;
}

}  // namespace
