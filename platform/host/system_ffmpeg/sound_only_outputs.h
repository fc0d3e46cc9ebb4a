// The containers that hold sound alone, by the system FFmpeg's muxer name,
// each with the encoder ffmpeg gives its sound by default. A conversion into
// one of them takes the sound of a movie with pictures, as ffmpeg does, and
// leaves the pictures out. The one table of them.
#pragma once

#include <string>
#include <vector>

namespace sysav {

struct SoundOnlyOutput {
    const char *muxer;    // the system FFmpeg's muxer ("mp3")
    const char *encoder;  // the encoder of its sound ("libmp3lame")
};

const std::vector<SoundOnlyOutput> &SoundOnlyOutputs();

// The entry of `muxer`; null when it is no such container.
const SoundOnlyOutput *SoundOnlyOutputFor(const std::string &muxer);

}  // namespace sysav
