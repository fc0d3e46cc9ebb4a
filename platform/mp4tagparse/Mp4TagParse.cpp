// The tag library over libavformat's metadata, which reads iTunes-style
// tags ('ilst') and QuickTime user-data tags ('udta' ©nam, ©ART, ...) into the
// same keys.
#include "Mp4TagParse.h"

#include "platform/avinput/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <new>
#include <string>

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

    void ReadFile(const char *fileName) {
        AVFormatContext *context = nullptr;
        if (avinput::OpenSingleFile(&context, fileName) < 0) return;
        static const char *const kNameKeys[] = {"title", nullptr};
        static const char *const kArtistKeys[] = {"artist", "author", nullptr};
        static const char *const kAlbumKeys[] = {"album", nullptr};
        static const char *const kGenreKeys[] = {"genre", nullptr};
        static const char *const kCommentKeys[] = {"comment", nullptr};
        try {
            Take(kName, context->metadata, kNameKeys);
            Take(kArtist, context->metadata, kArtistKeys);
            Take(kAlbum, context->metadata, kAlbumKeys);
            Take(kGenre, context->metadata, kGenreKeys);
            Take(kComment, context->metadata, kCommentKeys);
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
