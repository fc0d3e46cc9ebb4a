#include "platform/host/mediahost/reports/probe_report.h"

#include "platform/host/system_ffmpeg/display_matrix.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/system_ffmpeg/format_codes.h"
#include "platform/host/mediahost/timing/timestamps.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mediahost {
namespace {

// ffprobe's name for a kind of stream.
const char *CodecTypeName(CodecType type) {
    switch (type) {
    case CODEC_TYPE_VIDEO: return "video";
    case CODEC_TYPE_AUDIO: return "audio";
    case CODEC_TYPE_SUBTITLE: return "subtitle";
    case CODEC_TYPE_DATA: return "data";
    case CODEC_TYPE_ATTACHMENT: return "attachment";
    default: return "unknown";
    }
}

}  // namespace

std::string SecondsText(int64_t microseconds) {
    const bool negative = microseconds < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds)
                                        : static_cast<uint64_t>(microseconds);
    char text[48];
    snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
             static_cast<unsigned long long>(magnitude / 1000000),
             static_cast<unsigned long long>(magnitude % 1000000));
    return text;
}

std::string CutShortText(const ProbeReport &report) {
    if (report.cut_short_at_us == AV_NOPTS_VALUE || report.duration_us <= 0)
        return "the file is cut short (a sample it lists lies past its end)";
    char text[96];
    snprintf(text, sizeof text, "the file is cut short: %.1f s of %.1f s is there",
             static_cast<double>(std::min(report.cut_short_at_us, report.duration_us)) / 1e6,
             static_cast<double>(report.duration_us) / 1e6);
    return text;
}

bool BuildProbeReport(const std::string &name, const std::string &path, AVInputFormat *format,
                      bool with_packets, ProbeReport *report, std::string *error, const RepairAsk &repair) {
    auto input = InputSession::Open(path, format, error, repair);
    if (!input) return false;
    const AVFormatContext *ctx = input->Context();
    report->file = name;
    report->format_name = format->name;
    report->duration_us = ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0 ? ctx->duration : 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        const AVCodecContext *c = st->codec;
        ProbeStream s;
        s.index = static_cast<int>(i);
        s.id = st->id;
        s.has_id = !st->no_id;
        s.is_video = c->codec_type == CODEC_TYPE_VIDEO;
        s.is_audio = c->codec_type == CODEC_TYPE_AUDIO;
        s.codec_type = CodecTypeName(c->codec_type);
        s.disposition = st->disposition;
        s.not_read.assign(st->not_read, strnlen(st->not_read, sizeof st->not_read));
        s.codec_name.assign(c->codec_name, strnlen(c->codec_name, sizeof c->codec_name));
        s.codec_tag = c->codec_tag;
        // A format code is named as ffprobe names it; the reader's own text
        // becomes the long name.
        const std::string tagName =
            s.is_audio ? sysav::QuickTimeSoundName(c->codec_tag, c->bits_per_sample,
                                                   c->sample_little_endian != 0,
                                                   c->mpeg4_object_type)
            : c->codec_type == CODEC_TYPE_SUBTITLE ? sysav::QuickTimeSubtitleName(c->codec_tag)
            // ffprobe's name for data no codec decodes.
            : c->codec_type == CODEC_TYPE_DATA ? std::string(c->codec_id == CODEC_ID_BIN_DATA ? "bin_data" : "")
                                                   : sysav::QuickTimeCodecName(c->codec_tag, s.is_video);
        // A code that names no codec ffprobe knows ('vvc1' in FFmpeg 5.1)
        // leaves the stream unnamed, as ffprobe leaves it.
        const bool unnamed = tagName.empty() && c->codec_tag != 0 && (s.is_video || s.is_audio);
        if (!tagName.empty() || unnamed) {
            s.codec_long_name = s.codec_name;
            s.codec_name = tagName;
        }
        s.width = c->width;
        s.height = c->height;
        if (s.is_video && sysav::DisplayMatrixTransforms(st->display_matrix)) {
            // The pictures come turned upright; ffprobe gives the size they
            // are stored at, and the turn as side data.
            memcpy(s.display_matrix, st->display_matrix, sizeof s.display_matrix);
            if (sysav::DisplayMatrixTurnsSideways(st->display_matrix)) std::swap(s.width, s.height);
        }
        s.sample_rate = c->sample_rate;
        s.channels = c->channels;
        if (s.is_video) {
            s.sample_aspect_ratio = c->sample_aspect_ratio;
            s.r_frame_rate = st->r_frame_rate;
            s.avg_frame_rate = c->time_base;  // a rate, in the host's convention
        }
        const int64_t us_num = int64_t(st->time_base.num) * 1000000;
        if (st->start_time != AV_NOPTS_VALUE && st->time_base.den > 0)
            s.start_us = Rescale(st->start_time, us_num, st->time_base.den);
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0)
            s.duration_us = Rescale(st->duration, us_num, st->time_base.den);
        s.nb_frames = st->nb_frames > 0 ? st->nb_frames : 0;
        report->streams.push_back(s);
    }
    // ffprobe's keys: the host's author field holds the artist.
    const std::pair<const char *, const char *> tags[] = {
        {"title", ctx->title}, {"artist", ctx->author}, {"album", ctx->album},
        {"genre", ctx->genre}, {"comment", ctx->comment}};
    const size_t sizes[] = {sizeof ctx->title, sizeof ctx->author, sizeof ctx->album,
                            sizeof ctx->genre, sizeof ctx->comment};
    for (size_t i = 0; i < 5; ++i) {
        const std::string value(tags[i].second, strnlen(tags[i].second, sizes[i]));
        if (!value.empty()) report->tags.emplace_back(tags[i].first, value);
    }

    // Counted in the file's order after every stream the host took.
    if (ctx->nb_unlisted_tracks > 0) {
        report->unlisted_tracks = ctx->nb_unlisted_tracks;
        report->first_unlisted_track = static_cast<int>(ctx->nb_streams) + 1;
    }

    report->readable = AnyStreamReadable(ctx);
    if (!report->readable) report->nothing_readable = NothingReadableText(ctx);
    report->cut_short = ctx->cut_short_at != AV_NOPTS_VALUE;
    report->cut_short_at_us = ctx->cut_short_at;
    report->has_packets = with_packets;
    if (!with_packets) return true;
    AVPacket pkt;
    for (;;) {
        const InputSession::Read r = input->ReadPacket(&pkt, error);
        if (r == InputSession::Read::End) return true;
        if (r == InputSession::Read::Error) return false;
        if (r == InputSession::Read::CutShort) {
            // Every packet before the cut is listed: the report is whole.
            report->cut_short = true;
            return true;
        }
        const AVRational tb = ctx->streams[pkt.stream_index]->time_base;
        const int64_t us_num = int64_t(tb.num) * 1000000;
        ProbePacket p;
        p.stream_index = pkt.stream_index;
        p.pts_us = pkt.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : Rescale(pkt.pts, us_num, tb.den);
        p.duration_us = Rescale(pkt.duration, us_num, tb.den);
        p.size = pkt.size;
        report->packets.push_back(p);
    }
}

namespace {

std::string RateText(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return "0/0";
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// The pixel and picture aspect ratios as ffprobe writes them ("16:15",
// "4:3"), or false when the pixels' shape is not known.
bool AspectTexts(const ProbeStream &s, std::string *sample, std::string *display) {
    const AVRational sar = s.sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0 || s.width <= 0 || s.height <= 0) return false;
    const auto reduced = [](int64_t a, int64_t b) {
        int64_t x = a, y = b;
        while (y != 0) {
            const int64_t r = x % y;
            x = y;
            y = r;
        }
        return std::to_string(a / x) + ":" + std::to_string(b / x);
    };
    *sample = reduced(sar.num, sar.den);
    *display = reduced(int64_t(s.width) * sar.num, int64_t(s.height) * sar.den);
    return true;
}

// ", h264 'avc1' (H.264)": the name, the code and the reader's own text.
std::string CodecText(const ProbeStream &s) {
    std::string text = s.codec_name;
    if (s.codec_tag != 0)
        text += (text.empty() ? "'" : " '") + sysav::CodecTagText(s.codec_tag) + "'";
    if (!s.codec_long_name.empty()) text += " (" + s.codec_long_name + ")";
    return text;
}

// ", enabled", ", cover art", ", not read: no decoder for 'fpcm'": what
// the stream's disposition and its reader say of it.
std::string ReadingText(const ProbeStream &s) {
    std::string text;
    if (s.disposition & AV_DISPOSITION_ATTACHED_PIC) text += ", cover art";
    if (!s.not_read.empty()) text += ", not read: " + s.not_read;
    return text;
}

bool Turned(const ProbeStream &s) { return sysav::DisplayMatrixTransforms(s.display_matrix); }

// ", displaymatrix: rotation of 90.00 degrees", as ffmpeg's summary of the
// stream says it, for pictures that are stored turned.
std::string TurnText(const ProbeStream &s) {
    if (!Turned(s)) return "";
    return ", displaymatrix: rotation of " + sysav::DisplayRotationText(s.display_matrix) +
           " degrees";
}

// ", 25/1 fps (average 25/1), start 0.000000 s, duration 3.000000 s", the
// parts that are known.
std::string TimingText(const ProbeStream &s) {
    std::string text;
    if (s.is_video && (s.r_frame_rate.num > 0 || s.avg_frame_rate.num > 0))
        text += ", " + RateText(s.r_frame_rate) + " fps (average " + RateText(s.avg_frame_rate) +
                ")";
    if (s.start_us != AV_NOPTS_VALUE) text += ", start " + SecondsText(s.start_us) + " s";
    if (s.duration_us > 0) text += ", duration " + SecondsText(s.duration_us) + " s";
    return text;
}

}  // namespace

std::string ProbeText(const ProbeReport &r) {
    std::string out = r.file + ": format " + r.format_name + ", duration " +
                      SecondsText(r.duration_us) + " s\n";
    char line[256];
    for (const ProbeStream &s : r.streams) {
        const std::string codec = CodecText(s);
        const std::string id = s.has_id ? " (id " + std::to_string(static_cast<unsigned>(s.id)) + ")" : "";
        std::string sar, dar;
        if (s.is_video && AspectTexts(s, &sar, &dar))
            snprintf(line, sizeof line, "  stream %d%s: video, %s, %dx%d [SAR %s DAR %s]",
                     s.index, id.c_str(), codec.c_str(), s.width, s.height, sar.c_str(), dar.c_str());
        else if (s.is_video && s.width > 0 && s.height > 0)
            snprintf(line, sizeof line, "  stream %d%s: video, %s, %dx%d", s.index, id.c_str(),
                     codec.c_str(), s.width, s.height);
        else if (s.is_video)  // a picture whose size its reader does not tell
            snprintf(line, sizeof line, "  stream %d%s: video, %s", s.index, id.c_str(),
                     codec.c_str());
        else if (s.is_audio)
            snprintf(line, sizeof line, "  stream %d%s: audio, %s, %d Hz, %d channel%s",
                     s.index, id.c_str(), codec.c_str(), s.sample_rate, s.channels,
                     s.channels == 1 ? "" : "s");
        else
            snprintf(line, sizeof line, "  stream %d%s: %s%s%s", s.index, id.c_str(),
                     s.codec_type.c_str(), codec.empty() ? "" : ", ", codec.c_str());
        out += line + TurnText(s) + TimingText(s) + ReadingText(s) + "\n";
    }
    if (r.unlisted_tracks == 1) {
        out += "  track " + std::to_string(r.first_unlisted_track) + ": not listed (the host takes " +
               std::to_string(MAX_STREAMS) + " streams)\n";
    } else if (r.unlisted_tracks > 1) {
        out += "  tracks " + std::to_string(r.first_unlisted_track) + " to " +
               std::to_string(r.first_unlisted_track + r.unlisted_tracks - 1) +
               ": not listed (the host takes " + std::to_string(MAX_STREAMS) + " streams)\n";
    }
    for (const auto &tag : r.tags) out += "  " + tag.first + ": " + tag.second + "\n";
    if (r.repaired) {
        out += "  repair:\n";
        for (const std::string &l : r.repair.lines) out += "    " + l + "\n";
    }
    if (r.has_packets) {
        out += "  packets: " + std::to_string(r.packets.size()) + "\n";
        for (const ProbePacket &p : r.packets) {
            snprintf(line, sizeof line, "    stream %d  pts %s s  duration %s s  size %d\n",
                     p.stream_index,
                     p.pts_us == AV_NOPTS_VALUE ? "N/A" : SecondsText(p.pts_us).c_str(),
                     SecondsText(p.duration_us).c_str(), p.size);
            out += line;
        }
    }
    return out;
}

std::string ProbeJson(const ProbeReport &r) {
    using nlohmann::ordered_json;
    ordered_json doc = ordered_json::object();
    ordered_json streams = ordered_json::array();
    for (const ProbeStream &s : r.streams) {
        ordered_json j;
        j["index"] = s.index;
        // ffprobe leaves the name out for a codec it does not know.
        if (!s.codec_name.empty()) j["codec_name"] = s.codec_name;
        if (!s.codec_long_name.empty()) j["codec_long_name"] = s.codec_long_name;
        j["codec_type"] = s.codec_type;
        if (s.codec_tag != 0) {
            char tag[16];
            snprintf(tag, sizeof tag, "0x%08x", s.codec_tag);
            j["codec_tag_string"] = sysav::CodecTagText(s.codec_tag);
            j["codec_tag"] = tag;
        }
        if (s.is_video && !(s.width == 0 && s.height == 0 && (s.disposition & AV_DISPOSITION_ATTACHED_PIC))) {
            j["width"] = s.width;
            j["height"] = s.height;
            std::string sar, dar;
            if (AspectTexts(s, &sar, &dar)) {
                j["sample_aspect_ratio"] = sar;
                j["display_aspect_ratio"] = dar;
            }
        }
        if (s.is_audio) {
            j["sample_rate"] = std::to_string(s.sample_rate);  // a string, as in ffprobe
            j["channels"] = s.channels;
        }
        if (s.has_id) {
            char id[16];
            snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(s.id));
            j["id"] = id;
        }
        j["r_frame_rate"] = RateText(s.r_frame_rate);
        j["avg_frame_rate"] = RateText(s.avg_frame_rate);
        j["time_base"] = "1/1000000";
        // The streams' time base is 1/1000000: ticks are microseconds.
        if (s.start_us != AV_NOPTS_VALUE) {
            j["start_pts"] = s.start_us;
            j["start_time"] = SecondsText(s.start_us);
        }
        if (s.duration_us > 0) {
            j["duration_ts"] = s.duration_us;
            j["duration"] = SecondsText(s.duration_us);
        }
        if (s.nb_frames > 0) j["nb_frames"] = std::to_string(s.nb_frames);
        ordered_json disposition;
        disposition["default"] = (s.disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0;
        disposition["attached_pic"] = (s.disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0;
        j["disposition"] = disposition;
        if (Turned(s)) {
            ordered_json matrix;
            matrix["side_data_type"] = "Display Matrix";
            matrix["displaymatrix"] = sysav::DisplayMatrixText(s.display_matrix);
            matrix["rotation"] = sysav::DisplayRotationDegrees(s.display_matrix);
            j["side_data_list"] = ordered_json::array({matrix});
        }
        // A key of this tool's own: why the stream is not read.
        if (!s.not_read.empty()) j["not_read"] = s.not_read;
        streams.push_back(j);
    }
    doc["streams"] = streams;
    ordered_json format;
    format["filename"] = r.file;
    format["nb_streams"] = r.streams.size();
    format["format_name"] = r.format_name;
    format["duration"] = SecondsText(r.duration_us);
    // This tool's own: tracks beyond the streams the host takes.
    if (r.unlisted_tracks > 0) format["nb_unlisted_tracks"] = r.unlisted_tracks;
    ordered_json tags = ordered_json::object();
    for (const auto &tag : r.tags) tags[tag.first] = tag.second;
    format["tags"] = tags;
    doc["format"] = format;
    // This tool's own: what a repair found.
    if (r.repaired) {
        const ProbeRepair &p = r.repair;
        ordered_json repair;
        repair["media_data"] = {{"begin", p.media_data_begin}, {"end", p.media_data_end}};
        ordered_json tracks = ordered_json::array();
        for (const ProbeRepair::Track &t : p.tracks)
            tracks.push_back({{"track", t.track}, {"kind", t.kind}, {"codec_tag_string", t.format},
                              {"samples", t.samples}, {"bytes", t.bytes}, {"duration", t.seconds}});
        repair["tracks"] = tracks;
        repair["skipped_bytes"] = p.skipped_bytes;
        ordered_json skipped = ordered_json::array();
        for (const ProbeRepair::Skipped &k : p.skipped)
            skipped.push_back({{"begin", k.begin}, {"end", k.end}, {"size", k.end - k.begin}, {"zeros", k.zeros}});
        repair["skipped"] = skipped;
        repair["notes"] = p.notes;
        doc["repair"] = repair;
    }
    // Tags and file names need not be UTF-8 (Latin-1 in AVI and WAVE INFO
    // chunks): bytes that are not become U+FFFD, so the JSON stays valid.
    const std::string rest = doc.dump(4, ' ', false, ordered_json::error_handler_t::replace);
    if (!r.has_packets) return rest + "\n";
    // The packets come first, as ffprobe lists them. They are written one by
    // one, each as the whole document would write it: a tree of a long
    // file's packets would take many times the memory of their text.
    std::string out = "{\n    \"packets\": [";
    out.reserve(rest.size() + r.packets.size() * 256);
    for (size_t i = 0; i < r.packets.size(); ++i) {
        const ProbePacket &p = r.packets[i];
        ordered_json j;
        j["codec_type"] = r.streams[p.stream_index].codec_type;
        j["stream_index"] = p.stream_index;
        if (p.pts_us != AV_NOPTS_VALUE) {
            j["pts"] = p.pts_us;  // the streams' time base is 1/1000000
            j["pts_time"] = SecondsText(p.pts_us);
        }
        j["duration"] = p.duration_us;
        j["duration_time"] = SecondsText(p.duration_us);
        j["size"] = std::to_string(p.size);  // ffprobe prints sizes as strings
        out += i == 0 ? "\n" : ",\n";
        // Two levels deep in the document: every line indented by 8.
        for (char c : "        " + j.dump(4)) {
            out += c;
            if (c == '\n') out += "        ";
        }
    }
    out += r.packets.empty() ? "]" : "\n    ]";
    // The rest of the document after its opening brace.
    out += ",\n" + rest.substr(2) + "\n";
    return out;
}

}  // namespace mediahost
