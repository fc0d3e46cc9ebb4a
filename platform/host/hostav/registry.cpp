// Registration lists of the host framework and the look-ups over them.
//
// Each list is linked through the records' own `next` fields, in registration
// order, so the first record registered for an id or a name wins a look-up.
// The host registers its records at start-up; the lock only keeps two
// registrations from tearing a list apart.
#include "hostav/host_framework.h"

#include <mutex>
#include <strings.h>
#include <string.h>

namespace {

std::mutex g_registryLock;
AVCodec *g_firstCodec = nullptr;
AVInputFormat *g_firstInputFormat = nullptr;
AVOutputFormat *g_firstOutputFormat = nullptr;

// Appends `record` at the tail of the list. A record already in the list
// (registered twice) is left where it is: relinking it would make a loop.
template <typename Record>
void AppendOnce(Record *&head, Record *record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(g_registryLock);
    Record **link = &head;
    while (*link) {
        if (*link == record) return;
        link = &(*link)->next;
    }
    // A `next` left over from elsewhere must not drag foreign records in.
    record->next = nullptr;
    *link = record;
}

// True when `name` is `wanted` or one entry of a comma-separated name list
// such as "mov,mp4".
bool NameListContains(const char *names, const char *wanted) {
    if (!names || !wanted || !*wanted) return false;
    const size_t wantedLength = strlen(wanted);
    const char *entry = names;
    while (true) {
        const char *comma = strchr(entry, ',');
        const size_t length = comma ? size_t(comma - entry) : strlen(entry);
        if (length == wantedLength && strncmp(entry, wanted, length) == 0) return true;
        if (!comma) return false;
        entry = comma + 1;
    }
}

// True when the file name's extension is in the comma-separated list,
// compared without regard to case.
bool ExtensionMatches(const char *filename, const char *extensions) {
    if (!filename || !extensions) return false;
    const char *dot = strrchr(filename, '.');
    const char *slash = strrchr(filename, '/');
    if (!dot || (slash && dot < slash) || !dot[1]) return false;
    const char *ext = dot + 1;
    const size_t extLength = strlen(ext);
    const char *entry = extensions;
    while (true) {
        const char *comma = strchr(entry, ',');
        const size_t length = comma ? size_t(comma - entry) : strlen(entry);
        if (length == extLength && strncasecmp(entry, ext, length) == 0) return true;
        if (!comma) return false;
        entry = comma + 1;
    }
}

AVCodec *FindCodec(int id, bool encoder) {
    for (AVCodec *c = g_firstCodec; c; c = c->next) {
        if (c->id == id && (encoder ? c->encode != nullptr : c->decode != nullptr)) return c;
    }
    return nullptr;
}

AVCodec *FindCodecByName(const char *name, bool encoder) {
    if (!name) return nullptr;
    for (AVCodec *c = g_firstCodec; c; c = c->next) {
        if (c->name && strcmp(c->name, name) == 0 &&
            (encoder ? c->encode != nullptr : c->decode != nullptr))
            return c;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void register_avcodec(AVCodec *codec) { AppendOnce(g_firstCodec, codec); }
void av_register_input_format(AVInputFormat *format) { AppendOnce(g_firstInputFormat, format); }
void av_register_output_format(AVOutputFormat *format) { AppendOnce(g_firstOutputFormat, format); }

AVCodec *av_first_codec(void) { return g_firstCodec; }
AVInputFormat *av_first_input_format(void) { return g_firstInputFormat; }
AVOutputFormat *av_first_output_format(void) { return g_firstOutputFormat; }

AVCodec *avcodec_find_encoder(int id) { return FindCodec(id, true); }
AVCodec *avcodec_find_decoder(int id) { return FindCodec(id, false); }
AVCodec *avcodec_find_encoder_by_name(const char *name) { return FindCodecByName(name, true); }
AVCodec *avcodec_find_decoder_by_name(const char *name) { return FindCodecByName(name, false); }

AVInputFormat *av_find_input_format(const char *short_name) {
    for (AVInputFormat *f = g_firstInputFormat; f; f = f->next) {
        if (NameListContains(f->name, short_name)) return f;
    }
    return nullptr;
}

AVOutputFormat *av_find_output_format(const char *short_name) {
    for (AVOutputFormat *f = g_firstOutputFormat; f; f = f->next) {
        if (NameListContains(f->name, short_name)) return f;
    }
    return nullptr;
}

AVOutputFormat *guess_format(const char *short_name, const char *filename,
                             const char *mime_type) {
    // A name outweighs a MIME type, which outweighs an extension.
    AVOutputFormat *best = nullptr;
    int bestScore = 0;
    for (AVOutputFormat *f = g_firstOutputFormat; f; f = f->next) {
        int score = 0;
        if (NameListContains(f->name, short_name)) score += 100;
        if (mime_type && f->mime_type && strcmp(f->mime_type, mime_type) == 0) score += 10;
        if (ExtensionMatches(filename, f->extensions)) score += 5;
        if (score > bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

AVInputFormat *av_probe_input_format(AVProbeData *pd, int is_opened) {
    if (!pd) return nullptr;
    AVInputFormat *best = nullptr;
    int bestScore = 0;
    for (AVInputFormat *f = g_firstInputFormat; f; f = f->next) {
        // An opened byte stream suits only formats that read through it.
        const bool readsByName = (f->flags & AVFMT_NOFILE) != 0;
        if ((is_opened != 0) == readsByName) continue;
        int score = 0;
        if (f->read_probe)
            score = f->read_probe(pd);
        else if (ExtensionMatches(pd->filename, f->extensions))
            score = 50;
        // Score 0 is "not mine": such formats are taken by name only.
        if (score > bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

}  // extern "C"
