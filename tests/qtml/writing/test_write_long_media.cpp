// Media whose times pass 2^31 units (a fine time scale stands in for hours
// of sound): written through the 64-bit sample call, read back with ffprobe
// and with the layer's own reading side. The 32-bit calls keep working up to
// where their times end, and say so past it.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 60;

// A plain mid-grey '2vuy' picture.
std::vector<uint8_t> GreyPicture() {
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < picture.size(); i += 2) {
        picture[i] = 0x80;
        picture[i + 1] = 0x70;
    }
    return picture;
}

struct LongCase {
    const char *name;
    TimeScale scale;
    TimeValue frameDuration;
    bool inserted;  // put into the track (edits reach 2 x INT32_MAX at most)
};

// 60 frames of 4e7 units pass 2^31; of 8e7, 2^32 (the header's duration
// needs its 64-bit form then). The second media is not put into its track:
// its length is past what 32-bit edits can show, and such a media is
// written whole.
const LongCase kLongCases[] = {
    {"past2pow31", 1000000000, 40000000, true},
    {"past2pow32", 2000000000, 80000000, false},
};

class WriteLongMedia : public ::testing::TestWithParam<LongCase> {
protected:
    wtest::QuickTimeStarted started_;
};

TEST_P(WriteLongMedia, TimesStayExactPast32Bits) {
    const LongCase &c = GetParam();
    const int64_t length = int64_t(c.frameDuration) * kFrames;
    const std::string path = wtest::OutputPath(std::string("long_") + c.name + ".mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    video.sixtyFourBit = true;
    ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, kWidth, kHeight, c.scale,
                          c.frameDuration),
              noErr);
    const std::vector<uint8_t> picture = GreyPicture();
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(video.Write(picture.data()), noErr) << i;
    ASSERT_EQ(video.decodeTimes.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(video.decodeTimes[size_t(i)], int64_t(i) * c.frameDuration) << i;
    EXPECT_EQ(GetMediaDecodeDuration(video.media), length);
    // The 32-bit query gives the longest time it holds.
    EXPECT_EQ(GetMediaDuration(video.media), INT32_MAX);
    if (c.inserted) {
        ASSERT_EQ(video.End(), noErr);
        // Both pieces, in movie time (600 a second).
        EXPECT_EQ(GetTrackDuration(video.track()), length * 600 / c.scale);
    } else {
        SCCompressSequenceEnd(video.compressor);
        ASSERT_EQ(EndMediaEdits(video.media), noErr);
    }
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);

    auto stream = ffref::Probe(path, "v:0");
    EXPECT_EQ(stream["time_base"], "1/" + std::to_string(c.scale));
    EXPECT_EQ(stream["duration_ts"], std::to_string(length));
    EXPECT_EQ(stream["duration"], "2.400000");
    EXPECT_EQ(ffref::Probe(path, "format")["duration"], "2.400000");
    const auto packets = ffref::ProbePackets(path, "v:0");
    ASSERT_EQ(packets.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(packets[size_t(i)].pts, int64_t(i) * c.frameDuration) << i;
        EXPECT_EQ(packets[size_t(i)].duration, c.frameDuration) << i;
    }

    // The layer's own reading side finds every sample where it was put.
    qtmlread::OpenMovie back(path);
    ASSERT_EQ(back.error(), noErr);
    Media media = GetTrackMedia(back.TrackOfType(VideoMediaType));
    EXPECT_EQ(GetMediaTimeScale(media), c.scale);
    EXPECT_EQ(GetMediaDecodeDuration(media), length);
    EXPECT_EQ(GetMediaSampleCount(media), kFrames);
    for (int n : {1, 54, kFrames}) {
        TimeValue64 start = -1, duration = 0;
        SampleNumToMediaDecodeTime(media, n, &start, &duration);
        EXPECT_EQ(start, int64_t(n - 1) * c.frameDuration) << n;
        EXPECT_EQ(duration, c.frameDuration) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Media, WriteLongMedia, ::testing::ValuesIn(kLongCases),
                         [](const ::testing::TestParamInfo<LongCase> &info) {
                             return std::string(info.param.name);
                         });

// Sound on a clock of 2e9 units a second (250000 a sample at 8000 Hz) passes
// 2^31 units after 1.07 s: two seconds of it keep every sample, in blocks
// whose times the 64-bit call gives.
TEST(WriteLongMediaCalls, SoundOnAFineClockKeepsEverySample) {
    wtest::QuickTimeStarted started;
    const std::string path = wtest::OutputPath("long_sound.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    constexpr TimeScale kScale = 2000000000;
    constexpr TimeValue64 kPerSample = kScale / 8000;
    constexpr ItemCount kBlock = 2000, kBlocks = 8;  // 16000 samples, 2 s
    Track track = NewMovieTrack(movie.movie, 0, 0, 0x100);
    Media media = NewTrackMedia(track, SoundMediaType, kScale, nullptr, 0);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    Handle desc = wtest::NewMonoPcmDescription(8000);
    const std::vector<UInt8> block(kBlock * 2, 0x10);
    for (ItemCount i = 0; i < kBlocks; ++i) {
        TimeValue64 at = -1;
        ASSERT_EQ(AddMediaSample2(media, block.data(), ByteCount(block.size()), kPerSample, 0,
                                  reinterpret_cast<SampleDescriptionHandle>(desc), kBlock, 0, &at),
                  noErr)
            << i;
        EXPECT_EQ(at, TimeValue64(i * kBlock) * kPerSample) << i;
    }
    DisposeHandle(desc);
    EXPECT_EQ(GetMediaDecodeDuration(media), TimeValue64(kBlocks * kBlock) * kPerSample);
    ASSERT_EQ(EndMediaEdits(media), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    // The file keeps sound in a time scale of its sample rate.
    auto stream = ffref::Probe(path, "a:0");
    EXPECT_EQ(stream["time_base"], "1/8000");
    EXPECT_EQ(stream["duration_ts"], std::to_string(kBlocks * kBlock));
    EXPECT_EQ(ffref::DecodeAudio(path).size(), size_t(kBlocks * kBlock) * 2);
}

// The 32-bit calls: AddMediaSample stops where the media's end would pass
// INT32_MAX and leaves the media as it was; InsertMediaIntoTrack takes the
// media in consecutive pieces placed where the track ends, and a movie whose
// track shows only part of its media is refused.
TEST(WriteLongMediaCalls, ThirtyTwoBitCallsStopWhereTheirTimesEnd) {
    wtest::QuickTimeStarted started;
    const std::string path = wtest::OutputPath("long_32bit.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, kWidth, kHeight, 1000000000, 40000000),
              noErr);
    const std::vector<uint8_t> picture = GreyPicture();
    const int fitting = int(INT32_MAX / 40000000);  // 53
    for (int i = 0; i < fitting; ++i) ASSERT_EQ(video.Write(picture.data()), noErr) << i;
    EXPECT_EQ(video.Write(picture.data()), kQTTimeValueTooBigErr);
    EXPECT_EQ(GetMoviesError(), kQTTimeValueTooBigErr);
    EXPECT_EQ(GetMediaDecodeDuration(video.media), int64_t(fitting) * 40000000);
    // The 64-bit call goes on from there.
    video.sixtyFourBit = true;
    ASSERT_EQ(video.Write(picture.data()), noErr);
    ASSERT_EQ(video.decodeTimes.size(), 1u);
    EXPECT_EQ(video.decodeTimes[0], int64_t(fitting) * 40000000);
    // Not in display order: media made here have none.
    const UInt8 byte = 0;
    EXPECT_EQ(AddMediaSample2(video.media, &byte, 1, 40000000, 1000, nullptr, 1, 0, nullptr),
              kQTMediaDoesNotSupportDisplayOffsetsErr);
    SCCompressSequenceEnd(video.compressor);
    ASSERT_EQ(EndMediaEdits(video.media), noErr);

    const int64_t length = int64_t(fitting + 1) * 40000000;
    Track track = video.track();
    EXPECT_EQ(GetMovieTimeScale(movie.movie), 600);
    // The first piece: as much as a 32-bit duration holds.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, INT32_MAX, 0x10000), noErr);
    // More than the media holds; pieces that are not where the track ends,
    // or not where the media inserted so far ends.
    EXPECT_EQ(InsertMediaIntoTrack(track, GetTrackDuration(track), INT32_MAX,
                                   TimeValue(length - INT32_MAX) + 1, 0x10000),
              invalidDuration);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, INT32_MAX, TimeValue(length - INT32_MAX), 0x10000),
              featureUnsupported);
    EXPECT_EQ(InsertMediaIntoTrack(track, GetTrackDuration(track), 0, 100, 0x10000),
              featureUnsupported);
    // Only part of the media is shown so far.
    int16_t resId = 0;
    EXPECT_EQ(AddMovieResource(movie.movie, movie.refNum, &resId, nullptr), featureUnsupported);
    EXPECT_EQ(InsertMediaIntoTrack(track, GetTrackDuration(track), INT32_MAX,
                                   TimeValue(length - INT32_MAX), 0x10000),
              noErr);
    EXPECT_EQ(GetTrackDuration(track), length * 600 / 1000000000);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    EXPECT_EQ(ffref::Probe(path, "v:0")["duration_ts"], std::to_string(length));
}

}  // namespace
