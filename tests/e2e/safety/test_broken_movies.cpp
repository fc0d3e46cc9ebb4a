// Movies cut short at many points and movies with bytes flipped (fixed
// seed), through `mediahost probe` and `mediahost convert` with the input
// format "qt". The copies are many and varied: each must end within seconds
// with a result or a clear refusal, never a crash, a hang or a sanitizer
// report.
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>

namespace {

using testsupport::MakeFixture;

// Where the movie's index (the 'moov' atom) starts and ends, or the whole
// file when there is none: the flips aim at it half of the time, because a
// flip in the media data mostly tests the decoders, not the reading.
std::pair<size_t, size_t> IndexRegion(const std::vector<uint8_t> &file) {
    for (size_t at = 4; at + 4 <= file.size(); ++at) {
        if (memcmp(&file[at], "moov", 4) != 0) continue;
        const size_t start = at - 4;
        const size_t size = size_t(file[start]) << 24 | size_t(file[start + 1]) << 16 |
                            size_t(file[start + 2]) << 8 | file[start + 3];
        if (size >= 8 && start + size <= file.size()) return {start, start + size};
    }
    return {0, file.size()};
}

// Cut points: inside the first atom headers, then spread over the file.
std::vector<size_t> CutPoints(size_t size) {
    std::vector<size_t> cuts = {1, 4, 8, 12, 16, 40, 100};
    for (int percent : {10, 25, 40, 50, 60, 75, 90, 98}) cuts.push_back(size * size_t(percent) / 100);
    cuts.push_back(size - 1);
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [size](size_t c) { return c >= size; }),
               cuts.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// `variant` copies of the file with 1 to 16 bytes changed each.
std::vector<uint8_t> Flipped(const std::vector<uint8_t> &file, std::mt19937 &random,
                             bool inIndex) {
    std::vector<uint8_t> copy = file;
    const auto region = inIndex ? IndexRegion(file) : std::make_pair(size_t(0), file.size());
    std::uniform_int_distribution<size_t> where(region.first, region.second - 1);
    std::uniform_int_distribution<int> count(1, 16), mask(1, 255);
    for (int n = count(random); n > 0; --n) copy[where(random)] ^= uint8_t(mask(random));
    return copy;
}

struct Fixture {
    const char *name;
    const char *ffmpegArgs;
};

// Cases print by name in test listings.
void PrintTo(const Fixture &c, std::ostream *os) { *os << c.name; }

const char kPictures[] = "-f lavfi -i testsrc=size=32x24:rate=10 ";
const char kSound[] = "-f lavfi -i sine=frequency=440:sample_rate=8000 ";

const Fixture kFixtures[] = {
    {"z_h264_aac.mov", "-c:v libx264 -preset ultrafast -c:a aac -b:a 16k"},
    {"z_h264_aac_faststart.mp4", "-c:v libx264 -preset ultrafast -c:a aac -b:a 16k "
                                 "-movflags +faststart"},
    {"z_mpeg4_twos.mov", "-c:v mpeg4 -c:a pcm_s16be"},
    {"z_mjpeg_sowt.mov", "-c:v mjpeg -q:v 20 -c:a pcm_s16le"},
    {"z_ima4_sound.mov", "-vn -c:a adpcm_ima_qt"},
    {"z_pcm.wav", "-vn -c:a pcm_s16le"},
};

class BrokenMovie : public ::testing::TestWithParam<Fixture> {
protected:
    std::vector<uint8_t> Original() {
        const Fixture &f = GetParam();
        const std::string path = MakeFixture(
            f.name, std::string(kPictures) + kSound + "-t 0.5 " + f.ffmpegArgs);
        return testsupport::ReadFile(path);
    }

    void Check(const std::vector<uint8_t> &bytes, const std::string &label) {
        const std::string input = scratch_ + "/input" + strrchr(GetParam().name, '.');
        movies::WriteBytes(input, bytes);
        tally_.Add(hostile::ProbeAndConvert(input, label, scratch_));
    }

    void TearDown() override {
        printf("[ figures  ] %s: %d cases, %d of %d runs with a result, slowest run %.2f s\n",
               GetParam().name, tally_.Cases(), tally_.Results(), tally_.Runs(),
               tally_.SlowestSeconds());
        EXPECT_TRUE(tally_.Faults().empty()) << tally_.Report();
    }

    std::string scratch_ = scratch::FolderOfThisTest("hostile_");
    hostile::Tally tally_;
};

TEST_P(BrokenMovie, CutShortAtManyPoints) {
    const std::vector<uint8_t> file = Original();
    ASSERT_GT(file.size(), 200u);
    for (size_t cut : CutPoints(file.size()))
        Check({file.begin(), file.begin() + long(cut)}, "cut at " + std::to_string(cut));
}

TEST_P(BrokenMovie, BytesFlipped) {
    const std::vector<uint8_t> file = Original();
    ASSERT_GT(file.size(), 200u);
    std::mt19937 random(20261222u + unsigned(file.size()));
    for (int variant = 0; variant < 16; ++variant) {
        const bool inIndex = variant % 2 == 0;
        Check(Flipped(file, random, inIndex),
              "flip variant " + std::to_string(variant) + (inIndex ? " (index)" : " (anywhere)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenMovie, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                             std::string name = info.param.name + 2;  // without "z_"
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
