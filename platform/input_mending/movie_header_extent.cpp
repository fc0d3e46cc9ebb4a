#include "platform/input_mending/movie_header_extent.h"

#include "platform/input_mending/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <cstring>

namespace avinput {
namespace {

// Types of the boxes that lie at the top of QuickTime and MP4 files; a walk
// that meets another is not in such a file (or has lost its way) and stops.
bool TopLevelType(const uint8_t *type) {
    static const char *const kTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot",
                                         "uuid", "meta", "styp", "sidx", "moof", "mfra", "pdin",
                                         "junk", "prfl", "PICT"};
    for (const char *t : kTypes)
        if (std::memcmp(type, t, 4) == 0) return true;
    return false;
}

// The file's top-level boxes, walked from its start: true when one before
// the movie header, or the header itself, ends past the end of the file.
bool BoxesRunPastEnd(AVIOContext *pb) {
    const int64_t fileSize = avio_size(pb);
    if (fileSize <= 0) return false;
    for (int64_t at = 0; at < fileSize;) {
        uint8_t header[16];
        const int64_t left = fileSize - at;
        // A box header cut off after boxes of a QuickTime file.
        if (left < 8) return at > 0;
        if (avio_seek(pb, at, SEEK_SET) != at || avio_read(pb, header, 8) != 8) return false;
        if (!TopLevelType(header + 4)) return false;
        int64_t size = AV_RB32(header);
        const bool movie = std::memcmp(header + 4, "moov", 4) == 0;
        if (size == 1) {  // a 64-bit size follows the type
            if (left < 16) return true;
            if (avio_read(pb, header + 8, 8) != 8) return false;
            const uint64_t large = AV_RB64(header + 8);
            if (large < 16) return false;
            if (large > uint64_t(left)) return true;
            size = int64_t(large);
        } else if (size == 0) {
            return false;  // the box runs to the end of the file
        } else if (size < 8) {
            return false;  // no box: libavformat decides what the file is
        }
        if (size > left) return true;
        if (movie) return false;
        at += size;
    }
    return false;  // no movie header at all: not for this check to say
}

}  // namespace

bool MovieHeaderRunsPastEnd(AVFormatContext *ctx) {
    if (!ctx || !ctx->pb || !ctx->iformat || !std::strstr(ctx->iformat->name, "mov")) return false;
    const int64_t kept = avio_tell(ctx->pb);
    const bool cut = BoxesRunPastEnd(ctx->pb);
    avio_seek(ctx->pb, kept, SEEK_SET);
    return cut;
}

bool MovieHeaderRunsPastEnd(const std::string &path) {
    // A stream has no end to measure, and its bytes are for its reader.
    if (StreamDescriptor(path) >= 0) return false;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext *pb = nullptr;
    const int opened = avio_open2(&pb, FileUrl(path).c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || !pb) return false;
    const bool cut = BoxesRunPastEnd(pb);
    avio_closep(&pb);
    return cut;
}

}  // namespace avinput
