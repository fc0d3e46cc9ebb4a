// The output and input format records "qt".
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/format_callbacks.h"
#include "qt_plugin/plugin_records.h"

namespace {

AVOutputFormat MakeMuxer() {
    AVOutputFormat format{};
    format.name = "qt";
    format.long_name = "qt format";
    format.extensions = "mov";
    format.priv_data_size = 1;
    format.audio_codec = CODEC_ID_MPEG4AAC_QT;
    format.video_codec = CODEC_ID_MPEG4_QT;
    format.write_header = qt_write_header;
    format.write_packet = qt_write_packet;
    format.write_trailer = qt_write_trailer;
    return format;
}

// No extensions and a probe that always scores 0: the host takes "qt" for
// reading only by name.
AVInputFormat MakeDemuxer() {
    AVInputFormat format{};
    format.name = "qt";
    format.long_name = "qt format";
    format.priv_data_size = 1;
    format.read_probe = NopCallback<int (*)(AVProbeData *)>();
    format.read_header = qt_read_header;
    format.read_packet = qt_read_packet;
    format.read_close = qt_read_close;
    format.read_seek = qt_read_seek;
    format.read_timestamp = qt_read_timestamp;
    return format;
}

}  // namespace

AVOutputFormat qt_muxer = MakeMuxer();
AVInputFormat qt_demuxer = MakeDemuxer();
