// Long files are read without holding them: a Matroska (an MPEG-TS, a
// fragmented MP4) file of a few thousand packets gives every sample's bytes as the file holds them, in
// order and out of order, and draws every picture as ffmpeg decodes it,
// while the stand-in holds only a few packets' bytes at any time.
#include "tests/qtml/support/drawing_checks.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include "platform/qtml/qtml_testing.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr int kWidth = 64, kHeight = 48;

// 48 s: 1200 pictures and 2250 AAC packets.
const char *kLongArgs =
    "-f lavfi -i testsrc2=size=64x48:rate=25:duration=48 "
    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=48 "
    "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 32k";

std::string LongMatroska() { return testsupport::MakeFixture("r_long_h264_aac.mkv", kLongArgs); }
// MPEG-TS has no index: its demuxer seeks by searching the file.
std::string LongTransportStream() { return testsupport::MakeFixture("r_long_h264_aac.ts", kLongArgs); }
// Fragmented MP4: every sample in fragments after an empty movie header, or
// the first second's in the movie header and the rest in fragments, whose
// index entries libavformat adds as it reads them.
std::string LongFragmented() {
    return testsupport::MakeFixture("r_long_h264_aac_frag.mp4",
                                    std::string(kLongArgs) + " -movflags frag_keyframe+empty_moov");
}
std::string LongPartlyFragmented() {
    return testsupport::MakeFixture("r_long_h264_aac_partfrag.mp4", std::string(kLongArgs) + " -movflags frag_keyframe");
}

std::string Md5(const uint8_t *data, size_t size) {
    uint8_t digest[16];
    av_md5_sum(digest, data, size);
    static const char *hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// The MD5 of every packet of each stream, in file order, as ffprobe reads
// them (key=value lines: a packet's side data may come between its fields).
std::map<int, std::vector<std::string>> ProbePacketHashes(const std::string &path) {
    std::string out;
    EXPECT_EQ(testsupport::Run("ffprobe -v error -show_data_hash md5 -show_entries "
                               "packet=stream_index,size,data_hash -of default=nw=1 " +
                                   testsupport::ShellQuote(path),
                               &out),
              0);
    std::map<int, std::vector<std::string>> hashes;
    std::istringstream lines(out);
    std::string line;
    int stream = -1, size = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("stream_index=", 0) == 0) stream = std::atoi(line.c_str() + 13);
        if (line.rfind("size=", 0) == 0) size = std::atoi(line.c_str() + 5);
        if (line.rfind("data_hash=MD5:", 0) == 0 && size > 0) hashes[stream].push_back(line.substr(14));
    }
    return hashes;
}

struct Fetched {
    TimeValue time;
    int32_t size;
    std::string md5;
};

// One sample of `media` at `time`, or a failed fetch.
bool FetchSample(Media media, Handle data, TimeValue time, Fetched *f, TimeValue *next) {
    int32_t size = 0, count = 0;
    TimeValue sampleTime = 0, duration = 0;
    if (GetMediaSample(media, data, 0, &size, time, &sampleTime, &duration, nullptr, nullptr, 1,
                       &count, nullptr) != noErr)
        return false;
    *f = {sampleTime, size, Md5(reinterpret_cast<const uint8_t *>(*data), size_t(size))};
    *next = sampleTime + duration * std::max(count, 1);
    return true;
}

// Every sample of the media in order.
std::vector<Fetched> FetchAll(Media media) {
    std::vector<Fetched> all;
    Handle data = NewHandle(0);
    TimeValue time = 0, next = 0;
    Fetched f;
    while (time < GetMediaDuration(media) && FetchSample(media, data, time, &f, &next) && next > time) {
        all.push_back(f);
        time = next;
    }
    DisposeHandle(data);
    return all;
}

std::vector<std::string> Hashes(const std::vector<Fetched> &samples) {
    std::vector<std::string> hashes;
    for (const auto &s : samples) hashes.push_back(s.md5);
    return hashes;
}

int32_t Largest(const std::vector<Fetched> &samples) {
    int32_t largest = 0;
    for (const auto &s : samples) largest = std::max(largest, s.size);
    return largest;
}

int64_t Total(const std::vector<Fetched> &samples) {
    int64_t total = 0;
    for (const auto &s : samples) total += s.size;
    return total;
}

struct MediaCase {
    const char *name;
    std::string (*fixture)();
    OSType type;
    int stream;  // in the file
};

void PrintTo(const MediaCase &c, std::ostream *os) { *os << c.name; }

class LongFileSamples : public ::testing::TestWithParam<MediaCase> {};

TEST_P(LongFileSamples, AreTheFilesBytesInOrderAndOutOfOrderWithOnlyOneHeld) {
    const std::string path = GetParam().fixture();
    const auto expected = ProbePacketHashes(path);
    ASSERT_EQ(expected.count(GetParam().stream), 1u);
    const int64_t heldBefore = QTMLTestHeldSampleBytes();
    {
        qtmlread::OpenMovie m(path);
        ASSERT_EQ(m.error(), noErr);
        EXPECT_EQ(QTMLTestHeldSampleBytes(), heldBefore);  // opening keeps no sample
        Media media = GetTrackMedia(m.TrackOfType(GetParam().type));
        ASSERT_NE(media, nullptr);

        QTMLTestResetPeakHeldSampleBytes();
        const std::vector<Fetched> all = FetchAll(media);
        EXPECT_EQ(Hashes(all), expected.at(GetParam().stream));
        ASSERT_GT(all.size(), 1000u);
        // Only the sample last read is held.
        EXPECT_LE(QTMLTestPeakHeldSampleBytes() - heldBefore, Largest(all));
        EXPECT_GT(Total(all), 20 * Largest(all));

        // Backwards, every seventh sample, and a jump from the start to the end:
        // each is found again by seeking.
        Handle data = NewHandle(0);
        Fetched f;
        TimeValue next = 0;
        for (size_t i = all.size(); i-- > 0;) {
            if (i % 7 != 0 && i != all.size() - 1) continue;
            ASSERT_TRUE(FetchSample(media, data, all[i].time, &f, &next)) << "sample " << i;
            EXPECT_EQ(f.md5, all[i].md5) << "sample " << i;
            if (i == 0) {
                ASSERT_TRUE(FetchSample(media, data, all.back().time, &f, &next));
                EXPECT_EQ(f.md5, all.back().md5);
            }
        }
        DisposeHandle(data);
    }
    EXPECT_EQ(QTMLTestHeldSampleBytes(), heldBefore);  // nothing left behind
}

INSTANTIATE_TEST_SUITE_P(Containers, LongFileSamples,
                         testing::Values(MediaCase{"matroska_video", LongMatroska, VideoMediaType, 0},
                                         MediaCase{"matroska_sound", LongMatroska, SoundMediaType, 1},
                                         MediaCase{"mpegts_video", LongTransportStream, VideoMediaType, 0},
                                         MediaCase{"mpegts_sound", LongTransportStream, SoundMediaType, 1},
                                         MediaCase{"fragmented_mp4_video", LongFragmented, VideoMediaType, 0},
                                         MediaCase{"fragmented_mp4_sound", LongFragmented, SoundMediaType, 1},
                                         MediaCase{"partly_fragmented_mp4_video", LongPartlyFragmented,
                                                   VideoMediaType, 0},
                                         MediaCase{"partly_fragmented_mp4_sound", LongPartlyFragmented,
                                                   SoundMediaType, 1}),
                         [](const testing::TestParamInfo<MediaCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(LongFilePictures, AreFfmpegsWithAFewPacketsHeld) {
    const std::string path = LongMatroska();
    const std::vector<uint8_t> expected = qtmlread::DecodeI420(path, kWidth, kHeight);
    const size_t frameBytes = kWidth * kHeight * 3 / 2;
    const int64_t heldBefore = QTMLTestHeldSampleBytes();
    int64_t fileBytes = 0;
    {
        qtmlread::OpenMovie m(path);
        ASSERT_EQ(m.error(), noErr);
        fileBytes = int64_t(testsupport::ReadFile(path).size());
        qtmlread::MovieWorld world(m.movie());
        ASSERT_EQ(world.error(), noErr);
        const std::vector<int64_t> times = qtmlread::MovieFrameTimes(m.movie());
        ASSERT_EQ(times.size() * frameBytes, expected.size());
        ASSERT_GE(times.size(), 1200u);

        QTMLTestResetPeakHeldSampleBytes();
        for (size_t i = 0; i < times.size(); ++i) {
            const std::vector<uint8_t> picture = world.DrawI420(TimeValue(times[i]));
            ASSERT_EQ(world.error(), noErr) << "frame " << i;
            const uint8_t *reference = expected.data() + i * frameBytes;
            ASSERT_EQ(picture, std::vector<uint8_t>(reference, reference + frameBytes)) << "frame " << i;
        }
        // The decoder's threads hold a packet each at most, far from the file.
        EXPECT_LT(QTMLTestPeakHeldSampleBytes() - heldBefore, fileBytes / 10);

        // A step back to the middle, drawn again exactly.
        const size_t middle = times.size() / 2 + 3;
        const std::vector<uint8_t> again = world.DrawI420(TimeValue(times[middle]));
        const uint8_t *reference = expected.data() + middle * frameBytes;
        EXPECT_EQ(again, std::vector<uint8_t>(reference, reference + frameBytes));
    }
    EXPECT_EQ(QTMLTestHeldSampleBytes(), heldBefore);
}

}  // namespace
