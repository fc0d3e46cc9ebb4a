// Output format "wav": the first audio stream as 16-bit PCM in a RIFF WAVE
// file. The sizes in the header are rewritten at the end when the output can
// seek; on a pipe they stay at 0xFFFFFFFF ("until the end"), as ffmpeg does.
// Sound of more than two channels, or faster than 48 kHz, is described as
// ffmpeg describes it, with WAVE_FORMAT_EXTENSIBLE and a channel mask.
#include "platform/host/mediahost/formats/byte_io.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/formats/muxer_common.h"

#include <cstdint>

namespace mediahost {
namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr int64_t kRiffSizeOffset = 4;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int64_t kMonoMask = 0x4, kStereoMask = 0x3;
// The speakers a channel mask names (18 bits); a wider one is written as 0.
constexpr int64_t kMaskSpeakers = 0x3FFFF;

struct WavState {
    int audio_stream;
    int64_t data_bytes;
    int64_t data_size_offset;  // where the data chunk's size is
};

uint32_t Clamp32(int64_t value) {
    return value > static_cast<int64_t>(kUnknownSize) ? kUnknownSize : static_cast<uint32_t>(value);
}

// The speakers of the channels: as the input names them, else the layout
// ffmpeg guesses for that many channels (its default layouts, up to 7.1);
// 0 when there is none.
int64_t SpeakersOf(const AVCodecContext *c) {
    if (c->channel_layout != 0) return c->channel_layout;
    static const int64_t kGuessed[] = {0, 0x4, 0x3, 0xB, 0x107, 0x37, 0x3F, 0x70F, 0x63F};
    return c->channels < int(sizeof kGuessed / sizeof kGuessed[0]) ? kGuessed[c->channels] : 0;
}

// As ffmpeg chooses: a layout other than mono or stereo, or a rate beyond
// what the plain header was made for, takes the extensible header.
bool NeedsExtensibleHeader(const AVCodecContext *c, int64_t speakers) {
    return (speakers != 0 && speakers != kMonoMask && speakers != kStereoMask) ||
           c->sample_rate > 48000;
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
    const int64_t speakers = SpeakersOf(c);
    const bool extensible = NeedsExtensibleHeader(c, speakers);
    ByteIOContext *pb = &ctx->pb;
    const uint16_t block_align = static_cast<uint16_t>(c->channels * 2);
    ByteIOWrite(pb, "RIFF", 4);
    ByteIOWriteLe32(pb, kUnknownSize);
    ByteIOWrite(pb, "WAVEfmt ", 8);
    ByteIOWriteLe32(pb, extensible ? 40 : 16);
    ByteIOWriteLe16(pb, extensible ? kFormatExtensible : kFormatPcm);
    ByteIOWriteLe16(pb, static_cast<uint16_t>(c->channels));
    ByteIOWriteLe32(pb, static_cast<uint32_t>(c->sample_rate));
    ByteIOWriteLe32(pb, static_cast<uint32_t>(c->sample_rate) * block_align);
    ByteIOWriteLe16(pb, block_align);
    ByteIOWriteLe16(pb, 16);
    if (extensible) {
        ByteIOWriteLe16(pb, 22);  // the extension's size
        ByteIOWriteLe16(pb, 16);  // valid bits per sample
        ByteIOWriteLe32(pb, (speakers & ~kMaskSpeakers) == 0 ? static_cast<uint32_t>(speakers) : 0);
        // The sub-format: integer PCM's GUID, 00000001-0000-0010-8000-00AA00389B71.
        static const uint8_t kPcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        ByteIOWrite(pb, kPcmSubformat, sizeof kPcmSubformat);
    }
    ByteIOWrite(pb, "data", 4);
    state->data_size_offset = pb->pos;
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
        const int64_t header_size = state->data_size_offset + 4;
        ByteIOWriteLe32(pb, Clamp32(header_size - 8 + state->data_bytes + state->data_bytes % 2));
        ByteIOSeek(pb, state->data_size_offset);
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
