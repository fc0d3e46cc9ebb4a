// What a sound compressor of this platform may take beyond QuickTime 7's.
// QuickTime 7's converters do not know the selector (they answer
// siUnknownInfoType); the writer then keeps the compressor's default.
#pragma once

#include "quicktime/QuickTime.h"

namespace qtwriter {

// The bit rate to compress at, bits per second (a uint32_t), set before the
// conversion begins. Compressors of formats without a bit rate to choose
// answer siUnknownInfoType.
constexpr OSType kCompressionBitRate = QT_FOURCC('c', 'b', 'r', 't');

}  // namespace qtwriter
