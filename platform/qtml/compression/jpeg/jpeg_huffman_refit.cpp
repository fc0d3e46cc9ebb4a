/*
 * Rebuilds the file from three sources: byte ranges copied from the input, newly fitted tables,
 * and segments encoded again in place. The symbol counts of all segments are summed first, so one
 * set of tables serves the whole scan, and the encoding pass can start only after every segment is
 * decoded.
 */
#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"
#include "platform/qtml/compression/jpeg/jpeg_scan_symbols.h"

namespace qtml {

bool RefitJpegHuffmanTables(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &out,
                            const RunJobs &run) {
    using namespace jpegscan;
    ParsedPicture picture;
    std::vector<Segment> segments;
    if (!DecodeSegments(jpeg, size, false, run, picture, segments)) return false;
    const size_t count = segments.size();
    std::array<JpegHuffmanTable, kSlots> fitted;
    CodeTable codes;
    if (!FitTables(picture, TotalFrequencies(segments), fitted, codes)) return false;
    run(int(count), [&](int i) { EncodeSegment(codes, true, segments[size_t(i)]); });

    out.clear();
    out.reserve(size);
    out.push_back(0xFF);
    out.push_back(0xD8);  // start of image
    for (const auto &k : picture.kept) out.insert(out.end(), jpeg + k.first, jpeg + k.second);
    AppendHuffmanTables(picture, fitted, out);
    out.insert(out.end(), jpeg + picture.scanHeader.first, jpeg + picture.scanHeader.second);
    for (size_t i = 0; i < count; ++i) {
        out.insert(out.end(), segments[i].coded.begin(), segments[i].coded.end());
        if (i + 1 < count) {
            out.push_back(0xFF);
            // There is one restart marker fewer than segments, so index i is valid only while
            // another segment follows.
            out.push_back(picture.restartMarkers[i]);
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);  // end of image
    return out.size() < size;
}

}  // namespace qtml
