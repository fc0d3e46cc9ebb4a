// The checks a conversion makes before it writes anything: the options
// against each other and against the output format, the system muxer
// against what the conversion delivers, and OUT against IN.
#pragma once

#include "hostav/host_framework.h"
#include "platform/host/mediahost/convert_options/trim_options.h"
#include "platform/host/mediahost/convert_options/video_coding.h"
#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/outputs/output_choice.h"
#include "platform/host/mediahost/pipeline/convert_pipeline.h"

#include <string>

namespace mediahost {

// What the options settle once checked.
struct CheckedOptions {
    OutputChoice choice;
    TrimSpan span;
    int video_codec_id = 0, audio_codec_id = 0;  // the qt output's, by --vcodec/--acodec
    VideoCoding coding;
    int audio_bit_rate = 0;  // -b:a; 0: the compressor's own
};

// Checks what the command line asks for, before any file is touched. Every
// check notes what is wrong; false with the one typed first in `error`.
bool CheckConvertOptions(const ConvertOptions &options, CheckedOptions *checked,
                         std::string *error);

// Whether the output holds pictures: not when its format has no video, nor
// for containers of sound alone, which take the sound of a movie with
// pictures, as ffmpeg's do.
bool OutputTakesPictures(const OutputChoice &choice);

// Why the system muxer cannot write this conversion (it cannot hold raw
// pictures or PCM, naming the outputs that can; or it is not one of the
// outputs this tool writes); "" when it can, or is not a system muxer.
std::string SystemMuxerProblem(const OutputChoice &choice, bool video, bool audio);

// Why OUT (or standard output, for "-") cannot be written: it is IN itself,
// also through links or a shell's "1<> IN"; "" when it is not.
std::string OutputIsInputProblem(const std::string &output, const InputFile &in);

}  // namespace mediahost
