// ffmpeg's stream choice, `-map`, for one input of which one video and one
// sound stream are converted: `-map 0:v:N`, `-map 0:a:N`, `-map 0:N`,
// `-map 0`, `-map -0:a` (leaving a kind out of what the maps before took),
// and `?` after a map that may match nothing.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"
#include "hostav/host_framework.h"

#include <string>
#include <vector>

namespace mediahost {

struct StreamMap {
    std::string text;        // as typed
    bool negative = false;   // "-0:a": takes streams away
    bool optional = false;   // "0:a:1?": matching nothing is no error
    // Which streams of the input: of every kind, or of one (ffmpeg's v, V
    // (video that is no cover art), a, s, d).
    char kind = 0;
    int index = -1;          // the nth of that kind (or of all streams); -1 every one
};

// Reads a map as ffmpeg spells it; "" or what is wrong with it.
std::string ParseStreamMap(const std::string &text, StreamMap *map);

// Adds -map (repeatable) to a command.
void AddStreamMapOption(Command &cmd, std::vector<StreamMap> *maps);

struct StreamChoice {
    int video = -1;  // stream index, -1 for none
    int audio = -1;
};

enum class MapOutcome {
    Chosen,
    UsageError,  // the maps ask what cannot be done: exit 2
    NotRead,     // a map names a stream its reader cannot read: exit 1
};

// The streams the maps choose, taken in order as ffmpeg takes them: each
// map adds the streams it matches, a negative one removes those it matches
// from the ones taken before it. Of the streams taken, one video and one
// sound stream are converted: more of a kind is a usage error, unless the
// input has no more than one stream of each kind. Streams a map takes with
// others that are not read (cover art, a track without decoder, text) are
// left out; one it names alone is a failure. `message` says what went
// wrong.
MapOutcome ChooseMappedStreams(const std::vector<StreamMap> &maps, const AVFormatContext &ctx,
                               StreamChoice *choice, std::string *message);

// "Tracks 3, 4 (sound) are not converted: choose one with -map 0:a:N.":
// the readable streams of the kind of `chosen` that are not converted, named
// by their place in the file, from 1; empty when there are none.
std::string StreamsLeftWarning(const AVFormatContext &ctx, int chosen);

}  // namespace mediahost
