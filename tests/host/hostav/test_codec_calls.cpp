// Opening, closing and calling codecs through the host framework.
#include "hostav/host_framework.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// What the callbacks saw. They are plain functions with no state of their own, so they record
// here, and a test that reads the counts first resets them. A capacity of -1 means the decoder was
// not reached.
struct Calls {
    int init = 0;
    int close = 0;
    void *privAtInit = nullptr;
    int capacitySeen = -1;
} g_calls;

int InitOk(AVCodecContext *c) {
    g_calls.init++;
    g_calls.privAtInit = c->priv_data;
    return 0;
}
// -5 differs from the -1 that avcodec_open gives for its own refusals, so a test can tell that the
// codec's own code is passed on.
int InitFails(AVCodecContext *) { return -5; }
int CloseCounted(AVCodecContext *) { return ++g_calls.close, 0; }
int EncodeTwo(AVCodecContext *, uint8_t *buf, int buf_size, void *) {
    if (buf_size < 2) return -1;
    buf[0] = buf[1] = 0xAB;
    return 2;
}
// Records the capacity the host passed, produces four bytes when they fit.
int DecodeFour(AVCodecContext *, void *out, int *size, uint8_t *, int buf_size) {
    // `size` works both ways: on entry the room in `out` in bytes, on return the bytes produced.
    // The return value is the input consumed, here the whole packet, or -1 when four bytes do not
    // fit.
    g_calls.capacitySeen = *size;
    if (*size < 4) {
        *size = 0;
        return -1;
    }
    memset(out, 0x11, 4);
    *size = 4;
    return buf_size;
}

// Fields not set here stay zero. An opened context points at the codec itself, so the returned
// copy must be kept in a variable that outlives the context's use.
AVCodec MakeCodec(int privSize, int (*init)(AVCodecContext *)) {
    AVCodec c{};
    c.name = "calls_codec";
    c.type = CODEC_TYPE_AUDIO;
    c.id = 0x7100;
    c.priv_data_size = privSize;
    c.init = init;
    c.close = CloseCounted;
    c.encode = EncodeTwo;
    c.decode = DecodeFour;
    return c;
}

TEST(CodecCalls, OpenAllocatesPrivateDataAndCloseReleasesIt) {
    g_calls = Calls{};
    AVCodec codec = MakeCodec(36, InitOk);
    AVCodecContext ctx{};
    ASSERT_EQ(avcodec_open(&ctx, &codec), 0);
    EXPECT_EQ(g_calls.init, 1);
    EXPECT_NE(ctx.priv_data, nullptr);
    // The same pointer during init and after it shows that the private data was allocated before
    // init ran.
    EXPECT_EQ(g_calls.privAtInit, ctx.priv_data);
    EXPECT_EQ(ctx.codec, &codec);
    EXPECT_EQ(ctx.codec_id, 0x7100);
    EXPECT_EQ(ctx.codec_type, CODEC_TYPE_AUDIO);
    static const uint8_t zeros[36] = {};
    EXPECT_EQ(memcmp(ctx.priv_data, zeros, sizeof zeros), 0);

    EXPECT_EQ(avcodec_open(&ctx, &codec), -1);  // already open
    EXPECT_EQ(avcodec_close(&ctx), 0);
    EXPECT_EQ(g_calls.close, 1);
    EXPECT_EQ(ctx.priv_data, nullptr);
    EXPECT_EQ(ctx.codec, nullptr);
    EXPECT_EQ(avcodec_close(&ctx), -1);  // not open any more
    EXPECT_EQ(g_calls.close, 1);
}

TEST(CodecCalls, FailedInitLeavesTheContextClosed) {
    AVCodec codec = MakeCodec(8, InitFails);
    AVCodecContext ctx{};
    EXPECT_EQ(avcodec_open(&ctx, &codec), -5);
    // Nothing is left to close: the eight private bytes asked for are gone too, and the codec
    // pointer is cleared.
    EXPECT_EQ(ctx.codec, nullptr);
    EXPECT_EQ(ctx.priv_data, nullptr);
}

TEST(CodecCalls, CallsReachTheCallbacksAndCountFrames) {
    g_calls = Calls{};
    AVCodec codec = MakeCodec(0, InitOk);
    AVCodecContext ctx{};
    ASSERT_EQ(avcodec_open(&ctx, &codec), 0);
    // A private size of 0 allocates nothing.
    EXPECT_EQ(ctx.priv_data, nullptr);

    uint8_t packet[8] = {};
    EXPECT_EQ(avcodec_encode_audio(&ctx, packet, sizeof packet, nullptr), 2);
    EXPECT_EQ(packet[0], 0xAB);
    EXPECT_EQ(avcodec_encode_audio(&ctx, packet, 1, nullptr), -1);
    // Of the two encodes only the successful one is counted; the one given a single byte of room
    // is not.
    EXPECT_EQ(ctx.frame_number, 1);

    int16_t samples[8] = {};
    int size = 3;  // too small for the codec's four bytes
    EXPECT_EQ(avcodec_decode_audio2(&ctx, samples, &size, packet, 5), -1);
    EXPECT_EQ(g_calls.capacitySeen, 3);
    EXPECT_EQ(size, 0);
    size = sizeof samples;
    EXPECT_EQ(avcodec_decode_audio2(&ctx, samples, &size, packet, 5), 5);
    EXPECT_EQ(g_calls.capacitySeen, int(sizeof samples));
    EXPECT_EQ(size, 4);
    // One encode and one decode succeeded. The decode refused for lack of room left the count
    // alone.
    EXPECT_EQ(ctx.frame_number, 2);
    avcodec_close(&ctx);
}

TEST(CodecCalls, MissingCallbacksOrUnopenedContextsFail) {
    AVCodec encoderOnly = MakeCodec(0, nullptr);
    encoderOnly.decode = nullptr;
    AVCodecContext ctx{};
    uint8_t buf[4] = {};
    // Starts nonzero, as `size` does, so that the zeros checked below can only come from the
    // failing calls clearing them.
    int got = 7;
    int size = 4;
    AVFrame frame{};
    EXPECT_EQ(avcodec_encode_video(&ctx, buf, 4, &frame), -1);  // not open
    EXPECT_EQ(avcodec_decode_video(&ctx, &frame, &got, buf, 4), -1);
    EXPECT_EQ(got, 0);

    ASSERT_EQ(avcodec_open(&ctx, &encoderOnly), 0);  // no init: fine
    EXPECT_EQ(avcodec_decode_video(&ctx, &frame, &got, buf, 4), -1);
    EXPECT_EQ(avcodec_decode_audio2(&ctx, nullptr, &size, buf, 4), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(avcodec_open(nullptr, &encoderOnly), -1);
    avcodec_close(&ctx);
}

}  // namespace
