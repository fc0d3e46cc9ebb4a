// Output format "wav": the first audio stream as 16-bit PCM in a RIFF WAVE
// file. The sizes in the header are rewritten at the end when the output can
// seek; on a pipe they stay at 0xFFFFFFFF ("until the end"), as ffmpeg does.
#include "byte_io.h"
#include "host_formats.h"
#include "muxer_common.h"

#include <cstdint>

namespace mediahost {
namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr int64_t kRiffSizeOffset = 4;
constexpr int64_t kDataSizeOffset = 40;
constexpr int64_t kHeaderSize = 44;

struct WavState {
    int audio_stream;
    int64_t data_bytes;
};

uint32_t Clamp32(int64_t value) {
    return value > static_cast<int64_t>(kUnknownSize) ? kUnknownSize : static_cast<uint32_t>(value);
}

int WavWriteHeader(AVFormatContext *ctx) {
    auto *state = static_cast<WavState *>(ctx->priv_data);
    state->audio_stream = FirstStreamOfType(ctx, CODEC_TYPE_AUDIO);
    state->data_bytes = 0;
    if (state->audio_stream < 0) {
        SetHostMuxerError("wav holds sound only, and there is none");
        return -1;
    }
    const AVCodecContext *c = ctx->streams[state->audio_stream]->codec;
    if (c->sample_rate <= 0 || c->channels <= 0 || c->channels > 0xFFFF) {
        SetHostMuxerError("wav needs a sample rate and a channel count");
        return -1;
    }
    ByteIOContext *pb = &ctx->pb;
    const uint16_t block_align = static_cast<uint16_t>(c->channels * 2);
    ByteIOWrite(pb, "RIFF", 4);
    ByteIOWriteLe32(pb, kUnknownSize);
    ByteIOWrite(pb, "WAVEfmt ", 8);
    ByteIOWriteLe32(pb, 16);
    ByteIOWriteLe16(pb, 1);  // integer PCM
    ByteIOWriteLe16(pb, static_cast<uint16_t>(c->channels));
    ByteIOWriteLe32(pb, static_cast<uint32_t>(c->sample_rate));
    ByteIOWriteLe32(pb, static_cast<uint32_t>(c->sample_rate) * block_align);
    ByteIOWriteLe16(pb, block_align);
    ByteIOWriteLe16(pb, 16);
    ByteIOWrite(pb, "data", 4);
    ByteIOWriteLe32(pb, kUnknownSize);
    return ByteIOOk(pb) ? 0 : -1;
}

int WavWritePacket(AVFormatContext *ctx, AVPacket *pkt) {
    auto *state = static_cast<WavState *>(ctx->priv_data);
    if (pkt->stream_index != state->audio_stream || pkt->size <= 0) return 0;
    ByteIOWrite(&ctx->pb, pkt->data, static_cast<size_t>(pkt->size));
    state->data_bytes += pkt->size;
    return ByteIOOk(&ctx->pb) ? 0 : -1;
}

int WavWriteTrailer(AVFormatContext *ctx) {
    auto *state = static_cast<WavState *>(ctx->priv_data);
    ByteIOContext *pb = &ctx->pb;
    if (state->data_bytes % 2 != 0) ByteIOWrite(pb, "", 1);  // chunks are word-aligned
    const int64_t end = pb->pos;
    if (pb->seek) {
        ByteIOSeek(pb, kRiffSizeOffset);
        ByteIOWriteLe32(pb, Clamp32(kHeaderSize - 8 + state->data_bytes + state->data_bytes % 2));
        ByteIOSeek(pb, kDataSizeOffset);
        ByteIOWriteLe32(pb, Clamp32(state->data_bytes));
        ByteIOSeek(pb, end);
    }
    return ByteIOFlush(pb) ? 0 : -1;
}

AVOutputFormat MakeWav() {
    AVOutputFormat f{};
    f.name = "wav";
    f.long_name = "WAVE sound, 16-bit PCM";
    f.extensions = "wav";
    f.priv_data_size = sizeof(WavState);
    f.audio_codec = CODEC_ID_PCM_S16LE;
    f.video_codec = CODEC_ID_NONE;
    f.write_header = WavWriteHeader;
    f.write_packet = WavWritePacket;
    f.write_trailer = WavWriteTrailer;
    return f;
}

AVOutputFormat g_wav = MakeWav();

}  // namespace

AVOutputFormat *WavOutputFormat() { return &g_wav; }

}  // namespace mediahost
