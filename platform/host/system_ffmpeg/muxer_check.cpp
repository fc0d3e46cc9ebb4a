// Whether a system muxer takes what the host delivers, found by beginning a
// file that goes nowhere: the muxer's own header check is the only complete
// answer (several muxers cannot tell by their tag tables alone).
#include "platform/host/system_ffmpeg/media_writer.h"

#include <cstdio>

namespace sysav {
namespace {

bool Begins(const std::string &muxer_name, bool video, bool audio) {
    int64_t position = 0;
    ByteSink nowhere;
    nowhere.write = [&position](const uint8_t *, size_t size) {
        position += static_cast<int64_t>(size);
        return true;
    };
    // Seekable, so that muxers that go back to their header accept it.
    nowhere.seek = [&position](int64_t offset, int whence) -> int64_t {
        if (whence == SEEK_CUR) offset += position;
        else if (whence != SEEK_SET) return -1;
        return position = offset;
    };
    std::string error;
    auto writer = MediaWriter::Create(muxer_name, nowhere, &error);
    if (!writer) return false;
    constexpr int kSide = 16, kRate = 48000, kChannels = 2;
    if (video && writer->AddVideo(kSide, kSide, Rational{25, 1}) < 0) return false;
    if (audio && writer->AddAudio(kRate, kChannels) < 0) return false;
    return writer->Begin(&error);
}

}  // namespace

std::string RawStreamsProblem(const std::string &muxer_name, bool video, bool audio) {
    if (video && !Begins(muxer_name, true, false)) return "raw I420 pictures";
    if (audio && !Begins(muxer_name, false, true)) return "16-bit PCM sound";
    if (video && audio && !Begins(muxer_name, true, true))
        return "raw I420 pictures with 16-bit PCM sound";
    return "";
}

}  // namespace sysav
