// The callbacks of the module's records, as the host calls them.
#pragma once

#include "host_framework.h"

// Ignores its arguments and returns 0: the codecs' init and close, the
// demuxer's probe, and the function plugin_open hands back.
extern "C" int qt_nop();

// Input format "qt".
int qt_read_header(AVFormatContext *s, AVFormatParameters *ap);
int qt_read_packet(AVFormatContext *s, AVPacket *pkt);
int qt_read_close(AVFormatContext *s);
// Every stream of "qt" counts microseconds, so `timestamp` does whichever
// stream it names (or none, -1). 0 once the streams moved, -1 otherwise.
int qt_read_seek(AVFormatContext *s, int stream_index, int64_t timestamp, int flags);
int64_t qt_read_timestamp(AVFormatContext *s, int stream_index, int64_t *pos,
                          int64_t pos_limit);

// Output format "qt".
int qt_write_header(AVFormatContext *s);
int qt_write_packet(AVFormatContext *s, AVPacket *pkt);
int qt_write_trailer(AVFormatContext *s);
