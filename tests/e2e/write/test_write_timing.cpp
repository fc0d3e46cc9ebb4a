// Movies written by mediahost keep the source's frame rate exactly, their
// pictures in step with their sound, every sound sample, and show their size
// as they grow.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

using testsupport::MakeFixture;

struct RateCase {
    const char *name;
    const char *rate;      // as ffmpeg and ffprobe write it
    int num, den;
    int frames;
    int sampleRate;
};

void PrintTo(const RateCase &c, std::ostream *out) { *out << c.name; }

class WriteFrameRate : public testing::TestWithParam<RateCase> {};

// 29.97 and 23.976 frames per second cannot be held by a time scale of 600;
// the movie must still last exactly as long as its pictures.
TEST_P(WriteFrameRate, IsKeptExactlyAndThePicturesStayInStepWithTheSound) {
    const RateCase &c = GetParam();
    const double seconds = double(c.frames) * c.den / c.num;
    // Both sources are cut at the same instant, so they last equally long.
    const std::string cut = "-t " + std::to_string(seconds) + " ";
    const std::string in = MakeFixture(
        std::string("write-rate-") + c.name + ".mkv",
        "-f lavfi " + cut + "-i testsrc2=size=96x64:rate=" + c.rate + " -f lavfi " + cut +
            "-i sine=frequency=500:sample_rate=" + std::to_string(c.sampleRate) +
            " -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir(std::string("rate-") + c.name);
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--quiet --input-format host --vcodec jpeg", in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto streams = ffref::ProbeStreams(out);
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->frameRate, c.rate);
    EXPECT_EQ(v->frames, c.frames);
    // Every frame lasts den units of a scale of num: no truncation, no drift.
    const std::string scale = (600 * c.den) % c.num == 0 ? "600" : std::to_string(c.num);
    EXPECT_EQ(v->timeBase, "1/" + scale);
    EXPECT_DOUBLE_EQ(v->duration, seconds);
    const int64_t sourceSamples = int64_t(ffref::DecodeAudio(in).size() / 2);  // one channel
    ASSERT_GT(sourceSamples, 0);
    EXPECT_EQ(a->durationTs, sourceSamples);
    EXPECT_NEAR(a->duration, v->duration, double(c.den) / c.num);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, WriteFrameRate,
    testing::Values(RateCase{"ntsc", "30000/1001", 30000, 1001, 60, 48000},
                    RateCase{"film", "24000/1001", 24000, 1001, 48, 44100},
                    RateCase{"pal", "25/1", 25, 1, 50, 44100},
                    RateCase{"p30", "30/1", 30, 1, 45, 22050},
                    // Slow motion and high speed: rates above any container
                    // clock's that the pictures keep (Matroska's whole
                    // milliseconds space 480 fps 2 and 3 ms apart).
                    RateCase{"slow_motion_480", "480/1", 480, 1, 120, 48000},
                    RateCase{"high_speed_1000", "1000/1", 1000, 1, 100, 8000}),
    [](const auto &info) { return std::string(info.param.name); });

// The last sound packet is shorter than a block: it adds only the samples it
// holds, so the movie has the source's sound and no more.
TEST(WriteSound, ASourceThatIsNotAWholeNumberOfBlocksKeepsEverySample) {
    const std::string in =
        MakeFixture("write-odd-sound.mkv",
                    "-f lavfi -i testsrc2=size=96x64:rate=25 "
                    "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:n=44137\" "
                    "-t 1.0008 -frames:v 25 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir("odd-sound");
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--quiet --input-format host --vcodec jpeg --acodec sowt", in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto source = ffref::DecodeAudio(in);
    ASSERT_EQ(source.size() % 4, 0u);
    ASSERT_NE((source.size() / 4) % 1024, 0u);  // really a short last block
    const auto streams = ffref::ProbeStreams(out);
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->durationTs, int64_t(source.size() / 4));
    EXPECT_TRUE(ffref::DecodeAudio(out) == source);
}

// Pictures whose times vary are repeated or dropped by their timestamps, so
// that the movie keeps a constant rate beside the sound.
TEST(WriteFrameTimes, VaryingSourceTimesGiveAConstantRateInStepWithTheSound) {
    const std::string in = MakeFixture(
        "write-vfr.mkv",
        "-f lavfi -i testsrc2=size=96x64:rate=25 "
        "-f lavfi -i sine=frequency=500:sample_rate=44100 -t 2 "
        "-vf \"setpts='N/25/TB+if(eq(mod(N,7),3),0.03/TB,0)'\" "
        "-pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir("vfr");
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--quiet --input-format host --vcodec jpeg", in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto streams = ffref::ProbeStreams(out);
    const auto *v = ffref::FindStream(streams, "video");
    const auto *a = ffref::FindStream(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->frameRate, "25/1");
    EXPECT_NEAR(v->duration, 2.0, 1.0 / 25);
    EXPECT_NEAR(v->duration, a->duration, 1.0 / 25);
}

// 60 pictures of y4m at `rate` ("N:D", as its header writes it), in `dir`.
std::string FineClockY4m(const scratch::Folder &dir, const std::string &rate) {
    const std::string plain = MakeFixture(
        "write-fine-clock-25.y4m",
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 60 -pix_fmt yuv420p -f yuv4mpegpipe");
    std::vector<uint8_t> bytes = testsupport::ReadFile(plain);
    std::string y4m(bytes.begin(), bytes.end());
    const size_t at = y4m.find(" F25:1 ");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) y4m.replace(at, 7, " F" + rate + " ");
    const std::string in = dir.File("in.y4m");
    std::ofstream file(in, std::ios::binary);
    file.write(y4m.data(), std::streamsize(y4m.size()));
    file.close();
    EXPECT_FALSE(file.fail());
    return in;
}

// A y4m whose rate is 1000000001/40000000 frames a second: its pictures
// last 40000000 units of a 1000000001 scale, so 60 of them pass 2^31 units.
// The movie keeps every time exact, as ffmpeg's own conversion does.
TEST(WriteFineClock, AMediaPast32BitTimesKeepsEveryPictureTimeAsFfmpegDoes) {
    scratch::Folder dir("fine-clock");
    const std::string in = FineClockY4m(dir, "1000000001:40000000");
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--quiet --vcodec jpeg", in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string reference = dir.File("ffmpeg.mov");
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v fatal -i " + testsupport::ShellQuote(in) +
                               " -c:v mjpeg " + testsupport::ShellQuote(reference)),
              0);

    const auto ours = ffref::ProbeStreams(out);
    const auto theirs = ffref::ProbeStreams(reference);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(ours[0].timeBase, "1/1000000001");
    EXPECT_EQ(ours[0].timeBase, theirs[0].timeBase);
    EXPECT_EQ(ours[0].frameRate, theirs[0].frameRate);
    EXPECT_EQ(ours[0].frames, 60);
    EXPECT_EQ(ours[0].durationTs, int64_t(60) * 40000000);
    EXPECT_EQ(ours[0].durationTs, theirs[0].durationTs);
    EXPECT_EQ(ffref::Probe(out, "format")["duration"], ffref::Probe(reference, "format")["duration"]);
    const auto packets = ffref::ProbePackets(out, "v:0");
    const auto expected = ffref::ProbePackets(reference, "v:0");
    ASSERT_EQ(packets.size(), expected.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].pts, expected[i].pts) << i;
        EXPECT_EQ(packets[i].duration, expected[i].duration) << i;
    }
}

// At 80000000 units a picture, the 54th passes the 2 x INT32_MAX units a
// track can show: the conversion fails there, and leaves no file.
TEST(WriteFineClock, AMediaLongerThanItsTrackCanShowFailsTheConversion) {
    scratch::Folder dir("too-fine-clock");
    const std::string in = FineClockY4m(dir, "2000000001:80000000");
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--quiet --vcodec jpeg", in, out);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("AddMediaSample error"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("out.mov"), std::string::npos) << result.err;
    EXPECT_EQ(hostrun::CountLines(result.err), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(movies::FileExists(out));
}

// The progress line's size is the muxer's byte position: the stored media,
// which the finished file holds together with its index.
TEST(WriteProgress, ShowsTheOutputSizeAsItGrows) {
    const std::string in = MakeFixture("write-av-160x120.mkv",
                                       "-f lavfi -i testsrc2=size=160x120:rate=25 "
                                       "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" "
                                       "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir("progress");
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert("--input-format host --vcodec jpeg", in, out);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::regex size(R"(size=\s*([0-9]+)kB)");
    std::vector<long> sizes;
    for (std::sregex_iterator it(result.err.begin(), result.err.end(), size), end; it != end; ++it)
        sizes.push_back(atol((*it)[1].str().c_str()));
    ASSERT_FALSE(sizes.empty()) << result.err;
    const long fileKb = long(movies::FileSize(out) / 1024);
    EXPECT_GT(sizes.back(), 0);
    EXPECT_LE(sizes.back(), fileKb + 1);
    EXPECT_GE(sizes.back(), fileKb * 9 / 10);
}

}  // namespace
