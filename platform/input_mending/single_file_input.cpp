#include "platform/input_mending/single_file_input.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace avinput {
namespace {

// Demuxers that open other inputs on their own, or read devices and the
// network rather than the file they are given.
const char *const kOpensOtherInputs[] = {
    "concat",             // ffconcat scripts name other files
    "hls", "dash",        // playlists and manifests fetch their segments
    "imf",                // composition playlists open asset files
    "webm_dash_manifest", // a manifest of other files
    "image2",             // a name pattern reads a sequence of files
    "sdp", "rtp", "rtsp", "sap",  // sessions over the network
    "mlv",                // reads sibling chunk files beside the named one
    "vobsub",             // opens the .sub beside the .idx
    "lavfi", "alsa", "jack", "oss", "pulse", "openal", "fbdev", "kmsgrab", "x11grab",
    "video4linux2", "iec61883", "libdc1394", "libcdio", "avisynth", "vapoursynth",
};

bool OpensOtherInputs(const char *names) {
    // A demuxer's name may list several, separated by commas.
    for (const char *bad : kOpensOtherInputs)
        if (av_match_name(bad, names)) return true;
    return false;
}

// Only the first open of a context, its own file, is allowed; any later one
// (a demuxer reaching for a second input) is refused.
int OpenOnlyItself(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                   AVDictionary **options) {
    if (pb != &s->pb || s->pb || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
    if (!s->url || std::strcmp(url, s->url) != 0) return AVERROR(EPERM);
    AVDictionary *opts = nullptr;
    if (options) av_dict_copy(&opts, *options, 0);
    av_dict_set(&opts, "protocol_whitelist", s->protocol_whitelist ? s->protocol_whitelist : "file",
                0);
    const int r = avio_open2(pb, url, flags, &s->interrupt_callback, &opts);
    if (options) {
        av_dict_free(options);
        *options = opts;
    } else {
        av_dict_free(&opts);
    }
    return r;
}

}  // namespace

const std::string &SingleFileDemuxers() {
    static const std::string list = [] {
        std::string names;
        void *it = nullptr;
        while (const AVInputFormat *f = av_demuxer_iterate(&it)) {
            if (OpensOtherInputs(f->name)) continue;
            if (!names.empty()) names += ',';
            names += f->name;
        }
        return names;
    }();
    return list;
}

std::string FileUrl(const std::string &path) { return "file:" + path; }

int StreamDescriptor(const std::string &path) {
    static const std::string kPrefix = "/proc/self/fd/";
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
    const std::string digits = path.substr(kPrefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int fd = std::stoi(digits);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return -1;
    return fd;
}

int OpenSingleFile(AVFormatContext **ctx, const std::string &path, AVDictionary **options) {
    *ctx = nullptr;
    AVFormatContext *s = avformat_alloc_context();
    if (!s) return AVERROR(ENOMEM);
    s->io_open = OpenOnlyItself;
    AVDictionary *opts = nullptr;
    if (options) av_dict_copy(&opts, *options, 0);
    // A stream is read from the descriptor itself, through the pipe
    // protocol, which neither opens nor closes it; a file by its name.
    const int stream = StreamDescriptor(path);
    const std::string url = stream >= 0 ? "pipe:" + std::to_string(stream) : FileUrl(path);
    av_dict_set(&opts, "protocol_whitelist", stream >= 0 ? "pipe" : "file", 0);
    av_dict_set(&opts, "format_whitelist", SingleFileDemuxers().c_str(), 0);
    av_dict_set(&opts, "enable_drefs", "0", 0);  // mov: no external data references
    const int r = avformat_open_input(&s, url.c_str(), nullptr, &opts);
    if (options) {
        av_dict_free(options);
        *options = opts;
    } else {
        av_dict_free(&opts);
    }
    if (r < 0) return r;  // avformat_open_input freed the context
    *ctx = s;
    return r;
}

}  // namespace avinput
