// Gives a baseline JPEG picture Huffman tables fitted to its own symbols.
// libavcodec's Motion JPEG encoder fits its tables to each picture only when
// it runs on one thread; with slice threads it keeps the standard's example
// tables, and pictures come out about an eighth larger. The picture's
// entropy-coded data is decoded into its symbols (the coefficients are not
// rebuilt), the best tables for their counts are made, and the same symbols
// are written again with them: the decoded picture does not change by a bit.
// Segments between restart markers are independent, so both passes run on
// the caller's threads, one segment a job.
#pragma once

#include "platform/qtml/compression/run_jobs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

// Writes `jpeg` with fitted tables into `out`. False, with `out` left
// unspecified, for a picture it does not take apart (not baseline Huffman,
// more than one scan, damaged) or that would come out no smaller; the caller
// then keeps the picture as it is.
bool RefitJpegHuffmanTables(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &out,
                            const RunJobs &run);

}  // namespace qtml
