#include "platform/host/mediahost/reports/registry_listing.h"

#include "hostav/host_framework.h"

#include <cstdarg>
#include <cstdio>

namespace mediahost {

namespace {

const char *KindName(CodecType type) {
    switch (type) {
        case CODEC_TYPE_VIDEO: return "video";
        case CODEC_TYPE_AUDIO: return "audio";
        case CODEC_TYPE_DATA: return "data";
        case CODEC_TYPE_SUBTITLE: return "subtitle";
        default: return "unknown";
    }
}

const char *RoleName(const AVCodec &codec) {
    if (codec.encode && codec.decode) return "encoder,decoder";
    if (codec.encode) return "encoder";
    if (codec.decode) return "decoder";
    return "-";
}

const char *OrDash(const char *text) { return text && *text ? text : "-"; }

void AppendLine(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string &out, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += '\n';
}

}  // namespace

std::string ListRegisteredCodecsAndFormats() {
    std::string out;
    out += "Codecs:\n";
    AppendLine(out, "  %-20s %-8s %-10s %s", "NAME", "KIND", "ID", "ROLE");
    for (const AVCodec *c = av_first_codec(); c; c = c->next) {
        AppendLine(out, "  %-20s %-8s 0x%08X %s", OrDash(c->name), KindName(c->type),
                   static_cast<unsigned>(c->id), RoleName(*c));
    }
    out += "Formats:\n";
    AppendLine(out, "  %-20s %-8s %-16s %s", "NAME", "KIND", "EXTENSIONS", "LONG NAME");
    for (const AVInputFormat *f = av_first_input_format(); f; f = f->next) {
        AppendLine(out, "  %-20s %-8s %-16s %s", OrDash(f->name), "input",
                   OrDash(f->extensions), OrDash(f->long_name));
    }
    for (const AVOutputFormat *f = av_first_output_format(); f; f = f->next) {
        AppendLine(out, "  %-20s %-8s %-16s %s", OrDash(f->name), "output",
                   OrDash(f->extensions), OrDash(f->long_name));
    }
    return out;
}

}  // namespace mediahost
