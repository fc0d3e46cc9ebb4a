// The module's entry point and its do-nothing callback.
#include "qt_plugin/plugin_records.h"

extern "C" int qt_nop() { return 0; }

extern "C" int plugin_open(PluginSlotFunction *slot) {
    if (slot) *slot = qt_nop;
    register_avcodec(&mpeg4_qt_encoder);
    register_avcodec(&mpeg4aac_qt_encoder);
    register_avcodec(&mpeg4_qt_decoder);
    register_avcodec(&mpeg4aac_qt_decoder);
    av_register_output_format(&qt_muxer);
    av_register_input_format(&qt_demuxer);
    return 0;
}
