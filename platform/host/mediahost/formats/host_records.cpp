// The host's own records, registered before the module is loaded so that
// `mediahost formats` lists them beside the module's.
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/system_ffmpeg/av_util.h"

namespace mediahost {

void RegisterHostFormats() {
    av_register_input_format(HostInputFormat());
    av_register_output_format(Y4mOutputFormat());
    av_register_output_format(WavOutputFormat());
    av_register_output_format(SystemOutputFormat());
}

void RegisterHostCodecsAndFormats() {
    // Before anything reads or writes with the system FFmpeg.
    sysav::QuietLogs();
    RegisterHostCodecs();
    RegisterHostFormats();
}

}  // namespace mediahost
