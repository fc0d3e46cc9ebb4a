// Opening a conversion's output: its streams added with their encoders, the
// qt output's checks of sizes, channels and rates, the facts of the input
// that the output describes, and a refusal of the qt muxer named by what
// the module printed.
#pragma once

#include "hostav/host_framework.h"
#include "platform/host/mediahost/convert_options/tag_options.h"
#include "platform/host/mediahost/convert_options/video_coding.h"
#include "platform/host/mediahost/outputs/output_choice.h"
#include "platform/host/mediahost/outputs/output_session.h"
#include "platform/host/mediahost/outputs/output_target.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/pipeline/convert_pipeline.h"
#include "platform/host/system_ffmpeg/media_probe.h"
#include "platform/host/mediahost/timing/cfr_scheduler.h"

#include <functional>
#include <memory>
#include <string>

namespace mediahost {

// What the output is opened to hold.
struct OutputPlan {
    OutputChoice choice;
    bool video = false, audio = false;
    int video_codec_id = 0, audio_codec_id = 0;
    std::string vcodec, acodec;  // the qt output's names, for its checks and messages
    int width = 0, height = 0;
    FrameRate rate;
    VideoCoding coding;
    int audio_bit_rate = 0;  // 0: the compressor's own
    int sample_rate = 0, channels = 0;
    // The input's records of the streams converted: the pictures' aspect
    // and colours, the sound's speakers.
    const AVCodecContext *video_in = nullptr;
    const AVCodecContext *audio_in = nullptr;
    ChromaLocation chroma_location = CHROMA_LOC_UNSPECIFIED;
    char interlacing = 'p', color_range = 0;  // named by a y4m header
    // The module's muxer and compressors on a thread of their own.
    bool mux_on_own_thread = false;
    MovieTags tags;  // the qt output's
    bool faststart = false;
};

// Fills in what `plan` (its choice and kinds set) takes from the input and
// the options: the streams' sizes and records; where the chroma sits (as the
// reader says, else, for a y4m header, which names it, from the look at the
// first picture); the y4m header's fields and range; the qt output's tags,
// layout and whether its muxer gets a thread of its own. `first_picture`
// takes the look, only when one is needed.
void DescribeInput(const ConvertOptions &options, const InputSession &input,
                   const std::function<const sysav::FirstPicture &()> &first_picture,
                   OutputPlan *plan);

// The output, begun (its header written) into `target`; null with `error`.
std::unique_ptr<OutputSession> OpenOutput(const OutputPlan &plan, OutputTarget &target,
                                          std::string *error);

// Why the qt muxer would not begin, from the module's own lines, which name
// the half that failed when it was the compressor or the sound converter:
// that half of what was asked is named, else both.
std::string QtMuxerRefusal(const OutputPlan &plan, const std::string &module_lines);

}  // namespace mediahost
