// GetMediaSample and its 64-bit form GetMediaSample2: constant-size sound in
// consecutive frames up to the limits asked for, variable-size sound one
// packet per call, samples past 32-bit media times, and the failures.
#include "tests/qtml/support/drawing_checks.h"
#include "tests/common/fixtures/fast_clock_movies.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

using qtmlread::OpenMovie;

// The time starts at -1, so a fetch that never writes it cannot pass for one that found the sample
// at 0.
struct Fetched {
    OSErr err;
    int32_t size = 0, count = 0;
    TimeValue time = -1, perSample = 0;
};

// The sample's bytes go to the caller's handle and the rest comes back by value, the error
// included, so a failed fetch can be checked in one expression. With `maxSamples` at 0 the count
// is bounded by `maxSize` and the end of the media, as the PCM cases show.
Fetched Fetch(Media media, Handle h, int32_t maxSize, TimeValue at, int32_t maxSamples = 0) {
    Fetched f;
    f.err = GetMediaSample(media, h, maxSize, &f.size, at, &f.time, &f.perSample, nullptr, nullptr,
                           maxSamples, &f.count, nullptr);
    return f;
}

TEST(MediaSamples, PcmComesInConsecutiveFramesWithinTheLimits) {
    const std::string path = qtmlread::SoundOnlyMovie();  // 16-bit mono 'twos'
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(SoundMediaType));
    std::string reference;
    // The raw output keeps the byte order of 'twos', so fetched bytes can be compared without
    // swapping. The size check pins 22050 frames of 2 bytes.
    testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) + " -f s16be -", &reference);
    ASSERT_EQ(reference.size(), 22050u * 2);

    // 4096 bytes is the largest limit any case asks for, so no fetch needs a bigger block than the
    // locked one.
    Handle h = NewHandle(4096);
    HLock(h);
    const Ptr address = *h;
    struct Case {
        int32_t maxSize;
        TimeValue at;
        int32_t maxSamples;
        int32_t frames;
    };
    // A frame is 2 bytes: 1000 bytes hold 500 frames, and 1001 still hold 500 because a half frame
    // is not given. From 22000 just 50 frames remain, though 4096 bytes would hold 2048. In the
    // last case the sample limit of 10 stops the fetch first.
    for (const Case &c : {Case{1000, 0, 0, 500}, Case{1001, 777, 0, 500}, Case{4096, 22000, 0, 50},
                          Case{4096, 5, 10, 10}}) {
        SCOPED_TRACE(c.at);
        const Fetched f = Fetch(media, h, c.maxSize, c.at, c.maxSamples);
        ASSERT_EQ(f.err, noErr);
        EXPECT_EQ(f.time, c.at);
        EXPECT_EQ(f.perSample, 1);
        EXPECT_EQ(f.count, c.frames);
        // This must stop the test on a mismatch, because the comparison below reads `f.size` bytes
        // from both buffers.
        ASSERT_EQ(f.size, c.frames * 2);
        EXPECT_EQ(*h, address);  // a locked handle stays where it is
        // One time unit is one frame, so time 777 lies at byte 1554 of the reference.
        EXPECT_EQ(std::memcmp(*h, reference.data() + c.at * 2, size_t(f.size)), 0);
    }
    // One byte cannot hold a 2-byte frame. Valid times run from 0 to 22049, so 22050 is the first
    // one past the end.
    EXPECT_EQ(Fetch(media, h, 1, 0).err, maxSizeToGrowTooSmall);
    EXPECT_EQ(Fetch(media, h, 4096, 22050).err, invalidTime);
    EXPECT_EQ(Fetch(media, h, 4096, -1).err, invalidTime);
    DisposeHandle(h);
}

TEST(MediaSamples, VariableSizeSoundComesOnePacketPerCall) {
    const std::string path = qtmlread::H264AacMovie();
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(SoundMediaType));
    std::string packets;
    testsupport::Run("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " +
                         testsupport::ShellQuote(path), &packets);
    std::vector<int32_t> sizes;
    for (size_t at = 0, end; (end = packets.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = packets.substr(at, end - at);
        // The cast matters because `isdigit` is undefined for a negative `char`.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))  // not side data
            sizes.push_back(std::stoi(line));
    }

    // The handle starts empty, so each packet's bytes fit only if the fetch grows it, here up to
    // 100000 bytes.
    Handle h = NewHandle(0);
    std::vector<int32_t> fetched;
    TimeValue next = 0;
    while (next < GetMediaDuration(media)) {
        const Fetched f = Fetch(media, h, 100000, next);
        ASSERT_EQ(f.err, noErr);
        ASSERT_EQ(f.count, 1);
        EXPECT_EQ(f.time, next);
        fetched.push_back(f.size);
        // Each fetch asks for the time at which the previous sample ended. Landing exactly on the
        // media's duration afterwards shows that the samples leave no gap, and the list of sizes
        // shows that no packet was dropped or merged.
        next = f.time + f.perSample * f.count;
    }
    EXPECT_EQ(fetched, sizes);
    EXPECT_EQ(next, GetMediaDuration(media));
    DisposeHandle(h);
}

// A sound media whose times pass 2^31 units: the 64-bit calls reach every
// sample where ffprobe has it; the 32-bit ones still serve the times they hold.
TEST(MediaSamples, SixtyFourBitCallsReachSamplesPast32BitTimes) {
    const std::string path = fastclock::FastSoundClockMovie();
    const auto packets = ffref::ProbePackets(path, "a:0");
    // More than 30 packets keep the five indices picked below distinct and within range.
    ASSERT_GT(packets.size(), 30u);
    const ffref::ProbedPacket &last = packets.back();
    // Without a sample that starts past 2^31 - 1 the 64-bit calls would prove nothing here.
    ASSERT_GT(last.pts, int64_t(INT32_MAX));
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(SoundMediaType));
    EXPECT_EQ(GetMediaTimeScale(media), 48000 * fastclock::kUnitsPerFrame);
    EXPECT_EQ(GetMediaDecodeDuration(media), last.pts + last.duration);
    // The 32-bit duration stops at the largest value it can hold, while the 64-bit one above gives
    // the real end.
    EXPECT_EQ(GetMediaDuration(media), INT32_MAX);

    // The 64-bit call writes to a plain pointer, which it cannot grow, so the buffer has to be
    // large enough beforehand.
    std::vector<UInt8> buffer(1 << 16);
    for (size_t n : {size_t(0), size_t(1), packets.size() / 2, packets.size() - 2, packets.size() - 1}) {
        SCOPED_TRACE(n);
        const ffref::ProbedPacket &p = packets[n];
        TimeValue64 start = -1, duration = 0;
        // Sample numbers count from 1, so `packets[n]` is sample n + 1, and the number asked for
        // after the loop is the first that does not exist.
        SampleNumToMediaDecodeTime(media, SInt64(n + 1), &start, &duration);
        EXPECT_EQ(start, p.pts);
        EXPECT_EQ(duration, p.duration);
        // From inside the sample: the fetch starts where it does.
        TimeValue64 sampleTime = -1, perSample = 0;
        ByteCount size = 0;
        ItemCount count = 0;
        ASSERT_EQ(GetMediaSample2(media, buffer.data(), ByteCount(buffer.size()), &size,
                                  p.pts + p.duration / 2, &sampleTime, &perSample, nullptr, nullptr,
                                  nullptr, 0, &count, nullptr),
                  noErr);
        EXPECT_EQ(sampleTime, p.pts);
        // The product is compared because a packet's duration is spread over however many samples
        // the call counts in it.
        EXPECT_EQ(perSample * TimeValue64(count), p.duration);
        EXPECT_GT(size, 0u);
    }
    // Starting from 0 shows that the -1 expected below was written by the failing call, which
    // reports its error through `GetMoviesError`.
    TimeValue64 start = 0, duration = 0;
    SampleNumToMediaDecodeTime(media, SInt64(packets.size() + 1), &start, &duration);
    EXPECT_EQ(GetMoviesError(), paramErr);
    EXPECT_EQ(start, -1);
    UInt8 tiny[1];
    EXPECT_EQ(GetMediaSample2(media, tiny, 1, nullptr, last.pts, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0, nullptr, nullptr),
              maxSizeToGrowTooSmall);
    // A sample's end is exclusive: the time at which the last one ends belongs to no sample.
    EXPECT_EQ(GetMediaSample2(media, nullptr, 0, nullptr, last.pts + last.duration, nullptr,
                              nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
              invalidTime);
    // The 32-bit call below 2^31 finds the same sample as the 64-bit one.
    TimeValue time32 = -1, perSample32 = 0;
    // With no handle the call is asked for times alone. The cast keeps the value only while the
    // second packet starts below 2^31.
    ASSERT_EQ(GetMediaSample(media, nullptr, 0, nullptr, TimeValue(packets[1].pts), &time32,
                             &perSample32, nullptr, nullptr, 0, nullptr, nullptr),
              noErr);
    EXPECT_EQ(time32, packets[1].pts);
    EXPECT_EQ(perSample32, packets[1].duration);
}

TEST(MediaSamples, TimeCodeTrackHasItsOwnMediaType) {
    OpenMovie m(qtmlread::TimeCodeMovie());
    ASSERT_EQ(m.error(), noErr);
    Track track = GetMovieIndTrackType(m.movie(), 1, TimeCodeMediaType, movieTrackMediaType);
    ASSERT_NE(track, nullptr);
    Handle h = NewHandle(0);
    // This call returns no error itself, so `GetMoviesError` is checked before the handle, empty
    // until now, is read as a description.
    GetMediaSampleDescription(GetTrackMedia(track), 1, reinterpret_cast<SampleDescriptionHandle>(h));
    ASSERT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(OSType((*reinterpret_cast<SampleDescriptionHandle>(h))->dataFormat), TimeCodeMediaType);
    DisposeHandle(h);
}

TEST(MediaSamples, BadArgumentsAreReportedNotFollowed) {
    EXPECT_EQ(GetMediaSample(nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr, nullptr),
              invalidMedia);
    // These calls return 0 or null and leave the reason in `GetMoviesError`, which is read at once
    // because a later call can replace it.
    EXPECT_EQ(GetMovieTrackCount(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(GetTrackMedia(nullptr), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    // Both start at 5, so the -1 and 0 expected below must come from the call.
    TimeValue t = 5, d = 5;
    GetTrackNextInterestingTime(nullptr, nextTimeMediaSample, 0, 0x10000, &t, &d);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(d, 0);
}

TEST(MediaSamples, VideoWithoutADecoderFailsToDraw) {
    // The pictures are plain raw video, but the tag 'zzzz' names no known codec. The movie
    // therefore opens and gets its world without error, and the failure appears at the first draw.
    const std::string path = testsupport::MakeFixture(
        "r_no_decoder.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -c:v rawvideo "
                            "-pix_fmt yuv420p -tag:v zzzz -strict -2");
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    qtmlread::MovieWorld world(m.movie());
    ASSERT_EQ(world.error(), noErr);
    world.DrawI420(0);
    EXPECT_EQ(world.error(), noCodecErr);
    EXPECT_EQ(world.pixels()[1], 16);  // still the erased picture
}

}  // namespace
