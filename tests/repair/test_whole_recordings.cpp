// Recordings that lost only their index: the repair finds every sample
// where the original's index had it, with the same times and sync samples,
// and the repaired movie decodes as the original does.
#include "repair_fixtures.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct WholeCase {
    const char *name;
    const char *original;   // ffmpeg inputs of the recording
    const char *reference;  // and of a reference clip of other content
    const char *codec;      // the settings both share
};

const WholeCase kCases[] = {
    {"h264_bframes_aac_mono",
     "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10",
     "-f lavfi -i mandelbrot=size=320x240:rate=25 -f lavfi -i anoisesrc=seed=1:sample_rate=48000:amplitude=0.3 -t 3",
     "-c:v libx264 -bf 3 -pix_fmt yuv420p -c:a aac -ac 1"},
    {"hevc_aac_stereo",
     "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=660:sample_rate=44100 -t 2",
     "-f lavfi -i mandelbrot=size=160x120:rate=30 -f lavfi -i anoisesrc=seed=1:sample_rate=44100:amplitude=0.3 -t 1",
     "-c:v libx265 -x265-params log-level=none:pools=none:frame-threads=1 -pix_fmt yuv420p -c:a aac -ac 2"},
    {"mjpeg_sowt",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2",
     "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i anoisesrc=seed=1:sample_rate=48000 -t 1",
     "-c:v mjpeg -c:a pcm_s16le"},
    // A time code track, whose one sample leads the media data.
    {"h264_aac_timecode",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
     "-timecode 01:00:00:00",
     "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i anoisesrc=seed=1:sample_rate=48000 -t 1 "
     "-timecode 02:00:00:00",
     "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1"},
    {"h264_twos_stereo",
     "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2",
     "-f lavfi -i mandelbrot=size=160x120:rate=30 -f lavfi -i anoisesrc=seed=1:sample_rate=44100 -t 1",
     "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16be -ac 2"},
};

class WholeRecording : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeRecording, EverySampleWhereTheIndexHadIt) {
    const WholeCase &c = GetParam();
    const repairtest::Recording rec = repairtest::MakeRecording(c.name, c.original, c.reference, c.codec);
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const std::string fixed = dir + "/fixed.mov";
    const qtml::repair::RepairResult r = repairtest::Repair(broken, rec.reference, fixed);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.report.skipped.empty()) << "nothing of a whole recording is skipped";

    // Where each sample is, its times and its sync flag, as ffprobe lists
    // them; and its bytes (the repair copies, never codes again).
    const std::vector<repairtest::Packet> want = repairtest::Packets(rec.original, true);
    const std::vector<repairtest::Packet> got = repairtest::Packets(fixed, true);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(repairtest::Placement(want[i]));
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_EQ(got[i].pos, want[i].pos);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].pts, want[i].pts);
        EXPECT_EQ(got[i].dts, want[i].dts);
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_EQ(got[i].hash, want[i].hash);
        if (::testing::Test::HasFailure()) break;
    }

    EXPECT_EQ(ffref::FrameChecksums(fixed, "-map 0:v"), ffref::FrameChecksums(rec.original, "-map 0:v"));
    EXPECT_EQ(ffref::Decode(fixed, "a:0", "s16le"), ffref::Decode(rec.original, "a:0", "s16le"));
    const double start = std::stod(ffref::Probe(fixed, "a:0")["start_time"]);
    const double originalStart = std::stod(ffref::Probe(rec.original, "a:0")["start_time"]);
    EXPECT_LT(std::fabs(start - originalStart), 0.001) << "the sound starts where the original's does";
}

INSTANTIATE_TEST_SUITE_P(Recordings, WholeRecording, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
