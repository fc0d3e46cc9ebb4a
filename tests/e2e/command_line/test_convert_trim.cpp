// mediahost convert -ss / -t / -to against `ffmpeg -ss POS -i IN -t DUR`:
// the same pictures and the same PCM, through the module's input format and
// through the host's own; bad times and a start past the end are refused.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

const char *const kLongGop =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=22050 -t 3 "
    "-c:v libx264 -preset ultrafast -g 20 -bf 2 -sc_threshold 0 -pix_fmt yuv420p "
    "-c:a pcm_s16le";
const char *const kIntraOnly =
    "-f lavfi -i testsrc=size=48x32:rate=10 -f lavfi -i sine=f=300:r=8000 -t 2 "
    "-c:v mpeg4 -g 1 -q:v 2 -c:a pcm_s16be";
const char *const kAac =
    "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=f=500:r=44100 -t 2 "
    "-c:v mpeg4 -g 25 -c:a aac -b:a 64k";
// Matroska keeps times in milliseconds: its sound packets (4608 frames of
// FLAC, 96 ms) start on whole milliseconds here, and a block's edges must
// not be rounded to that clock after a seek.
const char *const kMatroskaFlac =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a flac";
// Opus in Matroska and WebM starts its codec delay before the file's time
// 0, and ffmpeg counts -ss from there.
const char *const kMatroskaOpus =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a libopus";
const char *const kWebmOpus =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v libvpx -g 10 -c:a libopus";
// AVI keeps a stream's time in its own ticks (a picture of 1/25 s, an AC-3
// frame of 4/125 s), to which ffmpeg rounds the start.
const char *const kAviPcm =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v mpeg4 -g 10 -c:a pcm_s16le";
const char *const kAviAc3 =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v mpeg4 -g 10 -c:a ac3";
// Vorbis overlaps each packet with the one before: after a restart its
// decoder gives nothing for the first packet, whose time must not count; and
// each packet's sound is timed by its millisecond, as ffmpeg times it.
const char *const kWebmVorbis =
    "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v libvpx-vp9 -pix_fmt yuv420p -g 10 -c:a libvorbis";
const char *const kMatroskaFlacOneKey =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 "
    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a flac";

// A transport stream seeks by decoding time: with reordered pictures the
// packets just before a key frame's display time come after the key frame.
const char *const kTransportReordered =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 3 "
    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -bf 3 -c:a mp2";

enum class SoundMatch {
    Exact,       // PCM: byte for byte
    SameLength,  // lossy: the same number of frames, give or take one
    WithinBlock, // lossy: the length within one AAC block
};

struct TrimCase {
    const char *name;
    const char *fixture;
    const char *fixtureArgs;
    const char *ours;       // mediahost's options
    const char *ffmpegIn;   // ffmpeg's, before -i
    const char *ffmpegOut;  // ffmpeg's, after -i
    SoundMatch sound;

    friend void PrintTo(const TrimCase &c, std::ostream *os) { *os << c.name; }
};

const TrimCase kCases[] = {
    {"LongGopStartAndLength", "trim_h264.mov", kLongGop, "-ss 1.3 -t 1", "-ss 1.3", "-t 1",
     SoundMatch::Exact},
    {"LongGopBetweenFramesClock", "trim_h264.mov", kLongGop, "-ss 00:00:00.770 -t 1.111",
     "-ss 0.77", "-t 1.111", SoundMatch::Exact},
    {"LongGopStartToEnd", "trim_h264.mov", kLongGop, "-ss 2.5", "-ss 2.5", "",
     SoundMatch::Exact},
    {"LongGopLengthOnly", "trim_h264.mov", kLongGop, "-t 0.7", "", "-t 0.7", SoundMatch::Exact},
    {"LongGopStartAndEndPosition", "trim_h264.mov", kLongGop, "-ss 0.5 -to 2.02",
     "-ss 0.5", "-t 1.52", SoundMatch::Exact},
    {"IntraOnly", "trim_intra.mov", kIntraOnly, "-ss 0.35 -t 1", "-ss 0.35", "-t 1",
     SoundMatch::Exact},
    {"IntraOnlyEndPositionOnly", "trim_intra.mov", kIntraOnly, "-to 00:01.5", "",
     "-t 1.5", SoundMatch::Exact},
    {"AacSound", "trim_aac.mov", kAac, "-ss 0.6 -t 0.9", "-ss 0.6", "-t 0.9",
     SoundMatch::WithinBlock},
    {"MatroskaFlacToEnd", "sk_trim_flac.mkv", kMatroskaFlac, "-ss 1.37", "-ss 1.37", "",
     SoundMatch::Exact},
    {"MatroskaFlacBetweenKeys", "sk_trim_flac.mkv", kMatroskaFlac, "-ss 0.77 -t 0.5", "-ss 0.77",
     "-t 0.5", SoundMatch::Exact},
    {"MatroskaOpusCodecDelay", "sk_trim_opus.mkv", kMatroskaOpus, "-ss 1.37", "-ss 1.37", "",
     SoundMatch::SameLength},
    {"WebmOpusCodecDelay", "sk_trim_opus.webm", kWebmOpus, "-ss 1.37", "-ss 1.37", "",
     SoundMatch::SameLength},
    {"AviBetweenFrames", "sk_trim_pcm.avi", kAviPcm, "-ss 1.37", "-ss 1.37", "",
     SoundMatch::Exact},
    {"AviAc3BetweenFrames", "sk_trim_ac3.avi", kAviAc3, "-ss 0.5", "-ss 0.5", "",
     SoundMatch::SameLength},
    {"WebmVorbisAfterRestart", "sk_trim_vorbis.webm", kWebmVorbis, "-ss 1.37", "-ss 1.37", "",
     SoundMatch::Exact},
    {"WebmVorbisEarlyStart", "sk_trim_vorbis.webm", kWebmVorbis, "-ss 0.5", "-ss 0.5", "",
     SoundMatch::Exact},
    {"MatroskaFlacOneKeyFrame", "sk_trim_flac_onekey.mkv", kMatroskaFlacOneKey, "-ss 1.37",
     "-ss 1.37", "", SoundMatch::Exact},
    {"TransportStreamJustBeforeKeyFrame", "sk_trim_reordered.ts", kTransportReordered, "-ss 1",
     "-ss 1", "", SoundMatch::SameLength},
};

std::string Trimmed(const TrimCase &c, const std::string &in, const std::string &out,
                    const std::string &extra) {
    return "ffmpeg -nostdin -y -v error " + std::string(c.ffmpegIn) + " -i " + ShellQuote(in) +
           " " + c.ffmpegOut + " " + extra + " " + ShellQuote(out);
}

class ConvertTrim : public ::testing::TestWithParam<std::tuple<TrimCase, const char *>> {};

TEST_P(ConvertTrim, PicturesAndSoundAreFfmpegs) {
    const TrimCase &c = std::get<0>(GetParam());
    const std::string inputFormat = std::get<1>(GetParam());
    const std::string in = MakeFixture(c.fixture, c.fixtureArgs);
    const std::string dir = scratch::NewFolder("e2e");
    const std::string ours = dir + "/ours.y4m", theirs = dir + "/theirs.y4m";
    const std::string oursWav = dir + "/ours.wav", theirsPcm = dir + "/theirs.raw";

    const std::string options = std::string(c.ours) + " --input-format " + inputFormat;
    hostrun::Result run =
        hostrun::Mediahost("convert --quiet " + options + " " + ShellQuote(in) + " " + ShellQuote(ours));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run(Trimmed(c, in, theirs, "")), 0);
    const std::vector<std::string> ourPictures = ffref::FrameChecksums(ours);
    const std::vector<std::string> theirPictures = ffref::FrameChecksums(theirs);
    ASSERT_FALSE(theirPictures.empty());
    EXPECT_EQ(ourPictures, theirPictures);

    run = hostrun::Mediahost("convert --quiet " + options + " " + ShellQuote(in) + " " +
                           ShellQuote(oursWav));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run(Trimmed(c, in, theirsPcm, "-f s16le -c:a pcm_s16le")), 0);
    const std::string ourPcm = ffref::FfmpegBytes(oursWav, "-f s16le");
    const std::vector<uint8_t> theirPcm = testsupport::ReadFile(theirsPcm);
    ASSERT_FALSE(theirPcm.empty());
    switch (c.sound) {
    case SoundMatch::Exact:
        EXPECT_TRUE(ourPcm == std::string(theirPcm.begin(), theirPcm.end()))
            << ourPcm.size() << " bytes against " << theirPcm.size();
        break;
    case SoundMatch::SameLength:  // one frame is 2 bytes (mono)
        EXPECT_NEAR(double(ourPcm.size()), double(theirPcm.size()), 2.0);
        break;
    case SoundMatch::WithinBlock:  // one AAC block is 1024 frames of 2 bytes (mono)
        EXPECT_NEAR(double(ourPcm.size()), double(theirPcm.size()), 2048.0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTrim,
    ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values("qt", "host")),
    [](const ::testing::TestParamInfo<std::tuple<TrimCase, const char *>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// MPEG program streams seek by byte position: the sound's first packets
// after the seek are the remains of a cut one, which decode to blocks of
// any rate or length, or to a block twice. Sound alone, as ffmpeg gives it
// (mp2 decodes in floating point: a sample may round one step apart).
const char *const kProgramStream =
    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=48000 -t 3 "
    "-c:v mpeg2video -bf 2 -g 25 -c:a mp2 -f mpeg";

struct SoundTrimCase {
    const char *name;
    const char *start;  // -ss for both

    friend void PrintTo(const SoundTrimCase &c, std::ostream *os) { *os << c.name; }
};

const SoundTrimCase kProgramStreamStarts[] = {
    {"RemainsOfOtherRates", "1"},
    {"RemainsDecodedTwice", "1.5"},
};

class ConvertTrimProgramStream
    : public ::testing::TestWithParam<std::tuple<SoundTrimCase, const char *>> {};

TEST_P(ConvertTrimProgramStream, SoundIsFfmpegs) {
    const SoundTrimCase &c = std::get<0>(GetParam());
    const std::string in = MakeFixture("sk_trim_program.mpg", kProgramStream);
    const std::string dir = scratch::NewFolder("e2e");
    const std::string ours = dir + "/ours.wav", theirs = dir + "/theirs.raw";
    const hostrun::Result run =
        hostrun::Mediahost("convert --quiet --no-video -ss " + std::string(c.start) +
                           " --input-format " + std::get<1>(GetParam()) + " " + ShellQuote(in) +
                           " " + ShellQuote(ours));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -y -v error -ss " + std::string(c.start) + " -i " +
                               ShellQuote(in) + " -vn -f s16le -c:a pcm_s16le " +
                               ShellQuote(theirs)),
              0);
    const std::string ourPcm = ffref::FfmpegBytes(ours, "-f s16le");
    const std::vector<uint8_t> theirPcm = testsupport::ReadFile(theirs);
    ASSERT_FALSE(theirPcm.empty());
    ASSERT_EQ(ourPcm.size(), theirPcm.size());
    size_t apart = 0;  // samples more than one step apart
    for (size_t i = 0; i + 1 < theirPcm.size(); i += 2) {
        const int a = int16_t(uint8_t(ourPcm[i]) | uint8_t(ourPcm[i + 1]) << 8);
        const int b = int16_t(theirPcm[i] | theirPcm[i + 1] << 8);
        if (std::abs(a - b) > 1) ++apart;
    }
    EXPECT_EQ(apart, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTrimProgramStream,
    ::testing::Combine(::testing::ValuesIn(kProgramStreamStarts), ::testing::Values("qt", "host")),
    [](const ::testing::TestParamInfo<std::tuple<SoundTrimCase, const char *>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

struct RefusalCase {
    const char *name;
    const char *options;
    const char *message;  // part of the one line on stderr
    int status;           // 2: the option itself is wrong; 1: the input does not fit it

    friend void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }
};

const RefusalCase kRefusals[] = {
    {"StartPastTheEnd", "-ss 5", "past its end", 1},
    {"StartAtTheEnd", "-ss 3", "past its end", 1},
    {"NotATime", "-ss soon", "-ss: 'soon' is not a time", 2},
    {"SecondsOver59", "-t 00:00:75", "-t: '00:00:75' is not a time", 2},
    {"NegativeLength", "-t -1", "-t: '-1' is not a time", 2},
    {"ZeroLength", "-t 0", "nothing to convert", 2},
    {"EndBeforeStart", "-ss 2 -to 1", "is not after the start", 2},
};

class ConvertTrimRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ConvertTrimRefusal, OneLineAndNoOutput) {
    const RefusalCase &c = GetParam();
    const std::string in = MakeFixture("trim_h264.mov", kLongGop);
    const std::string dir = scratch::NewFolder("e2e");
    const hostrun::Result run = hostrun::Mediahost("convert --quiet " + std::string(c.options) +
                                                  " " + ShellQuote(in) + " " +
                                                  ShellQuote(dir + "/out.y4m"));
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(scratch::ListDir(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertTrimRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
