// What the module's stream records say of a track beyond its codec: where
// its chroma sits and the clock its times count in, the facts the host
// needs to write a raw picture header and to start a stretch on the file's
// own ticks.
#include "qt_plugin/track_streams.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>

namespace {

struct FormatContextFree {
    void operator()(AVFormatContext *s) const { av_free_format_context(s); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

// Four characters, the first in the highest byte; a character past the
// text's end counts as 0.
constexpr uint32_t Code(const char *text) {
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || text[i] == '\0';
        code = code << 8 | (ended ? 0u : uint32_t(uint8_t(text[i])));
    }
    return code;
}

QTTrackInfo VideoTrack(uint32_t formatCode, int32_t timeScale) {
    QTTrackInfo t{};
    t.trackIndex = 1;
    t.trackID = 1;
    t.kind = QT_KIND_VIDEO;
    t.formatCode = formatCode;
    t.mediaTimeScale = timeScale;
    t.mediaDuration = 2 * int64_t(timeScale);
    t.width = 64;
    t.height = 48;
    t.frameCount = 50;
    t.sampleCount = 50;
    t.frameRateNum = 25;
    t.frameRateDen = 1;
    t.evenFrames = 1;
    t.enabled = 1;
    return t;
}

struct SitingCase {
    const char *code;
    ChromaLocation expected;

    friend void PrintTo(const SitingCase &c, std::ostream *os) { *os << "'" << c.code << "'"; }
};

const SitingCase kSitings[] = {
    {"avc1", CHROMA_LOC_LEFT},      // H.264
    {"hvc1", CHROMA_LOC_LEFT},      // HEVC
    {"mp4v", CHROMA_LOC_LEFT},      // MPEG-4 part 2
    {"m2v1", CHROMA_LOC_LEFT},      // MPEG-2
    {"hdv3", CHROMA_LOC_LEFT},      // HDV, a family by its first three letters
    {"dvcp", CHROMA_LOC_TOPLEFT},   // DV PAL
    {"mx5p", CHROMA_LOC_TOPLEFT},   // IMX: MPEG-2 at 4:2:2
    {"jpeg", CHROMA_LOC_CENTER},    // Photo JPEG
    {"mjpb", CHROMA_LOC_CENTER},    // Motion JPEG B
    {"vp09", CHROMA_LOC_UNSPECIFIED},  // its standard leaves it to the stream
    {"rle ", CHROMA_LOC_UNSPECIFIED},  // not 4:2:0 coded: nothing to say
};

class TrackSiting : public ::testing::TestWithParam<SitingCase> {};

TEST_P(TrackSiting, VideoStreamCarriesItsFormatsChromaSiting) {
    FormatContextPtr s(av_alloc_format_context());
    ASSERT_TRUE(s);
    ASSERT_TRUE(AddTrackStream(s.get(), VideoTrack(Code(GetParam().code), 12800)));
    EXPECT_EQ(s->streams[0]->codec->chroma_sample_location, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackSiting, ::testing::ValuesIn(kSitings),
                         [](const ::testing::TestParamInfo<SitingCase> &info) {
                             std::string name;
                             for (const char *c = info.param.code; *c && name.size() < 4; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST(TrackClock, EachStreamCountsInItsMediasTimeScaleAndTheHostsMicroseconds) {
    FormatContextPtr s(av_alloc_format_context());
    ASSERT_TRUE(s);
    QTTrackInfo sound{};
    sound.trackIndex = 2;
    sound.trackID = 2;
    sound.kind = QT_KIND_AUDIO;
    sound.formatCode = Code("sowt");
    sound.mediaTimeScale = 22050;
    sound.mediaDuration = 44100;
    sound.channels = 1;
    sound.sampleRate = 22050;
    ASSERT_TRUE(AddTrackStream(s.get(), VideoTrack(Code("avc1"), 25)));
    ASSERT_TRUE(AddTrackStream(s.get(), sound));
    const struct {
        int stream;
        AVRational clock;
    } expected[] = {{0, {1, 25}}, {1, {1, 22050}}};
    for (const auto &e : expected) {
        const AVStream *st = s->streams[e.stream];
        EXPECT_EQ(st->file_time_base.num, e.clock.num) << "stream " << e.stream;
        EXPECT_EQ(st->file_time_base.den, e.clock.den) << "stream " << e.stream;
        // Packet times stay in microseconds, whatever the media counts in.
        EXPECT_EQ(st->time_base.num, 1);
        EXPECT_EQ(st->time_base.den, 1000000);
    }
}

TEST(TrackClock, NoneWhereTheMediaHasNoTimeScaleOrTheStreamIsCoverArt) {
    FormatContextPtr s(av_alloc_format_context());
    ASSERT_TRUE(s);
    QTTrackInfo art = VideoTrack(Code("jpeg"), 600);
    art.trackIndex = 0;
    art.coverArt = 1;
    ASSERT_TRUE(AddTrackStream(s.get(), VideoTrack(Code("mp4v"), 0)));
    ASSERT_TRUE(AddTrackStream(s.get(), art));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s->streams[i]->file_time_base.num, 0) << "stream " << i;
        EXPECT_EQ(s->streams[i]->file_time_base.den, 0) << "stream " << i;
    }
}

}  // namespace
