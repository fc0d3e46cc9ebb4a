// Opening an untrusted input with libavformat so that it reads only itself:
// the name is a plain file path (never a URL or another protocol), only the
// file protocol is allowed, demuxers that open further inputs (playlists,
// concatenation scripts, image sequences, session descriptions, external
// data references, sibling files) are refused, and no second file can be
// opened through the context.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace avinput {

// avformat_open_input for `path`; `options` as avformat_open_input takes
// them (may be null). Returns libavformat's result; on failure *ctx is null.
// A path /proc/self/fd/N that names a stream (a pipe, FIFO, socket or
// character device) is read from descriptor N itself, from where it stands:
// opening it again would wait for a FIFO's writer anew, and a stream's bytes
// go to one reader only. The descriptor stays open.
int OpenSingleFile(AVFormatContext **ctx, const std::string &path,
                   AVDictionary **options = nullptr);

// The demuxers that read a single file, as a libavformat format list.
const std::string &SingleFileDemuxers();

// The URL under which `path` is opened: the file protocol with the whole path.
std::string FileUrl(const std::string &path);

// The descriptor N of a path /proc/self/fd/N that names a stream, else -1.
int StreamDescriptor(const std::string &path);

}  // namespace avinput
