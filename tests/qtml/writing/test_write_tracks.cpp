// Movies with a video track written through media edits beside a sound
// track, read back with ffprobe: the tracks interleave, a track that never
// gets a sample holds the other back only up to a bound, and video samples
// need a compressor's description.
#include "tests/common/running/test_support.h"
#include "tests/qtml/support/write_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 176, kHeight = 144;

class WriteTracks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = testsupport::MakeFixture(
            "w_qcif_30.yuv", "-f lavfi -i testsrc2=s=176x144:r=25 -frames:v 30 -pix_fmt yuv420p "
                             "-f rawvideo");
        source_ = testsupport::ReadFile(path);
    }
    static const uint8_t *Picture(int i) {
        return source_.data() + size_t(i) * kWidth * kHeight * 3 / 2;
    }

    wtest::QuickTimeStarted started_;
    static std::vector<uint8_t> source_;
};
std::vector<uint8_t> WriteTracks::source_;

TEST_F(WriteTracks, SoundAndVideoInterleaveInOneMovie) {
    // The module's order: both tracks made, then samples of both, then the ends.
    const std::string path = wtest::OutputPath("video_and_sound.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    ASSERT_EQ(video.Begin(movie.movie, kMPEG4VisualCodecType, kWidth, kHeight, 600, 24), noErr);
    wtest::SoundTrack sound;
    ASSERT_EQ(sound.Begin(movie.movie, kIMACompression, 2, 32000, 5120), noErr);
    std::vector<int16_t> silence(size_t(sound.framesPerBlock) * 2, 0);
    uint32_t soundFrames = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(video.Write(wtest::I420To2vuy(Picture(i), kWidth, kHeight).data()), noErr);
        while (soundFrames < uint32_t(i + 1) * 32000 / 25) {
            ASSERT_EQ(sound.Write(silence.data(), sound.framesPerBlock), noErr);
            soundFrames += sound.framesPerBlock;
        }
    }
    ASSERT_EQ(video.End(), noErr);
    ASSERT_EQ(sound.End(), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    EXPECT_EQ(ffref::StreamCount(path), 2);
    EXPECT_EQ(ffref::Probe(path, "v:0")["nb_frames"], "10");
    EXPECT_EQ(ffref::Probe(path, "a:0")["duration_ts"], std::to_string(soundFrames));
    EXPECT_EQ(ffref::Probe(path, "a:0")["codec_tag_string"], "ima4");
}

TEST_F(WriteTracks, ASoundTrackWithoutSamplesDoesNotHoldBackTheVideo) {
    const std::string path = wtest::OutputPath("video_silent_track.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, kWidth, kHeight, 600, 24), noErr);
    wtest::SoundTrack sound;
    ASSERT_EQ(sound.Begin(movie.movie, k16BitBigEndianFormat, 2, 44100, 4096), noErr);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(video.Write(wtest::I420To2vuy(Picture(i), kWidth, kHeight).data()), noErr);
    ASSERT_EQ(sound.End(), noErr);
    ASSERT_EQ(video.End(), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    EXPECT_EQ(ffref::Probe(path, "v:0")["nb_frames"], "5");
}

TEST_F(WriteTracks, VideoSamplesNeedACompressorsDescription) {
    const std::string path = wtest::OutputPath("video_refused.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    Track track = NewMovieTrack(movie.movie, FixRatio(kWidth, 1), FixRatio(kHeight, 1), 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    Handle data = NewHandleClear(100);
    Handle cleared = NewHandleClear(sizeof(ImageDescription));
    auto descH = reinterpret_cast<SampleDescriptionHandle>(cleared);
    // A description no compressor filled in, and none at all.
    EXPECT_EQ(AddMediaSample(media, data, 0, 100, 24, descH, 1, 0, nullptr), badImageDescription);
    EXPECT_NE(AddMediaSample(media, data, 0, 100, 24, nullptr, 1, 0, nullptr), noErr);
    // A described media takes one picture per sample.
    auto *desc = reinterpret_cast<ImageDescriptionPtr>(*cleared);
    desc->idSize = sizeof(ImageDescription);
    desc->cType = kJPEGCodecType;
    desc->width = kWidth;
    desc->height = kHeight;
    EXPECT_EQ(AddMediaSample(media, data, 0, 100, 24, descH, 2, 0, nullptr), paramErr);
    EXPECT_EQ(GetMediaDuration(media), 0);
    EXPECT_EQ(EndMediaEdits(media), noErr);
    EXPECT_EQ(wtest::FinishMovie(movie), noErr);
    DisposeHandle(data);
    DisposeHandle(cleared);
}

// A media that is being edited but never gets a sample holds the others'
// samples in memory only up to a bound; then the movie goes on without it.
TEST_F(WriteTracks, SamplesAreHeldBackOnlyUpToABound) {
    const int width = 1280, height = 720, frames = 30;  // ~83 MB of 24-bit pictures
    const std::string path = wtest::OutputPath("video_held_back.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    ASSERT_EQ(video.Begin(movie.movie, kRawCodecType, width, height, 600, 24), noErr);
    wtest::SoundTrack sound;
    ASSERT_EQ(sound.Begin(movie.movie, k16BitBigEndianFormat, 1, 8000, 640), noErr);
    const std::vector<uint8_t> picture(size_t(width) * height * 2, 128);
    for (int i = 0; i < frames; ++i) ASSERT_EQ(video.Write(picture.data()), noErr);
    // The sound came too late for the movie: refused, not lost silently.
    const std::vector<int16_t> pcm(sound.framesPerBlock, 0);
    EXPECT_NE(sound.Write(pcm.data(), sound.framesPerBlock), noErr);
    ASSERT_EQ(video.End(), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    EXPECT_EQ(ffref::StreamCount(path), 1);
    EXPECT_EQ(ffref::Probe(path, "v:0")["nb_frames"], std::to_string(frames));
    std::remove(path.c_str());  // too big to keep around
}

}  // namespace
