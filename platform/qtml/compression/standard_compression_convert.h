// '2vuy' pictures split into the planar 4:2:0 pictures the JPEG and MPEG
// encoders take, in one pass that also stretches to JPEG's full range.
#pragma once

#include <cstdint>

struct AVFrame;

namespace qtml {

// Fills rows [firstRow, endRow) of `picture` (planar 4:2:0 of the picture's
// size) from a '2vuy' picture; firstRow is even, so that bands of rows can be
// converted apart. The chroma of each row pair is the average of its two rows,
// rounded up, as libswscale's unscaled conversion gives; a last lone row
// gives its own. An odd last pixel takes the Cr of its own pair where the
// rows hold whole pairs (row bytes of at least 2 x width + 2), else its
// neighbour's. `fullRange` maps video range to the full range on the way.
void Convert2vuyRows(const uint8_t *pixels, int rowBytes, int firstRow, int endRow,
                     bool fullRange, AVFrame *picture);

}  // namespace qtml
