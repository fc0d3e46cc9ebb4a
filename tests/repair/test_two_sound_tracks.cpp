// Two AAC tracks: of different configurations, each frame's bytes say whose
// it is; of the same configuration they cannot, and the reference's order
// of them is followed, or the two are not repaired (never mixed).
#include "repair_fixtures.h"

#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const char *kVideo = "-f lavfi -i testsrc2=size=160x120:rate=25 ";
const char *kReferenceVideo = "-f lavfi -i mandelbrot=size=160x120:rate=25 ";

struct TwoCase {
    const char *name;
    const char *sound;           // the recording's two sound inputs
    const char *referenceSound;  // the reference's
    const char *codec;
    bool repaired;               // both sound tracks are rebuilt
};

const TwoCase kCases[] = {
    {"mono_48k_and_stereo_44k",
     "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=44100",
     "-f lavfi -i anoisesrc=seed=1:sample_rate=48000:amplitude=0.2 -f lavfi -i anoisesrc=seed=2:sample_rate=44100:amplitude=0.2",
     "-c:a aac -ac:a:0 1 -ac:a:1 2", true},
    {"two_alike_in_order",
     "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000",
     "-f lavfi -i anoisesrc=sample_rate=48000:amplitude=0.2 -f lavfi -i anoisesrc=sample_rate=48000:amplitude=0.2:seed=9",
     "-c:a aac -ac 2", true},
    // The reference's second track starts half a second late: in its first
    // half second only the first track's frames lie between the pictures,
    // so it keeps no order of the two that the broken file's could follow.
    {"two_alike_out_of_order",
     "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000",
     "-f lavfi -i anoisesrc=seed=1:sample_rate=48000:amplitude=0.2 -itsoffset 0.5 -f lavfi -i "
     "anoisesrc=sample_rate=48000:amplitude=0.2:seed=9",
     "-c:a aac -ac 2", false},
};

class TwoSoundTracks : public ::testing::TestWithParam<TwoCase> {};

TEST_P(TwoSoundTracks, NeverMixed) {
    const TwoCase &c = GetParam();
    const std::string settings = std::string("-map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p ") + c.codec;
    const repairtest::Recording rec = repairtest::MakeRecording(
        c.name, std::string(kVideo) + c.sound + " -t 2", std::string(kReferenceVideo) + c.referenceSound + " -t 2",
        settings);
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const qtml::repair::RepairResult r = repairtest::Repair(broken, rec.reference, dir + "/fixed.mov");
    ASSERT_TRUE(r.ok) << r.error;

    std::map<int64_t, repairtest::Packet> original;
    for (const repairtest::Packet &p : repairtest::Packets(rec.original)) original[p.pos] = p;
    const std::vector<repairtest::Packet> found = repairtest::Packets(dir + "/fixed.mov");
    size_t sound = 0;
    for (const repairtest::Packet &p : found) {
        SCOPED_TRACE(repairtest::Placement(p));
        const auto it = original.find(p.pos);
        ASSERT_NE(it, original.end());
        EXPECT_EQ(p.stream, it->second.stream) << "each sample in the track it came from";
        EXPECT_EQ(p.size, it->second.size);
        EXPECT_EQ(p.pts, it->second.pts);
        sound += p.stream != 0;
    }
    if (c.repaired) {
        EXPECT_EQ(found.size(), original.size()) << "every sample of the three tracks";
    } else {
        EXPECT_EQ(r.report.tracks.size(), 1u) << "only the pictures are rebuilt";
        EXPECT_EQ(sound, 0u);
        bool said = false;
        for (const std::string &n : r.report.notes) said = said || n.find("cannot be told apart") != std::string::npos;
        EXPECT_TRUE(said);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoSoundTracks, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
