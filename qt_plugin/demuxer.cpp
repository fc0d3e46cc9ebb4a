// Input format "qt": not yet able to read; every open fails.
#include "qt_plugin/format_callbacks.h"

int qt_read_header(AVFormatContext *, AVFormatParameters *) { return -1; }
int qt_read_packet(AVFormatContext *, AVPacket *) { return -1; }
int qt_read_close(AVFormatContext *) { return 0; }
int64_t qt_read_timestamp(AVFormatContext *, int, int64_t *, int64_t) { return 0; }
