// Output format "qt": not yet able to write; every header fails.
#include "qt_plugin/format_callbacks.h"

int qt_write_header(AVFormatContext *) { return -1; }
int qt_write_packet(AVFormatContext *, AVPacket *) { return 0; }
int qt_write_trailer(AVFormatContext *) { return 0; }
