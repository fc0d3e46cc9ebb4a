// A JPEG picture coded in independent segments (restart markers between
// them, as the row encoder writes it) joined into one Motion JPEG format B
// field: format B holds no restart markers, so the segments become one
// entropy-coded segment with Huffman tables fitted to the picture. After a
// restart the DC predictions begin again from 0; in one segment they run on,
// so the first DC difference of each component in each segment is coded
// again from the value the segment before ended with. Everything else is a
// copy of bits: the picture decodes to exactly the same pixels.
#pragma once

#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

// Writes `jpeg` as one format B field into `field`, the symbols of each
// segment decoded and written again as jobs of `run`. False, with `field`
// left unspecified, for a picture it does not take apart (not baseline
// Huffman, more than one scan or four components, damaged).
bool JoinJpegSegmentsAsFormatB(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field,
                               const RunJobs &run);

}  // namespace qtml
