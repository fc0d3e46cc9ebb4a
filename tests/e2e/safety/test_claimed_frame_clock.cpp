// A movie whose stream header claims years between its frames, converted by
// mediahost: its pictures come out each once.
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

// An AVI whose stream header claims years between its frames (a damaged
// scale): its pictures come out each once, never repeated without bound
// to fill the frames of those years.
TEST(ClaimedFrameClock, YearsBetweenFramesGiveBoundedOutput) {
    std::vector<uint8_t> file = testsupport::ReadFile(
        MakeFixture("z_clock_25.avi", "-f lavfi -i testsrc=size=32x24:rate=25 -t 2 -c:v mpeg4"));
    const uint8_t header[] = {'s', 't', 'r', 'h'};
    const auto at = std::search(file.begin(), file.end(), std::begin(header), std::end(header));
    ASSERT_NE(at, file.end());
    // The scale follows type, handler, flags, priority, language and the
    // initial frames; frames last scale / rate seconds (here 25 per second).
    const size_t scaleAt = size_t(at - file.begin()) + 8 + 20;
    ASSERT_LE(scaleAt + 4, file.size());
    const uint8_t years[4] = {0x01, 0x00, 0x00, 0xFF};  // 0xFF000001, little-endian
    memcpy(&file[scaleAt], years, 4);
    const std::string path = scratch::FolderOfThisTest("hostile_") + "/clock.avi";
    movies::WriteBytes(path, file);

    const size_t picture = 32 * 24 * 3 / 2 + 6;  // a frame line and its planes
    const size_t pictures = 50, limit = 200 * picture;
    std::string bytes;
    ASSERT_EQ(testsupport::Run(testsupport::BinPath("mediahost") +
                                   " convert --no-audio --quiet " + testsupport::ShellQuote(path) +
                                   " -f y4m - 2>/dev/null | head -c " + std::to_string(limit) +
                                   " | wc -c",
                               &bytes),
              0);
    const size_t written = std::stoul(bytes);
    EXPECT_GT(written, picture);
    EXPECT_LE(written, pictures * picture + 200) << "pictures repeated for the claimed years";
}

}  // namespace
