// Recordings damaged besides losing their index: a torn write ending in
// zeros, a stretch of zeros or of noise in the middle. Every whole sample
// before and after the damage is kept with its true times, none is made up,
// and the report names the stretch lost.
#include "repair_fixtures.h"

#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace {

using repairtest::Packet;

// 10 s of 25 pictures a second with AAC mono, key pictures every 2 s, so
// that the pictures after damage start afresh at one.
// `encoderThreads` 0 leaves the count to the fixture maker.
repairtest::Recording Recording(const std::string &codec = "h264", int encoderThreads = 0) {
    const std::string video = codec == "hevc" ? "-c:v libx265 -x265-params log-level=none:pools=none:frame-threads=1:keyint=50"
                                              : "-c:v libx264 -bf 3 -g 50";
    const std::string threads = encoderThreads > 0 ? " -threads " + std::to_string(encoderThreads) : "";
    const std::string suffix = encoderThreads > 0 ? "_t" + std::to_string(encoderThreads) : "";
    return repairtest::MakeRecording(
        "damage_" + codec + "_aac" + suffix,
        "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10",
        "-f lavfi -i mandelbrot=size=320x240:rate=25 -f lavfi -i anoisesrc=seed=1:sample_rate=48000:amplitude=0.3 -t 3",
        video + " -pix_fmt yuv420p -c:a aac -ac 1" + threads);
}

std::map<int64_t, Packet> ByPosition(const std::vector<Packet> &packets) {
    std::map<int64_t, Packet> m;
    for (const Packet &p : packets) m[p.pos] = p;
    return m;
}

// Every sample found is one of the original's, with its size, times and
// sync flag.
void ExpectOnlyTrueSamples(const std::vector<Packet> &found, const std::map<int64_t, Packet> &original) {
    for (const Packet &p : found) {
        SCOPED_TRACE(repairtest::Placement(p));
        const auto it = original.find(p.pos);
        ASSERT_NE(it, original.end()) << "a sample the original does not have";
        EXPECT_EQ(p.stream, it->second.stream);
        EXPECT_EQ(p.size, it->second.size);
        EXPECT_EQ(p.pts, it->second.pts);
        EXPECT_EQ(p.dts, it->second.dts);
        EXPECT_EQ(p.key, it->second.key);
    }
}

// The pictures ffmpeg decodes, by display time.
std::map<std::string, std::string> PicturesByTime(const std::string &path) {
    std::string out;
    testsupport::Run("ffmpeg -v error -i " + testsupport::ShellQuote(path) + " -map 0:v -f framemd5 -", &out);
    std::map<std::string, std::string> pictures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x.substr(x.find_first_not_of(' ')));
        if (f.size() == 6) pictures[f[1]] = f[5];
    }
    return pictures;
}

// The repair of `torn`, whose bytes from `tear` on are zeros, keeps every
// sample of the original that ends by `tear` and no other, and reports
// the rest as lost from the first sample torn.
void ExpectEveryWholeSampleBefore(const repairtest::Recording &rec, const std::string &torn, int64_t tear,
                                  const std::string &dir) {
    const qtml::repair::RepairResult r = repairtest::Repair(torn, rec.reference, dir + "/fixed.mov");
    ASSERT_TRUE(r.ok) << r.error;

    const std::vector<Packet> original = repairtest::Packets(rec.original);
    const std::vector<Packet> found = repairtest::Packets(dir + "/fixed.mov");
    ExpectOnlyTrueSamples(found, ByPosition(original));
    std::set<int64_t> foundAt;
    for (const Packet &p : found) foundAt.insert(p.pos);
    int64_t firstLost = -1;
    for (const Packet &p : original) {
        const bool whole = p.pos + p.size <= tear;
        EXPECT_EQ(foundAt.count(p.pos) == 1, whole) << repairtest::Placement(p) << (whole ? " is whole" : " is torn");
        if (!whole && (firstLost < 0 || p.pos < firstLost)) firstLost = p.pos;
    }
    ASSERT_EQ(r.report.skipped.size(), 1u);
    EXPECT_EQ(r.report.skipped[0].begin, firstLost) << "the stretch lost begins at the torn sample";
    EXPECT_EQ(r.report.skipped[0].end, repairtest::FileSize(torn));
}

TEST(DamagedRecording, TornWriteKeepsEveryWholeSampleBeforeTheTear) {
    const repairtest::Recording rec = Recording();
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string cut = repairtest::CutIndex(rec.original, dir + "/cut.mov");
    const int64_t tear = int64_t(double(repairtest::FileSize(cut)) * 0.62);
    const std::string torn = repairtest::Torn(cut, 0.62, 64 << 10, dir + "/torn.mov");
    ExpectEveryWholeSampleBefore(rec, torn, tear, dir);
}

struct TearCase {
    const char *name;
    int lastStream;  // the stream of the last whole sample: 0 pictures, 1 sound
    int nextStream;  // the stream of the sample the tear falls in
    int percentIn;   // how far into that sample the zeros begin
};

class TornNextToAWholeSample : public ::testing::TestWithParam<TearCase> {};

// A write torn at or shortly after a sample's end leaves that sample
// whole: the zeros begin after it, and the bytes between it and them are
// the start of a sample that was never finished.
TEST_P(TornNextToAWholeSample, KeepsTheLastWholeSample) {
    const TearCase c = GetParam();
    const repairtest::Recording rec = Recording("h264", 1);
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string cut = repairtest::CutIndex(rec.original, dir + "/cut.mov");
    const int64_t size = repairtest::FileSize(cut);
    // The last pair of neighbours of the streams asked for before 62% of
    // the file.
    const std::vector<Packet> original = repairtest::Packets(rec.original);
    int64_t tear = -1;
    for (size_t i = 0; i + 1 < original.size(); ++i) {
        const Packet &p = original[i], &next = original[i + 1];
        if (next.pos + next.size > size * 62 / 100) break;
        if (p.stream == c.lastStream && next.stream == c.nextStream && next.pos == p.pos + p.size)
            tear = next.pos + next.size * c.percentIn / 100;
    }
    ASSERT_GT(tear, size / 4) << "the fixture has such neighbours";
    const std::string torn = repairtest::Overwritten(cut, tear, size_t(size - tear), false, dir + "/torn.mov");
    ExpectEveryWholeSampleBefore(rec, torn, tear, dir);
}

INSTANTIATE_TEST_SUITE_P(Tears, TornNextToAWholeSample,
                         ::testing::Values(TearCase{"picture_then_tear", 0, 1, 0},
                                           TearCase{"sound_then_tear", 1, 0, 0},
                                           TearCase{"picture_then_torn_sound", 0, 1, 45},
                                           TearCase{"sound_then_torn_sound", 1, 1, 45},
                                           TearCase{"sound_then_torn_picture", 1, 0, 45}),
                         [](const auto &info) { return std::string(info.param.name); });

struct MiddleCase {
    const char *name;
    const char *codec;
    bool noise;
};

class DamagedInTheMiddle : public ::testing::TestWithParam<MiddleCase> {};

TEST_P(DamagedInTheMiddle, KeepsTheRestWithItsTimes) {
    const repairtest::Recording rec = Recording(GetParam().codec);
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string cut = repairtest::CutIndex(rec.original, dir + "/cut.mov");
    const int64_t at = repairtest::FileSize(cut) / 2, size = 32 << 10;
    const std::string damaged = repairtest::Overwritten(cut, at, size_t(size), GetParam().noise, dir + "/damaged.mov");
    const std::string fixed = dir + "/fixed.mov";
    const qtml::repair::RepairResult r = repairtest::Repair(damaged, rec.reference, fixed);
    ASSERT_TRUE(r.ok) << r.error;

    const std::vector<Packet> original = repairtest::Packets(rec.original);
    const std::vector<Packet> found = repairtest::Packets(fixed);
    ExpectOnlyTrueSamples(found, ByPosition(original));
    // Kept: every sample before the damage, and every one from the first
    // picture that begins after it (the scan starts again on a picture).
    int64_t resume = -1;
    for (const Packet &p : original)
        if (p.stream == 0 && p.pos >= at + size && (resume < 0 || p.pos < resume)) resume = p.pos;
    std::set<int64_t> foundAt;
    for (const Packet &p : found) foundAt.insert(p.pos);
    for (const Packet &p : original) {
        const bool outside = p.pos + p.size <= at || p.pos >= resume;
        EXPECT_EQ(foundAt.count(p.pos) == 1, outside) << repairtest::Placement(p);
    }
    ASSERT_EQ(r.report.skipped.size(), 1u);
    EXPECT_LE(r.report.skipped[0].begin, at);
    EXPECT_EQ(r.report.skipped[0].end, resume);
    RecordProperty("samples_kept_percent", std::to_string(100.0 * double(found.size()) / double(original.size())));

    // From the first key picture after the damage on, the pictures are the
    // original's.
    int64_t keyAfter = -1;
    std::string keyTime;
    for (const Packet &p : original)
        if (p.stream == 0 && p.key && p.pos >= resume && (keyAfter < 0 || p.pos < keyAfter)) keyAfter = p.pos, keyTime = p.pts;
    ASSERT_GE(keyAfter, 0) << "the fixture has a key picture after the damage";
    const std::map<std::string, std::string> want = PicturesByTime(rec.original), got = PicturesByTime(fixed);
    size_t compared = 0;
    for (const auto &[time, hash] : want) {
        if (std::stoll(time) < std::stoll(keyTime) / 512) continue;  // framemd5 counts 1/25 s, the file 1/12800
        ASSERT_EQ(got.count(time), 1u) << "picture at " << time;
        EXPECT_EQ(got.at(time), hash) << "picture at " << time;
        ++compared;
    }
    EXPECT_GE(compared, 25u) << "a second of pictures or more after the key picture";
}

INSTANTIATE_TEST_SUITE_P(Stretches, DamagedInTheMiddle,
                         ::testing::Values(MiddleCase{"h264_zeros", "h264", false},
                                           MiddleCase{"h264_noise", "h264", true},
                                           MiddleCase{"hevc_zeros", "hevc", false},
                                           MiddleCase{"hevc_noise", "hevc", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
