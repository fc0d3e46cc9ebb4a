// `convert --quality`, `-q:v` and `-g`: how the qt output compresses its
// pictures. They reach the module's muxer as the output stream's
// global_quality and gop_size; without them both stay 0 and the compressor
// keeps its defaults.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"

#include <string>

namespace mediahost {

struct VideoCodingOptions {
    int quantiser = 0;           // from --quality or -q:v; 0: not given
    bool lossless = false;       // --quality lossless
    int key_frame_interval = 0;  // -g; 0: not given
};

// The option names the checks below look up in GivenOptions.
inline const char *const kQualityOption = "--quality";
inline const char *const kQuantiserOption = "-qscale:v";
inline const char *const kKeyFrameOption = "-g";

// The coarsest quantiser the compressors here are driven at.
constexpr int kCoarsestQuantiser = 24;

void AddVideoCodingOptions(Command &cmd, VideoCodingOptions *options);

// What the options ask of the output stream's codec context.
struct VideoCoding {
    int global_quality = 0;  // FF_QP2LAMBDA units; 0: the encoder's own
    int gop_size = 0;        // 0: the encoder's own
};

// Checks the options against the output (`vcodec` empty for an output other
// than qt), noting what cannot apply, and gives the codec context's values.
void ChooseVideoCoding(const VideoCodingOptions &options, const GivenOptions &given,
                       bool qt_output, const std::string &vcodec, VideoCoding *coding,
                       FirstUsageError *error);

}  // namespace mediahost
