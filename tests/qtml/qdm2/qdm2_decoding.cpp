/*
 * Runs sound through the encoder and the resulting packets through libavcodec, so tests can
 * compare what is played with what went in. Encode turns interleaved samples into packets of
 * settings.packetBytes each; Decode plays such packets with a fresh decoder context. Errors are
 * tallied in one process-wide counter, so two Decode calls must not overlap.
 */
#include "tests/qtml/qdm2/qdm2_decoding.h"

#include "platform/qtml/qdm2/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace qdm2test {
namespace {

std::atomic<int> g_errors{0};

void CountErrors(void *, int level, const char *, va_list) {
    // Lower levels are more severe in libavutil, so fatal and panic messages count too.
    if (level <= AV_LOG_ERROR) ++g_errors;
}

}  // namespace

Played Decode(const qtml::qdm2::StreamSettings &settings,
              const std::vector<std::vector<uint8_t>> &packets) {
    Played played;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_QDM2);
    if (!codec) return played;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    // The decoders' configuration: the 'wave' atoms as a file holds them.
    const std::vector<uint8_t> atoms = qtml::qdm2::WaveAtoms(settings);
    // Must come from libavutil's allocator, as avcodec_free_context frees it; the zeroed padding
    // is there because libavcodec may read past the stated size.
    ctx->extradata = static_cast<uint8_t *>(av_mallocz(atoms.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, atoms.data(), atoms.size());
    ctx->extradata_size = int(atoms.size());
    av_channel_layout_default(&ctx->ch_layout, settings.channels);
    ctx->sample_rate = settings.sampleRate;
    g_errors = 0;
    // Set before opening, so that errors logged while the decoder reads the atoms count as well.
    av_log_set_callback(CountErrors);
    played.opened = avcodec_open2(ctx, codec, nullptr) == 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (const std::vector<uint8_t> &bytes : packets) {
        if (!played.opened) break;
        av_new_packet(packet, int(bytes.size()));
        std::memcpy(packet->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(ctx, packet) < 0) ++g_errors;
        av_packet_unref(packet);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const int16_t *s = reinterpret_cast<const int16_t *>(frame->data[0]);
            // nb_samples is per channel: 1024 in stereo appends 2048 values.
            played.samples.insert(played.samples.end(), s, s + size_t(frame->nb_samples) * size_t(settings.channels));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    av_log_set_callback(av_log_default_callback);
    played.errors = g_errors;
    return played;
}

std::vector<std::vector<uint8_t>> Encode(const qtml::qdm2::StreamSettings &settings,
                                         const std::vector<int16_t> &pcm, size_t chunk) {
    qtml::qdm2::Encoder encoder(settings);
    const size_t frames = pcm.size() / size_t(settings.channels);
    std::vector<std::vector<uint8_t>> packets;
    auto take = [&] {
        while (encoder.ReadyPackets() > 0) {
            packets.emplace_back(size_t(settings.packetBytes));
            encoder.TakePacket(packets.back().data());
        }
    };
    for (size_t at = 0; at < frames; at += chunk) {
        // The last block may be short: 2500 frames in chunks of 1024 go in as 1024, 1024 and 452.
        encoder.Add(pcm.data() + at * size_t(settings.channels), std::min(chunk, frames - at));
        take();
    }
    // Finishing can make more packets ready, hence the second take.
    encoder.Finish();
    take();
    return packets;
}

qtml::qdm2::StreamSettings Settings(int rate, int channels, int bitRate) {
    qtml::qdm2::StreamSettings settings;
    // EXPECT, since gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(qtml::qdm2::ChooseSettings(rate, channels, bitRate, &settings)) << rate << " Hz, " << channels;
    return settings;
}

}  // namespace qdm2test
