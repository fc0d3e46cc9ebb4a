// The tag library over libavformat's metadata, which reads iTunes-style
// tags ('ilst') and QuickTime user-data tags ('udta' ©nam, ©ART, ...) into the
// same keys.
#include "mp4tagparse/Mp4TagParse.h"
#include "tag_boxes.h"

#include "platform/input_mending/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// A QuickTime-family file's tag boxes, read by libavformat from memory.
struct BytesReader {
    const std::string &bytes;
    int64_t at = 0;
};

int ReadBytes(void *opaque, uint8_t *out, int size) {
    auto *reader = static_cast<BytesReader *>(opaque);
    const int64_t left = int64_t(reader->bytes.size()) - reader->at;
    const int n = int(std::min<int64_t>(size, left));
    if (n <= 0) return AVERROR_EOF;
    std::memcpy(out, reader->bytes.data() + reader->at, size_t(n));
    reader->at += n;
    return n;
}

int64_t SeekBytes(void *opaque, int64_t offset, int whence) {
    auto *reader = static_cast<BytesReader *>(opaque);
    const int64_t size = int64_t(reader->bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    int64_t to = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) to += reader->at;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END) to += size;
    if (to < 0 || to > size) return AVERROR(EINVAL);
    reader->at = to;
    return to;
}

int OpenNothing(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

// Opens `movie` as a QuickTime file and hands its context to `use`.
template <typename Use>
bool ReadMovieInMemory(const std::string &movie, Use use) {
    BytesReader reader{movie};
    const int bufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    AVIOContext *pb = buffer ? avio_alloc_context(buffer, bufferSize, 0, &reader, ReadBytes, nullptr, SeekBytes)
                             : nullptr;
    AVFormatContext *context = pb ? avformat_alloc_context() : nullptr;
    bool opened = false;
    if (context) {
        context->pb = pb;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->io_open = OpenNothing;  // no data references, no second input
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "enable_drefs", "0", 0);
        // On failure avformat_open_input frees the context but not our reader.
        opened = avformat_open_input(&context, nullptr, av_find_input_format("mov"), &opts) >= 0;
        av_dict_free(&opts);
    }
    if (opened) {
        try {
            use(context);
        } catch (...) {
            avformat_close_input(&context);
            if (pb) av_freep(&pb->buffer);
            avio_context_free(&pb);
            throw;
        }
        avformat_close_input(&context);
    }
    if (pb) av_freep(&pb->buffer);
    else av_free(buffer);
    avio_context_free(&pb);
    return opened;
}

}  // namespace

struct CMp4TagParse::Tags {
    enum Field { kName, kArtist, kAlbum, kGenre, kComment, kFieldCount };
    std::string text[kFieldCount];
    bool found[kFieldCount] = {};

    // The first of the keys that the file has, case-insensitive.
    void Take(Field field, const AVDictionary *metadata, const char *const *keys) {
        for (; *keys; ++keys) {
            const AVDictionaryEntry *entry = av_dict_get(metadata, *keys, nullptr, 0);
            if (entry && entry->value) {
                text[field] = entry->value;
                found[field] = true;
                return;
            }
        }
    }

    void TakeAll(const AVDictionary *metadata) {
        static const char *const kNameKeys[] = {"title", nullptr};
        static const char *const kArtistKeys[] = {"artist", "author", nullptr};
        static const char *const kAlbumKeys[] = {"album", nullptr};
        static const char *const kGenreKeys[] = {"genre", nullptr};
        static const char *const kCommentKeys[] = {"comment", nullptr};
        Take(kName, metadata, kNameKeys);
        Take(kArtist, metadata, kArtistKeys);
        Take(kAlbum, metadata, kAlbumKeys);
        Take(kGenre, metadata, kGenreKeys);
        Take(kComment, metadata, kCommentKeys);
    }

    void ReadFile(const char *fileName) {
        // A QuickTime-family file's tags are read from its tag boxes alone.
        std::string movie;
        if (tagboxes::GatherTagBoxes(fileName, &movie) &&
            ReadMovieInMemory(movie, [this](AVFormatContext *context) { TakeAll(context->metadata); }))
            return;
        AVFormatContext *context = nullptr;
        if (avinput::OpenSingleFile(&context, fileName) < 0) return;
        try {
            TakeAll(context->metadata);
        } catch (...) {
            avformat_close_input(&context);
            throw;
        }
        avformat_close_input(&context);
    }

    int Get(Field field, char **value) {
        if (!found[field]) return 0;
        if (value) *value = &text[field][0];
        return 1;
    }
};

CMp4TagParse::CMp4TagParse(const char *fileName) : tags_(new (std::nothrow) Tags) {
    if (!tags_ || !fileName) return;
    try {
        tags_->ReadFile(fileName);
    } catch (...) {
        // Out of memory while copying texts: the file reads as having no tags.
        delete tags_;
        tags_ = nullptr;
    }
}

CMp4TagParse::~CMp4TagParse() { delete tags_; }

int CMp4TagParse::MP4Get_metadata_name(char **value) {
    return tags_ ? tags_->Get(Tags::kName, value) : 0;
}
int CMp4TagParse::MP4Get_metadata_artist(char **value) {
    return tags_ ? tags_->Get(Tags::kArtist, value) : 0;
}
int CMp4TagParse::MP4Get_metadata_album(char **value) {
    return tags_ ? tags_->Get(Tags::kAlbum, value) : 0;
}
int CMp4TagParse::MP4Get_metadata_genre(char **value) {
    return tags_ ? tags_->Get(Tags::kGenre, value) : 0;
}
int CMp4TagParse::MP4Get_metadata_comment(char **value) {
    return tags_ ? tags_->Get(Tags::kComment, value) : 0;
}
