// Format contexts and streams of the host framework.
#include "hostav/host_framework.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Frees the context through its own API call when a test ends, also when a failed ASSERT returns
// early.
struct ContextDeleter {
    void operator()(AVFormatContext *s) const { av_free_format_context(s); }
};
using Context = std::unique_ptr<AVFormatContext, ContextDeleter>;

TEST(Streams, NewStreamsAreIndexedCountedAndOwnACodecContext) {
    Context s(av_alloc_format_context());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nb_streams, 0u);

    // The ids 3 and 7 differ from the indexes 0 and 1, so a mix-up of the two would show.
    AVStream *video = av_new_stream(s.get(), 3);
    AVStream *audio = av_new_stream(s.get(), 7);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(s->nb_streams, 2u);
    EXPECT_EQ(s->streams[0], video);
    EXPECT_EQ(s->streams[1], audio);
    EXPECT_EQ(video->index, 0);
    EXPECT_EQ(audio->index, 1);
    EXPECT_EQ(video->id, 3);
    EXPECT_EQ(audio->id, 7);
    ASSERT_TRUE(video->codec && audio->codec);
    EXPECT_NE(video->codec, audio->codec);
    // A stream nobody described yet is neither video nor audio.
    EXPECT_EQ(video->codec->codec_type, CODEC_TYPE_UNKNOWN);
    EXPECT_EQ(video->codec->codec, nullptr);
}

TEST(Streams, NoStreamBeyondTheLimit) {
    Context s(av_alloc_format_context());
    // Fills indexes 0 to MAX_STREAMS - 1, which makes the call after the loop the first one over
    // the limit.
    for (int i = 0; i < MAX_STREAMS; ++i) ASSERT_TRUE(av_new_stream(s.get(), i)) << i;
    EXPECT_EQ(av_new_stream(s.get(), MAX_STREAMS), nullptr);
    // The refused call must leave the count as it was.
    EXPECT_EQ(s->nb_streams, unsigned(MAX_STREAMS));
    EXPECT_EQ(av_new_stream(nullptr, 0), nullptr);
}

TEST(Streams, PtsInfoSetsAReducedTimeBaseAndIgnoresInvalidOnes) {
    Context s(av_alloc_format_context());
    AVStream *st = av_new_stream(s.get(), 1);
    ASSERT_TRUE(st);

    av_set_pts_info(st, 64, 1, 1000000);
    EXPECT_EQ(st->time_base.num, 1);
    EXPECT_EQ(st->time_base.den, 1000000);
    EXPECT_EQ(st->pts_wrap_bits, 64);

    // 1001 and 30000 share no factor, so this pair has to come back unchanged.
    av_set_pts_info(st, 33, 1001, 30000);
    EXPECT_EQ(st->time_base.num, 1001);
    EXPECT_EQ(st->time_base.den, 30000);

    // Both numbers divide by 20, so 20/600 is stored as 1/30. The loop below relies on this value
    // still being there.
    av_set_pts_info(st, 64, 20, 600);
    EXPECT_EQ(st->time_base.num, 1);
    EXPECT_EQ(st->time_base.den, 30);

    // Each pair has one term that is zero or negative. The calls pass 8 wrap bits where 64 are
    // set, so a call that refused the time base but still took the bits would be caught.
    const struct {
        int num, den;
    } invalid[] = {{0, 25}, {1, 0}, {-1, 25}, {1, -25}};
    for (const auto &tb : invalid) {
        av_set_pts_info(st, 8, tb.num, tb.den);
        EXPECT_EQ(st->time_base.num, 1) << tb.num << "/" << tb.den;
        EXPECT_EQ(st->time_base.den, 30) << tb.num << "/" << tb.den;
        EXPECT_EQ(st->pts_wrap_bits, 64);
    }
    av_set_pts_info(nullptr, 64, 1, 1);  // must not crash
}

}  // namespace
