#include "platform/host/mediahost/pipeline/output_opening.h"

#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/pipeline/y4m_header_facts.h"
#include "platform/host/mediahost/reports/module_lines.h"

namespace mediahost {
namespace {

bool IsQt(const OutputPlan &plan) { return std::string(plan.choice.format->name) == "qt"; }

bool AddVideo(const OutputPlan &plan, OutputSession &output, std::string *error) {
    const bool qt_output = IsQt(plan);
    AVCodec *encoder = qt_output ? avcodec_find_encoder_by_name("mpeg4_qt")
                                 : avcodec_find_encoder(plan.video_codec_id);
    if (!encoder) {
        *error = "no video encoder for the " + std::string(plan.choice.format->name) + " output";
        return false;
    }
    if (qt_output) {
        const std::string problem = PictureSizeProblem(plan.vcodec, plan.width, plan.height);
        if (!problem.empty()) {
            *error = problem;
            return false;
        }
    }
    if (!output.AddVideo(plan.video_codec_id, encoder, plan.width, plan.height, plan.rate, error))
        return false;
    output.SetVideoCoding(plan.coding.global_quality, plan.coding.gop_size);
    output.SetPixelAspect(plan.video_in->sample_aspect_ratio);
    output.SetChromaLocation(plan.chroma_location);
    output.SetColors(plan.video_in->color_primaries, plan.video_in->color_trc,
                     plan.video_in->colorspace);
    output.SetInterlacing(plan.interlacing);
    output.SetColorRange(plan.color_range);
    return true;
}

bool AddAudio(const OutputPlan &plan, OutputSession &output, std::string *error) {
    const bool qt_output = IsQt(plan);
    AVCodec *encoder = qt_output ? avcodec_find_encoder_by_name("mpeg4aac_qt")
                                 : avcodec_find_encoder(plan.audio_codec_id);
    if (!encoder) {
        *error = "no audio encoder for the " + std::string(plan.choice.format->name) + " output";
        return false;
    }
    if (qt_output) {
        std::string problem = SoundChannelsProblem(plan.acodec, plan.channels);
        if (problem.empty()) problem = SoundRateProblem(plan.acodec, plan.sample_rate);
        if (!problem.empty()) {
            *error = problem;
            return false;
        }
    }
    if (!output.AddAudio(plan.audio_codec_id, encoder, plan.sample_rate, plan.channels, error))
        return false;
    output.SetAudioBitRate(plan.audio_bit_rate);
    output.SetChannelLayout(plan.audio_in->channel_layout);
    return true;
}

}  // namespace

void DescribeInput(const ConvertOptions &opts, const InputSession &input,
                   const std::function<const sysav::FirstPicture &()> &first_picture,
                   OutputPlan *plan) {
    const AVFormatContext *ctx = input.Context();
    plan->vcodec = opts.vcodec;
    plan->acodec = opts.acodec;
    const bool y4m = plan->choice.format == Y4mOutputFormat();
    if (plan->video) {
        plan->video_in = ctx->streams[input.VideoStream()]->codec;
        plan->width = plan->video_in->width;
        plan->height = plan->video_in->height;
        plan->chroma_location = plan->video_in->chroma_sample_location;
        if (plan->chroma_location == CHROMA_LOC_UNSPECIFIED && y4m)
            plan->chroma_location = ChromaLocationOf(first_picture());
        if (y4m) {
            plan->interlacing = Y4mInterlacing(first_picture());
            plan->color_range = Y4mColorRange(first_picture());
        }
    }
    if (plan->audio) {
        plan->audio_in = ctx->streams[input.AudioStream()]->codec;
        plan->sample_rate = plan->audio_in->sample_rate;
        plan->channels = plan->audio_in->channels;
    }
    if (!IsQt(*plan)) return;
    // With the host's own reader the module's muxer and compressors work on
    // a thread of their own while the next picture is read and handed over.
    // The module's reader stays on the caller's thread with its writer: the
    // two share the QuickTime services' state.
    plan->mux_on_own_thread = ctx->iformat == HostInputFormat();
    plan->tags = TagsOf(ctx);
    ApplyTagAssignments(opts.tags.assignments, &plan->tags);  // checked before
    plan->faststart = opts.faststart;
}

std::string QtMuxerRefusal(const OutputPlan &plan, const std::string &lines) {
    const bool video_failed = lines.find("SCCompressSequence") != std::string::npos;
    const bool sound_failed = lines.find("SoundConverter") != std::string::npos ||
                              lines.find("ConverterErr") != std::string::npos;
    const bool video = plan.video && !(sound_failed && !video_failed);
    const bool sound = plan.audio && !(video_failed && !sound_failed);
    return "the qt muxer cannot write " +
           (video ? plan.vcodec + " video at " + std::to_string(plan.width) + "x" +
                        std::to_string(plan.height)
                  : std::string()) +
           (video && sound ? " with " : "") + (sound ? plan.acodec + " sound" : std::string()) +
           " here" + FoldedModuleLines(lines);
}

std::unique_ptr<OutputSession> OpenOutput(const OutputPlan &plan, OutputTarget &target,
                                          std::string *error) {
    std::unique_ptr<OutputSession> output =
        OutputSession::Create(plan.choice.format, target.WritePath(), target.Fd(),
                              plan.choice.system_muxer, error);
    if (!output) return nullptr;
    if (plan.video && !AddVideo(plan, *output, error)) return nullptr;
    if (plan.audio && !AddAudio(plan, *output, error)) return nullptr;
    const bool qt_output = IsQt(plan);
    if (plan.mux_on_own_thread) output->MuxOnItsOwnThread();
    if (qt_output) {
        output->SetTags(plan.tags);
        output->SetMovieFlags(plan.faststart ? FF_MOV_FLAG_FASTSTART : 0);
    }
    if (!output->Begin(error)) {
        if (qt_output) *error = QtMuxerRefusal(plan, target.TakeCaughtLines());
        return nullptr;
    }
    return output;
}

}  // namespace mediahost
