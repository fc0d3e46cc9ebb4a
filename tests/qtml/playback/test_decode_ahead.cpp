// Decoding ahead on a thread of its own must give exactly the frames, in
// exactly the order, that decoding on the caller's thread gives, however
// small or large its queues, and a flush must start over cleanly.
#include "platform/qtml/playback/decode_ahead.h"
#include "tests/qtml/support/movie_fixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
}

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct DecodedFrame {
    int64_t pts;
    uint32_t crc;  // of the visible picture, all three planes
    bool operator==(const DecodedFrame &o) const { return pts == o.pts && crc == o.crc; }
};

std::ostream &operator<<(std::ostream &os, const DecodedFrame &f) {
    return os << "{pts " << f.pts << ", crc " << f.crc << "}";
}

uint32_t PictureCrc(const AVFrame &f) {
    const AVCRC *table = av_crc_get_table(AV_CRC_32_IEEE);
    uint32_t crc = 0;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (f.width + 1) / 2 : f.width, h = p ? (f.height + 1) / 2 : f.height;
        for (int r = 0; r < h; ++r) crc = av_crc(table, crc, f.data[p] + ptrdiff_t(r) * f.linesize[p], size_t(w));
    }
    return crc;
}

// The video packets of a file and the parameters to decode them.
struct VideoPackets {
    std::vector<AVPacket *> packets;
    AVCodecParameters *par = avcodec_parameters_alloc();
    explicit VideoPackets(const std::string &path) {
        AVFormatContext *fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(fmt, nullptr);
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            avcodec_parameters_copy(par, fmt->streams[video]->codecpar);
            AVPacket *pkt = av_packet_alloc();
            while (av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == video) packets.push_back(av_packet_clone(pkt));
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
        }
        avformat_close_input(&fmt);
    }
    // Raises the leading NAL length of packet `index` by 1000, as damaged
    // data on disk would.
    void Damage(size_t index) {
        AVPacket *p = packets[index];
        av_packet_make_writable(p);
        uint32_t length = uint32_t(p->data[0]) << 24 | uint32_t(p->data[1]) << 16 |
                          uint32_t(p->data[2]) << 8 | p->data[3];
        length += 1000;
        for (int i = 0; i < 4; ++i) p->data[i] = uint8_t(length >> (24 - 8 * i));
    }
    ~VideoPackets() {
        for (AVPacket *p : packets) av_packet_free(&p);
        avcodec_parameters_free(&par);
    }
    AVCodecContext *OpenDecoder(int threads) const {
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, par);
        ctx->thread_count = threads;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
        return ctx;
    }
};

// Decodes packets [from, end) then drains, the way the drawer does, with
// `send` and `receive` standing for the two calls; at most `limit` entries:
// frames, and failures (the error as pts, crc 0) where they happen.
template <typename Send, typename Receive>
std::vector<DecodedFrame> DecodeLoop(const VideoPackets &v, size_t from, Send send, Receive receive,
                                     size_t limit = SIZE_MAX) {
    std::vector<DecodedFrame> out;
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    size_t next = from;
    bool drained = false;
    while (out.size() < limit) {
        const int r = receive(frame);
        if (r >= 0) {
            out.push_back({frame->best_effort_timestamp, PictureCrc(*frame)});
            av_frame_unref(frame);
            continue;
        }
        if (r == AVERROR_EOF) break;
        if (r != AVERROR(EAGAIN)) {  // a failure takes its place in the list
            out.push_back({r, 0});
            continue;
        }
        if (next < v.packets.size()) {
            av_packet_ref(pkt, v.packets[next]);
            const int sent = send(pkt);
            av_packet_unref(pkt);
            if (sent == AVERROR(EAGAIN)) continue;
            if (sent < 0) out.push_back({sent, 0});
            ++next;
        } else if (!drained) {
            drained = true;
            send(nullptr);
        } else {
            break;
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return out;
}

std::vector<DecodedFrame> DecodeDirectly(const VideoPackets &v) {
    AVCodecContext *ctx = v.OpenDecoder(1);
    auto out = DecodeLoop(
        v, 0, [&](AVPacket *p) { return avcodec_send_packet(ctx, p); },
        [&](AVFrame *f) { return avcodec_receive_frame(ctx, f); });
    avcodec_free_context(&ctx);
    return out;
}

struct QueueSizes {
    const char *name;
    size_t frames, packets;
    int decoderThreads;
};

void PrintTo(const QueueSizes &q, std::ostream *os) { *os << q.name; }

class DecodeAheadOrder : public testing::TestWithParam<QueueSizes> {};

TEST_P(DecodeAheadOrder, GivesTheFramesOfDecodingOnTheCallersThread) {
    const VideoPackets v(qtmlread::H264AacMovie());
    ASSERT_GT(v.packets.size(), 10u);
    const std::vector<DecodedFrame> expected = DecodeDirectly(v);
    ASSERT_EQ(expected.size(), v.packets.size());

    AVCodecContext *ctx = v.OpenDecoder(GetParam().decoderThreads);
    ASSERT_NE(ctx, nullptr);
    {
        qtml::DecodeAhead ahead(ctx, GetParam().frames, GetParam().packets);
        auto send = [&](AVPacket *p) { return ahead.Send(p); };
        auto receive = [&](AVFrame *f) { return ahead.Receive(f); };
        EXPECT_EQ(DecodeLoop(v, 0, send, receive), expected);

        // After the end nothing more is taken, and the end is told again.
        AVFrame *frame = av_frame_alloc();
        EXPECT_EQ(ahead.Receive(frame), AVERROR_EOF);
        EXPECT_EQ(ahead.Send(v.packets[0]), AVERROR_EOF);
        av_frame_free(&frame);

        // A flush part way through starts over: from the first key frame the
        // same frames come again, whole.
        ahead.Flush();
        const auto part = DecodeLoop(v, 0, send, receive, 7);
        EXPECT_EQ(part, std::vector<DecodedFrame>(expected.begin(), expected.begin() + 7));
        ahead.Flush();
        EXPECT_EQ(DecodeLoop(v, 0, send, receive), expected);
    }
    avcodec_free_context(&ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, DecodeAheadOrder,
    testing::Values(QueueSizes{"OneAndOne_OneThread", 1, 1, 1},
                    QueueSizes{"TwoAndFour_FrameThreads", 2, 4, 4},
                    QueueSizes{"Deep_FrameThreads", 8, 32, 3}),
    [](const testing::TestParamInfo<QueueSizes> &info) { return std::string(info.param.name); });

TEST(DecodeAhead, ADamagedPacketIsReportedInItsPlaceAndDecodingGoesOn) {
    VideoPackets v(qtmlread::H264AacMovie());
    ASSERT_GT(v.packets.size(), 10u);
    v.Damage(6);
    const std::vector<DecodedFrame> expected = DecodeDirectly(v);
    const size_t failures = size_t(std::count_if(expected.begin(), expected.end(),
                                                 [](const DecodedFrame &f) { return f.pts < 0 && f.crc == 0; }));
    ASSERT_GE(failures, 1u);  // the damage shows
    ASSERT_GT(expected.size() - failures, 10u);

    AVCodecContext *ctx = v.OpenDecoder(1);
    ASSERT_NE(ctx, nullptr);
    {
        qtml::DecodeAhead ahead(ctx, 2, 4);
        EXPECT_EQ(DecodeLoop(
                      v, 0, [&](AVPacket *p) { return ahead.Send(p); },
                      [&](AVFrame *f) { return ahead.Receive(f); }),
                  expected);
    }
    avcodec_free_context(&ctx);
}

TEST(DecodeAhead, AFullQueueRefusesAPacketAndLeavesItWhole) {
    const VideoPackets v(qtmlread::H264AacMovie());
    AVCodecContext *ctx = v.OpenDecoder(2);
    ASSERT_NE(ctx, nullptr);
    {
        qtml::DecodeAhead ahead(ctx, 1, 2);
        AVPacket *pkt = av_packet_alloc();
        // Nothing is received: once a frame waits, the decoder takes no more
        // packets and the queue fills.
        bool refused = false;
        for (size_t i = 0; i < v.packets.size() && !refused; ++i) {
            av_packet_ref(pkt, v.packets[i]);
            const int r = ahead.Send(pkt);
            if (r == AVERROR(EAGAIN)) {
                refused = true;
                EXPECT_EQ(pkt->data, v.packets[i]->data);
                EXPECT_EQ(pkt->size, v.packets[i]->size);
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(pkt->data, nullptr);  // taken
            }
            av_packet_unref(pkt);
        }
        EXPECT_TRUE(refused);
        av_packet_free(&pkt);
        // Leaving with a frame and packets queued releases them (the
        // sanitizer run checks) and stops the thread.
    }
    avcodec_free_context(&ctx);
}

}  // namespace
