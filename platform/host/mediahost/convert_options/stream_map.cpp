/*
 * Turns -map texts into StreamMap values, then applies them in order to the opened input to pick
 * at most one video and one sound stream. Choosing takes three passes: collect what the maps
 * match, drop what cannot be read, then settle each kind. Parsing needs no input, so a map that
 * matches nothing shows up only in the choosing step. A separate warning names the readable
 * streams of the same kind that were passed over.
 */
#include "platform/host/mediahost/convert_options/stream_map.h"

#include "platform/host/mediahost/inputs/input_session.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace mediahost {
namespace {

// At most nine digits are accepted, so std::stoi cannot overflow an int or throw. *index is left
// alone on failure.
bool ReadIndex(const std::string &text, int *index) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *index = std::stoi(text);
    return true;
}

bool IsCoverArt(const AVStream &st) { return (st.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

bool OfKind(const AVStream &st, char kind) {
    const CodecType type = st.codec->codec_type;
    switch (kind) {
    case 0: return true;
    case 'v': return type == CODEC_TYPE_VIDEO;
    case 'V': return type == CODEC_TYPE_VIDEO && !IsCoverArt(st);
    case 'a': return type == CODEC_TYPE_AUDIO;
    case 's': return type == CODEC_TYPE_SUBTITLE;
    case 'd': return type == CODEC_TYPE_DATA;
    default: return false;
    }
}

// Gives stream indexes in file order. The count runs over streams of the map's kind only: with
// video, sound, sound, the map 0:a:1 finds stream 2, while 0:1 has no kind and finds stream 1.
std::vector<int> Matches(const StreamMap &map, const AVFormatContext &ctx) {
    std::vector<int> found;
    int nth = 0;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        if (!OfKind(*ctx.streams[i], map.kind)) continue;
        if (map.index < 0 || nth == map.index) found.push_back(static_cast<int>(i));
        ++nth;
    }
    return found;
}

int CountOfType(const AVFormatContext &ctx, CodecType type) {
    int count = 0;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) count += ctx.streams[i]->codec->codec_type == type;
    return count;
}

std::string NotReadText(const AVStream &st) {
    if (IsCoverArt(st)) return "cover art";
    // Reads no further than the array, even if it holds no terminator.
    return std::string(st.not_read, strnlen(st.not_read, sizeof st.not_read));
}

// Remembers which map took a stream, for the messages and for telling a single pick from a broad
// one. The pointer goes into the caller's vector, which must not change meanwhile.
struct Taken {
    int stream;
    const StreamMap *map;
};

}  // namespace

std::string ParseStreamMap(const std::string &text, StreamMap *map) {
    *map = StreamMap{};
    map->text = text;
    std::string rest = text;
    // The sign and the question mark are peeled off both ends first, so the rest is only
    // INPUT[:KIND][:N]. "-0:a:1?" leaves "0:a:1", then input 0, kind 'a' and index 1.
    if (!rest.empty() && rest[0] == '-') {
        map->negative = true;
        rest.erase(0, 1);
    }
    if (!rest.empty() && rest.back() == '?') {
        map->optional = true;
        rest.pop_back();
    }
    const size_t colon = rest.find(':');
    int input = -1;
    // Without a colon, substr takes the whole text, so a plain "0" passes here and returns below
    // with the defaults, which match every stream.
    if (!ReadIndex(rest.substr(0, colon), &input))
        return "'" + text + "' is not a stream map (0, 0:v, 0:a:1, 0:2, -0:a, ...)";
    if (input != 0) return "there is one input, 0: '" + text + "' names input " + std::to_string(input);
    if (colon == std::string::npos) return "";
    const std::string specifier = rest.substr(colon + 1);
    // A specifier that is all digits counts over streams of every kind, so kind stays 0.
    if (ReadIndex(specifier, &map->index)) return "";
    const size_t second = specifier.find(':');
    const std::string kind = specifier.substr(0, second);
    // The length is tested first because an empty specifier, as in "0:", has no first character to
    // look up.
    if (kind.size() != 1 || std::string("vVasd").find(kind[0]) == std::string::npos)
        return "'" + text + "': streams are chosen by kind (v, V, a, s, d) and number";
    map->kind = kind[0];
    if (second != std::string::npos && !ReadIndex(specifier.substr(second + 1), &map->index))
        return "'" + text + "': '" + specifier.substr(second + 1) + "' is not a stream number";
    return "";
}

void AddStreamMapOption(Command &cmd, std::vector<StreamMap> *maps) {
    cmd.Add({"-map", "--map"}, "0[:KIND][:N]",
            "Convert this stream of IN, as ffmpeg's -map chooses it (0:v:N, 0:a:N, 0:N; -0:a "
            "leaves the sound out); one video and one sound stream at most; may be repeated",
            [maps](const std::string &value) {
                StreamMap map;
                const std::string problem = ParseStreamMap(value, &map);
                // A map is stored only when it parsed whole, so the list never holds a half-read
                // one.
                if (problem.empty()) maps->push_back(map);
                return problem;
            })
        .repeatable = true;
}

MapOutcome ChooseMappedStreams(const std::vector<StreamMap> &maps, const AVFormatContext &ctx,
                               StreamChoice *choice, std::string *message) {
    *choice = StreamChoice{};
    std::vector<Taken> taken;
    for (const StreamMap &map : maps) {
        const std::vector<int> found = Matches(map, ctx);
        if (map.negative) {
            // A negative map works only on what earlier maps took: "-map 0 -map -0:a" drops the
            // sound, while in the reverse order the sound comes back. One that matches nothing is
            // no error.
            taken.erase(std::remove_if(taken.begin(), taken.end(),
                                       [&found](const Taken &t) {
                                           return std::count(found.begin(), found.end(), t.stream) > 0;
                                       }),
                        taken.end());
            continue;
        }
        if (found.empty() && !map.optional) {
            *message = "-map " + map.text + ": matches no stream of the input (it has " +
                       std::to_string(ctx.nb_streams) + ")";
            return MapOutcome::UsageError;
        }
        // A stream matched by two maps is entered twice. The check for more than one of a kind
        // counts entries, not distinct streams.
        for (int stream : found) taken.push_back({stream, &map});
    }
    // What cannot be read is left out, unless a map names it alone.
    std::vector<Taken> readable;
    for (const Taken &t : taken) {
        const AVStream &st = *ctx.streams[t.stream];
        const CodecType type = st.codec->codec_type;
        const bool av = type == CODEC_TYPE_VIDEO || type == CODEC_TYPE_AUDIO;
        if (av && StreamIsReadable(st)) {
            readable.push_back(t);
            continue;
        }
        // An index means the map asked for this very stream, so leaving it out silently would
        // ignore the request. Maps without an index just lose the stream.
        if (t.map->index >= 0) {
            const std::string id =
                st.no_id ? "" : "id " + std::to_string(static_cast<unsigned>(st.id)) + ", ";
            *message = "stream 0:" + std::to_string(t.stream) + " (" + id + "-map " + t.map->text +
                       ") is not read: " + NotReadText(st);
            return MapOutcome::NotRead;
        }
    }
    // Counts all streams of the input, readable or not. When there is at most one of each kind,
    // several entries can only be the same stream repeated, which is harmless.
    const bool oneOfEach =
        CountOfType(ctx, CODEC_TYPE_VIDEO) <= 1 && CountOfType(ctx, CODEC_TYPE_AUDIO) <= 1;
    for (const CodecType type : {CODEC_TYPE_VIDEO, CODEC_TYPE_AUDIO}) {
        std::vector<const Taken *> ofType;
        for (const Taken &t : readable)
            if (ctx.streams[t.stream]->codec->codec_type == type) ofType.push_back(&t);
        // A kind that no map took keeps its -1 and is not an error.
        if (ofType.empty()) continue;
        (type == CODEC_TYPE_VIDEO ? choice->video : choice->audio) = ofType.front()->stream;
        // The first stream taken is already stored by now, so *choice means something only when
        // the outcome is Chosen.
        if (ofType.size() == 1 || oneOfEach) continue;
        // The maps that took them, each named once.
        std::vector<std::string> named;
        std::string streams;
        for (const Taken *t : ofType) {
            const std::string map = "-map " + t->map->text;
            if (std::find(named.begin(), named.end(), map) == named.end()) named.push_back(map);
            streams += (streams.empty() ? "" : ", ") + std::string("0:") + std::to_string(t->stream);
        }
        // With one video and two sound streams, "-map 0" reads "-map 0 takes 2 sound streams (0:1,
        // 0:2), but ...". The verb follows the number of maps, not of streams.
        std::string who;
        for (size_t i = 0; i < named.size(); ++i)
            who += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
        const bool video = type == CODEC_TYPE_VIDEO;
        *message = who + (named.size() == 1 ? " takes " : " take ") + std::to_string(ofType.size()) +
                   (video ? " video" : " sound") + " streams (" + streams +
                   "), but one of each kind is converted: choose one with -map 0:" +
                   (video ? "v" : "a") + ":N";
        return MapOutcome::UsageError;
    }
    // Both indexes can still be -1 here, for instance when the maps took only streams that were
    // left out, so the caller has to handle an empty choice.
    return MapOutcome::Chosen;
}

std::string StreamsLeftWarning(const AVFormatContext &ctx, int chosen) {
    // A choice of -1 has no kind to compare with, so nothing is reported.
    if (chosen < 0 || chosen >= static_cast<int>(ctx.nb_streams)) return "";
    const CodecType type = ctx.streams[chosen]->codec->codec_type;
    std::vector<int> left;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream &st = *ctx.streams[i];
        // Tracks are named by their place in the file, as -map counts them.
        if (static_cast<int>(i) != chosen && st.codec->codec_type == type && StreamIsReadable(st))
            left.push_back(static_cast<int>(i) + 1);
    }
    if (left.empty()) return "";
    std::string ids;
    for (size_t i = 0; i < left.size(); ++i) ids += (i == 0 ? "" : ", ") + std::to_string(left[i]);
    // Any kind other than video is worded as sound, so chosen should be a video or sound stream.
    const bool video = type == CODEC_TYPE_VIDEO;
    return std::string(left.size() == 1 ? "Track " : "Tracks ") + ids +
           (video ? " (video)" : " (sound)") + (left.size() == 1 ? " is" : " are") +
           " not converted: choose one with -map 0:" + (video ? "v" : "a") + ":N.";
}

}  // namespace mediahost
