/*
 * Lets libavformat demux a repaired movie that exists only as a plan and the broken file.
 * OpenRepairedMovie hangs a Source on a custom AVIOContext, whose callbacks read through
 * ReadRepairedBytes and keep the position in the Source. CloseRepairedMovie takes apart the format
 * context and then the stream, which libavformat does not own.
 */
#include "platform/qtml/repair/movie/repaired_movie_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace qtml::repair {
namespace {

constexpr int kBufferSize = 1 << 16;

struct Source {
    const RepairedFilePlan *plan;
    int fd;
    int64_t pos = 0;
};

int ReadPacket(void *opaque, uint8_t *buf, int size) {
    Source *s = static_cast<Source *>(opaque);
    const ssize_t got = ReadRepairedBytes(*s->plan, s->fd, s->pos, buf, size_t(size));
    if (got < 0) return AVERROR(EIO);
    // libavformat wants AVERROR_EOF at the end, not a count of 0.
    if (got == 0) return AVERROR_EOF;
    s->pos += got;
    return int(got);
}

int64_t Seek(void *opaque, int64_t offset, int whence) {
    Source *s = static_cast<Source *>(opaque);
    const int64_t size = s->plan->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += s->pos; break;
    case SEEK_END: offset += size; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    s->pos = offset;
    return offset;
}

// The buffer is freed through pb->buffer, since libavformat may have put another in place of the
// one allocated, and avio_context_free does not free it.
void FreeStream(AVIOContext *pb) {
    if (!pb) return;
    delete static_cast<Source *>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

}  // namespace

AVFormatContext *OpenRepairedMovie(const RepairedFilePlan *plan, int fd) {
    uint8_t *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
    Source *source = buffer ? new Source{plan, fd} : nullptr;
    AVIOContext *pb = source ? avio_alloc_context(buffer, kBufferSize, 0, source, ReadPacket, nullptr, Seek) : nullptr;
    AVFormatContext *ctx = pb ? avformat_alloc_context() : nullptr;
    if (!ctx) {
        // Once the stream exists, FreeStream reaches the source and the buffer through it; before
        // that they are freed one by one.
        if (pb) FreeStream(pb);
        else delete source, av_free(buffer);
        return nullptr;
    }
    ctx->pb = pb;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only its own bytes: the movie's data references are never followed.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "enable_drefs", "0", 0);
    const int opened = avformat_open_input(&ctx, nullptr, av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (opened < 0) {  // libavformat has freed the context, not the stream
        FreeStream(pb);
        return nullptr;
    }
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        CloseRepairedMovie(ctx);
        return nullptr;
    }
    return ctx;
}

void CloseRepairedMovie(AVFormatContext *ctx) {
    if (!ctx) return;
    // avformat_close_input frees the context and nulls the pointer, so the stream has to be taken
    // out of it first.
    AVIOContext *pb = ctx->pb;
    avformat_close_input(&ctx);
    FreeStream(pb);
}

}  // namespace qtml::repair
