// Movies whose version 2 sound description claims a channel count no frame
// holds, through `mediahost probe` and `mediahost convert`: each row says
// how each run ends.
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

// A version 2 sound description holds its channel count in 32 bits: a count
// that no frame or packet size holds must not overflow the arithmetic of the
// sound's layout (the sanitizers catch it), whatever else becomes of it.
TEST(ClaimedSoundChannels, CountsNoFrameHoldsEndAsEachRowSays) {
    // Rates above 65535 Hz take the version 2 description.
    const struct {
        const char *name;
        const char *codec;
    } sounds[] = {{"z_v2_lpcm.mov", "pcm_s16be"}, {"z_v2_ima4.mov", "adpcm_ima_qt"}};
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    using hostile::Ending;
    // What the reader keeps is converted; the qt output then refuses the
    // sound's 96 kHz, which no 16.16 rate holds.
    const Ending rateRefused{1, "sample rate 96000 Hz cannot be written"};
    const Ending nothingRead{1, "nothing in the movie can be read"};
    const Ending notAMovie{1, "not a movie the qt reader reads"};
    const struct {
        const char *codec;
        uint32_t channels;
        Ending probe, convert;
    } claims[] = {
        // No count at all: read as one channel.
        {"pcm_s16be", 0u, {0, "96000 Hz, 1 channel"}, rateRefused},
        // Three channels' frames over two channels' bytes: a third of the time is there.
        {"pcm_s16be", 3u, {0, "96000 Hz, 3 channels", "the file is cut short"}, rateRefused},
        {"pcm_s16be", 0x10000u, nothingRead, nothingRead},
        {"pcm_s16be", 0x7FFFFFFFu, nothingRead, nothingRead},
        {"pcm_s16be", 0xFFFFFFFFu, notAMovie, notAMovie},
        {"adpcm_ima_qt", 0u, {0, "96000 Hz, 1 channel"}, rateRefused},
        {"adpcm_ima_qt", 3u, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0x10000u, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0x7FFFFFFFu, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0xFFFFFFFFu, notAMovie, notAMovie},
    };
    for (const auto &sound : sounds) {
        const std::vector<uint8_t> original = testsupport::ReadFile(MakeFixture(
            sound.name, std::string("-f lavfi -i sine=r=96000 -t 0.2 -c:a ") + sound.codec));
        const uint8_t stsd[] = {'s', 't', 's', 'd'};
        const auto at = std::search(original.begin(), original.end(), std::begin(stsd), std::end(stsd));
        ASSERT_NE(at, original.end()) << sound.name;
        // The entry follows the list's version and count; its version at 16,
        // its channel count at 48 (after the 64-bit rate).
        const size_t entry = size_t(at - original.begin()) + 12;
        ASSERT_LE(entry + 52, original.size());
        ASSERT_EQ(original[entry + 17], 2) << sound.name << ": not a version 2 description";
        for (const auto &c : claims) {
            if (strcmp(c.codec, sound.codec) != 0) continue;
            SCOPED_TRACE(std::string(sound.codec) + " claims " + std::to_string(c.channels) +
                         " channels");
            std::vector<uint8_t> file = original;
            const uint8_t count[4] = {uint8_t(c.channels >> 24), uint8_t(c.channels >> 16),
                                      uint8_t(c.channels >> 8), uint8_t(c.channels)};
            memcpy(&file[entry + 48], count, 4);
            const std::string path = scratch + "/channels.mov";
            movies::WriteBytes(path, file);
            hostile::ExpectEndings(path, scratch, {}, c.probe, c.convert);
        }
    }
}

}  // namespace
