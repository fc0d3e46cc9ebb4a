// Packets' sound timed as ffmpeg times it on a coarse media clock. The rows
// hold packet times and lengths of real files and the sample times ffmpeg's
// command line gave their sound (-debug_ts), or, for the rules it has no
// file for here, what those rules give.
#include "reader/packet_sound_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using qtreader::PacketSoundClock;

struct Packet {
    int64_t time;     // media units
    int64_t frames;   // the sound its decoding gave
    int64_t skipped;  // frames its decoder left out before that
};

struct ClockCase {
    const char *name;
    int32_t timeScale;
    uint32_t rate;
    std::vector<Packet> packets;
    std::vector<int64_t> starts;  // frames
    friend void PrintTo(const ClockCase &c, std::ostream *os) { *os << c.name; }
};

class PacketClock : public testing::TestWithParam<ClockCase> {};

TEST_P(PacketClock, StartsEachPacketWhereFfmpegDoes) {
    const ClockCase &c = GetParam();
    PacketSoundClock clock(c.timeScale, c.rate);
    std::vector<int64_t> starts;
    for (const Packet &p : c.packets) starts.push_back(clock.PacketStart(p.time, p.frames, p.skipped));
    EXPECT_EQ(starts, c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketClock,
    testing::Values(
        // libvorbis in Matroska at 48 kHz: 1024 frames (21.33 ms) a packet.
        // The sound follows on while that stays within the packet's
        // millisecond (15, 36, 79 ms); a packet 22 ms after the last, longer
        // than its own 21, starts on its own time (58, 122 ms); at 100 ms the
        // count (4832) has run past the millisecond and is held at its last
        // frame (4824).
        ClockCase{"VorbisInMatroska", 1000, 48000,
                  {{3, 576, 0}, {15, 1024, 0}, {36, 1024, 0}, {58, 1024, 0}, {79, 1024, 0},
                   {100, 1024, 0}, {122, 1024, 0}},
                  {144, 720, 1744, 2784, 3808, 4824, 5856}},
        // libopus in WebM: the first packet 7 ms before the stream's zero
        // (here its media time 0), 312 frames of priming left out of it,
        // which move its time on by 6.5 ms, rounded to 7; the next packet
        // comes 21 ms later, more than its 20, and starts on its own time.
        ClockCase{"OpusInWebmWithItsPriming", 1000, 48000,
                  {{0, 648, 312}, {21, 960, 0}, {41, 960, 0}, {61, 960, 0}},
                  {336, 1008, 1968, 2928}},
        // A clock that counts the frames themselves: every packet at its
        // own time, gaps and all.
        ClockCase{"ClockOfTheFrames", 48000, 48000,
                  {{0, 1024, 0}, {1024, 1024, 0}, {3000, 1024, 0}, {2900, 1024, 0}},
                  {0, 1024, 3000, 2900}},
        // A packet that comes back in time (no gap to start the count
        // again) lies further from where the sound ends than its
        // millisecond and the same on either side: it starts on its own.
        ClockCase{"TooFarFromTheCount", 1000, 48000, {{0, 960, 0}, {10, 960, 0}}, {0, 480}}),
    [](const testing::TestParamInfo<ClockCase> &info) { return std::string(info.param.name); });

// More sound of the same packet follows on; a restart forgets the count, so
// that the next packet starts on its own time.
TEST(PacketClockRun, FollowsOnAndStartsAgain) {
    PacketSoundClock clock(1000, 48000);
    EXPECT_TRUE(clock.Coarse());
    EXPECT_EQ(clock.PacketStart(15, 512), 720);
    EXPECT_EQ(clock.FollowOn(512), 1232);
    EXPECT_EQ(clock.PacketStart(36, 1024), 1744);
    clock.Restart();
    EXPECT_EQ(clock.PacketStart(37, 1024), 1776);
    EXPECT_FALSE(PacketSoundClock(48000, 48000).Coarse());
    EXPECT_FALSE(PacketSoundClock(90000, 48000).Coarse());
}

}  // namespace
