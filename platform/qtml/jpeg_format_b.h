// Motion JPEG format B: a baseline JPEG picture rearranged the way QuickTime's
// 'mjpb' stores it. No markers at all: a header of big-endian offsets opens
// the field, followed by the quantisation tables, the Huffman tables, the
// frame and scan headers (each as its marker segment without the marker)
// and the entropy-coded data with its byte stuffing removed.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

// Rewrites the JPEG `jpeg` (SOI to EOI, one scan, no restart intervals) as
// one format B field into `field`. A picture the format cannot hold (restart
// markers, more than one scan, a cut or broken stream) gives codecErr.
OSErr RepackJpegAsFormatB(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field);

}  // namespace qtml
