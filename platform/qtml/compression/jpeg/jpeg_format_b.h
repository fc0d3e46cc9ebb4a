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

// The two halves of that, for a caller that has the entropy-coded data
// unstuffed already. Begin writes the field up to its data from the
// picture's segments before the scan (in `jpeg`, SOI to the end of the scan
// header at least) and gives where the scan header ends; the caller appends
// the data to `field` and calls Finish, which fills in the sizes.
OSErr BeginFormatBField(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field,
                        size_t &scanEnd);
void FinishFormatBField(std::vector<uint8_t> &field);

}  // namespace qtml
