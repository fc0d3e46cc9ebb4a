// libFuzzer target for the writing side: the input bytes are a YUV4MPEG2 or
// WAVE file, read by the host's own reader as `mediahost convert IN OUT.mov`
// reads it, and written through the module's output format "qt": whatever
// sizes, rates, channel counts, aspect and tags the bytes claim reach the
// muxer's header, then a few pictures and sound blocks and the trailer.
#include "fuzz_memory_file.h"
#include "platform/qtml/qtml_testing.h"
#include "qt_plugin/plugin_records.h"

#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_choice.h"
#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/convert_options/tag_options.h"
#include "platform/host/mediahost/outputs/output_session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

AVOutputFormat *g_qtFormat = nullptr;

// Bounds on the work one input may ask for: the header sees every claim,
// but only pictures of at most this many pixels are written, and only the
// first few items.
constexpr int64_t kMostPixels = 1024 * 1024;
constexpr int kMostItems = 12;

// The qt output's formats, one picked by the input's size, so that each
// compressor's rules meet hostile parameters.
const char *const kVideoFormats[] = {"y420", "raw", "jpeg", "mjpb", "mp4v", "h263", "cinepak", "svq1"};
const char *const kSoundFormats[] = {"twos", "sowt", "ulaw", "alaw", "mac3", "mac6"};

template <size_t N>
const char *Pick(const char *const (&names)[N], size_t key) {
    return names[key % N];
}

void WriteThroughQt(const std::string &in, const std::string &out, size_t key) {
    std::string error;
    auto input = mediahost::InputSession::Open(in, mediahost::HostInputFormat(), &error);
    if (!input) return;
    const bool video = input->VideoStream() >= 0, audio = input->AudioStream() >= 0;
    if ((!video && !audio) || !input->OpenDecoders(video, audio, &error)) return;

    auto output = mediahost::OutputSession::Create(g_qtFormat, out, -1, "", &error);
    if (!output) return;
    AVFormatContext *ctx = input->Context();
    if (video) {
        const AVCodecContext *c = ctx->streams[input->VideoStream()]->codec;
        const char *vcodec = Pick(kVideoFormats, key);
        int codecId = 0;
        AVCodec *encoder = avcodec_find_encoder_by_name("mpeg4_qt");
        if (!encoder || !mediahost::VideoCodecId(*g_qtFormat, vcodec, &codecId)) return;
        if (!mediahost::PictureSizeProblem(vcodec, c->width, c->height).empty()) return;
        if (!output->AddVideo(codecId, encoder, c->width, c->height,
                              mediahost::FrameRate{c->time_base.num, c->time_base.den}, &error))
            return;
        output->SetPixelAspect(c->sample_aspect_ratio);
    }
    if (audio) {
        const AVCodecContext *c = ctx->streams[input->AudioStream()]->codec;
        const char *acodec = Pick(kSoundFormats, key / 8);
        int codecId = 0;
        AVCodec *encoder = avcodec_find_encoder_by_name("mpeg4aac_qt");
        if (!encoder || !mediahost::AudioCodecId(*g_qtFormat, acodec, &codecId)) return;
        if (!mediahost::SoundChannelsProblem(acodec, c->channels).empty()) return;
        if (!output->AddAudio(codecId, encoder, c->sample_rate, c->channels, &error)) return;
    }
    output->SetTags(mediahost::TagsOf(ctx));
    if (!output->Begin(&error)) return;

    const AVCodecContext *v = video ? ctx->streams[input->VideoStream()]->codec : nullptr;
    const bool picturesFit = v && int64_t(v->width) * v->height <= kMostPixels;
    int64_t frames = 0, samples = 0;
    mediahost::DecodedItem item;
    for (int i = 0; i < kMostItems; ++i) {
        if (input->Next(&item, &error) != mediahost::InputSession::Read::Packet) break;
        if (item.is_video && picturesFit) {
            if (!output->WriteVideo(item.data.data(), frames++, &error)) break;
        } else if (!item.is_video && audio) {
            const size_t frameBytes = size_t(output->AudioChannels()) * 2;
            if (frameBytes == 0) break;
            if (!output->WriteAudio(item.data.data(), item.data.size(), samples, &error)) break;
            samples += int64_t(item.data.size() / frameBytes);
        }
    }
    output->Finish(&error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // One thread for every codec: the same input runs the same way each time.
    QTMLTestSetCodecThreads(1);
    mediahost::RegisterHostCodecsAndFormats();
    PluginSlotFunction slot = nullptr;
    plugin_open(&slot);
    g_qtFormat = av_find_output_format("qt");
    if (!g_qtFormat || !mediahost::HostInputFormat()) {
        fprintf(stderr, "the output format \"qt\" or the host's reader is missing\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzzfile::MemoryFile in(data, size);
    const fuzzfile::MemoryFile out(nullptr, 0);
    if (!in.ok() || !out.ok()) return 0;
    // Only what the host reads itself: YUV4MPEG2 and WAVE, told by the
    // first bytes as mediahost tells them.
    std::string error;
    const auto file = mediahost::InputFile::Open(in.path(), &error);
    if (!file || mediahost::DefaultInputFormat(*file) != "host") return 0;
    WriteThroughQt(file->ReadPath(), out.path(), size);
    return 0;
}
