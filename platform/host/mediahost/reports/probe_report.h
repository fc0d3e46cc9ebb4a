// What `mediahost probe` finds in a file, and its two renderings: text for
// people, and JSON with ffprobe's key names and value types.
#pragma once

#include "hostav/host_framework.h"
#include "platform/host/mediahost/inputs/input_session.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mediahost {

struct ProbeStream {
    int index = 0;
    int id = 0;
    bool has_id = false;          // the file numbers its streams, `id` is its number
    bool is_video = false;
    bool is_audio = false;
    std::string codec_type;       // ffprobe's: video, audio, subtitle, data
    int disposition = 0;          // AV_DISPOSITION_*
    std::string not_read;         // why the reader delivers none of it; empty when it does
    std::string codec_name;       // ffprobe's name when the format code has one
    std::string codec_long_name;  // the reader's own description, when renamed
    unsigned codec_tag = 0;       // four-character code, first in the lowest byte; 0: none
    int width = 0, height = 0;  // video: the stored (coded) size, as ffprobe gives it
    AVRational sample_aspect_ratio = {0, 1};  // video: 0:1 when not known
    // Video: how the stored pictures are turned or mirrored to be shown
    // (FFmpeg's display matrix); all zero when they are shown as stored.
    int32_t display_matrix[9] = {};
    int sample_rate = 0, channels = 0;
    AVRational r_frame_rate = {0, 0};    // video: the stream's rate
    AVRational avg_frame_rate = {0, 0};  // video: the average rate
    int64_t start_us = AV_NOPTS_VALUE;   // unknown: AV_NOPTS_VALUE
    int64_t duration_us = 0;             // unknown: 0
    int64_t nb_frames = 0;
};

struct ProbePacket {
    int stream_index = 0;
    int64_t pts_us = 0;
    int64_t duration_us = 0;
    int size = 0;
};

// What a repair of the file found (probe --reference): each track of the
// repaired movie with the samples found of it, the bytes of the media data
// taken for no sample and where they lie, and what was left out, guessed
// or estimated.
struct ProbeRepair {
    int64_t media_data_begin = 0, media_data_end = 0;
    struct Track {
        int track = 0;            // in the repaired movie, from 1
        std::string kind;         // "video", "sound", ...
        std::string format;       // its sample description's format code
        int64_t samples = 0;      // media samples (frames of uncompressed sound)
        int64_t bytes = 0;
        double seconds = 0;
    };
    std::vector<Track> tracks;
    struct Skipped {
        int64_t begin = 0, end = 0;
        bool zeros = false;       // every byte of it is 0
    };
    std::vector<Skipped> skipped;
    int64_t skipped_bytes = 0;
    std::vector<std::string> notes;
    std::vector<std::string> lines;  // all of it as text, a line each
};

struct ProbeReport {
    std::string file;
    std::string format_name;
    std::vector<ProbeStream> streams;
    int64_t duration_us = 0;
    // Present tags only, in the order title, author, album, genre, comment.
    std::vector<std::pair<std::string, std::string>> tags;
    // Tracks no stream describes: the reader made as many streams as the
    // host takes. They follow the last stream's track.
    int unlisted_tracks = 0;
    int first_unlisted_track = 0;
    bool has_packets = false;
    std::vector<ProbePacket> packets;
    // The file ends before samples it lists (a download that stopped): its
    // samples are all there up to cut_short_at_us (AV_NOPTS_VALUE: not
    // known), and the packets listed are those before the cut.
    bool cut_short = false;
    int64_t cut_short_at_us = AV_NOPTS_VALUE;
    // Some stream delivers pictures or sound (see AnyStreamReadable); when
    // none does, the line that says so.
    bool readable = false;
    std::string nothing_readable;
    // Read through a repair (--reference): what it found.
    bool repaired = false;
    ProbeRepair repair;
};

// The line that says a file is cut short, and how much of it is there.
std::string CutShortText(const ProbeReport &report);

// Opens `path` with `format` and describes it under the name `name` (the
// file as the user typed it); with `with_packets` reads every packet too.
// With `repair`, the qt reader reads the file through its repair.
bool BuildProbeReport(const std::string &name, const std::string &path, AVInputFormat *format,
                      bool with_packets, ProbeReport *report, std::string *error,
                      const RepairAsk &repair = {});

std::string ProbeText(const ProbeReport &report);
std::string ProbeJson(const ProbeReport &report);

// Seconds with six decimals, as ffprobe prints them.
std::string SecondsText(int64_t microseconds);

}  // namespace mediahost
