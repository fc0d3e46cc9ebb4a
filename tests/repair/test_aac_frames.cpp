// Where AAC frames end, told by the decoder: checked on whole frames, and
// refused where what it tells is not their lengths.
#include "platform/qtml/repair/formats/aac_frames.h"
#include "platform/qtml/repair/setup/reference_movie.h"

#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using qtml::repair::AacFrames;

// The decoder's configuration and the frames it applies to, kept together because a decoder is
// opened from the one and then asked about the other.
struct Sound {
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> frames;
};

// The first frames of a movie's AAC track (`channels` channels).
Sound FramesOf(int channels) {
    // One second at 48000 Hz is about 47 frames of 1024 samples, well over the 12 taken below.
    const std::string path = testsupport::MakeFixture(
        "repair_aac_" + std::to_string(channels) + ".mov",
        "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac -ac " + std::to_string(channels));
    Sound s;
    const int fd = open(path.c_str(), O_RDONLY);
    qtml::repair::ReferenceMovie movie;
    std::string why;
    EXPECT_TRUE(qtml::repair::ReadReferenceMovie(fd, &movie, &why)) << why;
    for (const qtml::repair::ReferenceTrack &t : movie.tracks) {
        if (t.coding != qtml::repair::TrackCoding::Aac) continue;
        s.config = t.audioSpecificConfig;
        for (size_t i = 0; i < 12 && i < t.samples.size(); ++i) {
            // Each frame is read from the sample's own place in the file, so its size here is the
            // length the movie's index gives. The tests take these sizes as the truth to hold the
            // decoder's answers against.
            std::vector<uint8_t> f(t.samples[i].size);
            EXPECT_EQ(pread(fd, f.data(), f.size(), t.samples[i].pos), ssize_t(f.size()));
            s.frames.push_back(f);
        }
    }
    close(fd);
    // The tests pick frames by number, up to frame 6, without looking at the count themselves.
    EXPECT_EQ(s.frames.size(), 12u);
    return s;
}

// Puts the frames back to back with nothing between them, so that only the decoder can tell where
// one ends.
std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>> &frames) {
    std::vector<uint8_t> j;
    for (const auto &f : frames) j.insert(j.end(), f.begin(), f.end());
    return j;
}

// Gives null when the decoder does not open, with the reason in the failure message; callers
// assert on the pointer before they use it.
std::unique_ptr<AacFrames> Open(const Sound &s) {
    std::string why;
    std::unique_ptr<AacFrames> f = AacFrames::Open(s.config, &why);
    EXPECT_TRUE(f) << why;
    return f;
}

TEST(AacFrames, StartUpCheckHoldsForWholeFramesOnly) {
    const Sound s = FramesOf(1);
    std::unique_ptr<AacFrames> aac = Open(s);
    ASSERT_TRUE(aac);
    std::string why;
    EXPECT_TRUE(aac->CheckLengths(s.frames, &why)) << why;

    // Frames as another muxer might store them, each padded by a byte: the
    // decoder's lengths are then not the samples' and the check refuses.
    std::vector<std::vector<uint8_t>> padded = s.frames;
    for (auto &f : padded) f.push_back(0x5A);
    EXPECT_FALSE(aac->CheckLengths(padded, &why));
    EXPECT_NE(why.find("does not tell where the frames"), std::string::npos) << why;
}

TEST(AacFrames, LengthsOfARunOfFrames) {
    const Sound s = FramesOf(2);
    std::unique_ptr<AacFrames> aac = Open(s);
    ASSERT_TRUE(aac);
    const std::vector<uint8_t> run = Joined(s.frames);
    std::vector<uint32_t> lengths, want;
    for (const auto &f : s.frames) want.push_back(uint32_t(f.size()));
    // Tile has to account for the whole run: one length per frame, in order, adding up to the
    // run's size. One byte missing at either end makes it refuse the run instead of giving the
    // frames that do fit.
    ASSERT_TRUE(aac->Tile(run.data(), run.size(), &lengths));
    EXPECT_EQ(lengths, want);
    EXPECT_FALSE(aac->Tile(run.data(), run.size() - 1, &lengths)) << "a run whose last frame is cut short";
    EXPECT_FALSE(aac->Tile(run.data() + 1, run.size() - 1, &lengths)) << "a run that does not begin at a frame";
}

struct FollowerCase {
    const char *name;
    std::vector<uint8_t> after;  // what follows the frame
};

// A single frame with bytes behind it that are not the next frame. The answer must be the frame's
// own length, not the length of the buffer.
class FrameFollowedBy : public ::testing::TestWithParam<FollowerCase> {};

TEST_P(FrameFollowedBy, ItsOwnLength) {
    const Sound s = FramesOf(1);
    std::unique_ptr<AacFrames> aac = Open(s);
    ASSERT_TRUE(aac);
    // Frame 3 is the first one this decoder sees, so its length must come out without the frames
    // before it having been decoded.
    std::vector<uint8_t> bytes = s.frames[3];
    bytes.insert(bytes.end(), GetParam().after.begin(), GetParam().after.end());
    EXPECT_EQ(aac->FrameAt(bytes.data(), bytes.size()), s.frames[3].size());
}

// The last case adds nothing, so the buffer ends with the frame's last byte and the decoder gets
// no look at what comes next.
INSTANTIATE_TEST_SUITE_P(
    Followers, FrameFollowedBy,
    ::testing::Values(FollowerCase{"a_picture", {0x00, 0x00, 0x0A, 0x3C, 0x65, 0x88, 0x84, 0x00, 0x2F, 0xFF, 0xF1}},
                      FollowerCase{"zeros", std::vector<uint8_t>(64, 0)},
                      FollowerCase{"the_end", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AacFrames, NextFrameGivesTheLength) {
    const Sound s = FramesOf(1);
    std::unique_ptr<AacFrames> aac = Open(s);
    ASSERT_TRUE(aac);
    // Three frames are handed over but only the first one's length is wanted; the two behind it
    // are there to confirm where it ends.
    const std::vector<uint8_t> run = Joined({s.frames[4], s.frames[5], s.frames[6]});
    EXPECT_EQ(aac->FrameAt(run.data(), run.size()), s.frames[4].size());
}

TEST(AacFrames, ChannelsTellTracksApart) {
    const Sound mono = FramesOf(1), stereo = FramesOf(2);
    std::unique_ptr<AacFrames> monoDecoder = Open(mono), stereoDecoder = Open(stereo);
    ASSERT_TRUE(monoDecoder && stereoDecoder);
    // 0 is the answer for bytes that do not decode as a frame of this configuration. Both
    // directions are tried, since a mono decoder refusing stereo frames says nothing of the
    // reverse.
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(monoDecoder->FrameAt(stereo.frames[i].data(), stereo.frames[i].size()), 0u) << "stereo frame " << i;
        EXPECT_EQ(stereoDecoder->FrameAt(mono.frames[i].data(), mono.frames[i].size()), 0u) << "mono frame " << i;
    }
}

}  // namespace
