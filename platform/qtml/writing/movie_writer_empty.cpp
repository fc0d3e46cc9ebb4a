// A movie without tracks. The muxer refuses to write one, but QuickTime
// stores such movies: a file type atom and a movie atom holding only its
// header.
#include "platform/qtml/writing/movie_writer_empty.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace qtml {
namespace {

constexpr uint32_t kMovieTimeScale = 600;

void WriteTag(AVIOContext *pb, const char (&tag)[5]) {
    avio_write(pb, reinterpret_cast<const unsigned char *>(tag), 4);
}

void WriteMovieHeader(AVIOContext *pb) {
    avio_wb32(pb, 108);
    WriteTag(pb, "mvhd");
    avio_wb32(pb, 0);  // version, flags
    avio_wb32(pb, 0);  // creation time
    avio_wb32(pb, 0);  // modification time
    avio_wb32(pb, kMovieTimeScale);
    avio_wb32(pb, 0);  // duration
    avio_wb32(pb, 0x00010000);  // preferred rate 1.0
    avio_wb16(pb, 0x0100);      // preferred volume 1.0
    for (int i = 0; i < 10; ++i) avio_w8(pb, 0);
    // Identity matrix.
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix) avio_wb32(pb, value);
    for (int i = 0; i < 6; ++i) avio_wb32(pb, 0);  // preview, poster, selection, current time
    avio_wb32(pb, 1);  // next track id
}

}  // namespace

int WriteEmptyMovie(AVIOContext *pb) {
    avio_wb32(pb, 20);
    WriteTag(pb, "ftyp");
    WriteTag(pb, "qt  ");
    avio_wb32(pb, 0x00000200);
    WriteTag(pb, "qt  ");
    avio_wb32(pb, 8 + 108);
    WriteTag(pb, "moov");
    WriteMovieHeader(pb);
    avio_flush(pb);
    return pb->error;
}

}  // namespace qtml
