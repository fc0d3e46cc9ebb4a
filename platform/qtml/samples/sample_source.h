// Where a media's sample bytes come from. They are read from the file when
// asked for and never kept from the open: QuickTime-family files by each
// sample's position, other containers through a demuxer of their own that
// reads forward and seeks only when asked for a sample out of order.
#pragma once

#include "quicktime/MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVPacket;

namespace qtml {

struct FileMedia;

class SampleSource {
public:
    virtual ~SampleSource() = default;

    // Copies `size` bytes from byte `offset` of sample `index` into `out`.
    // eofErr when the file ends before the sample does (the file is cut
    // short), ioErr when it cannot be read otherwise.
    virtual OSErr Copy(size_t index, int32_t offset, int32_t size, uint8_t *out) = 0;

    // Sample `index` whole, for a decoder: the packet's buffer, data and size
    // are set, with the padding decoders read past the end zeroed. Times and
    // flags are left to the caller. Errors as for Copy.
    virtual OSErr Packet(size_t index, AVPacket *pkt) = 0;
};

// Samples read by their position with pread on the movie's descriptor.
std::unique_ptr<SampleSource> MakePositionedSamples(const FileMedia &media);

// Samples read from the file at `path` through a demuxer of their own.
std::unique_ptr<SampleSource> MakeDemuxedSamples(const FileMedia &media, const std::string &path);

}  // namespace qtml
