// The module's own host codec ids: the pass-through codecs, the output
// format's default codecs and the demuxer's streams.
#pragma once

enum : int {
    CODEC_ID_MPEG4_QT = static_cast<int>(0xA0544D56u),     // 'V','M','T',0xA0 in memory
    CODEC_ID_MPEG4AAC_QT = static_cast<int>(0xA0544D41u),  // 'A','M','T',0xA0 in memory
};
