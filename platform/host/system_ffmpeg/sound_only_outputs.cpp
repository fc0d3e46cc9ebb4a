#include "platform/host/system_ffmpeg/sound_only_outputs.h"

namespace sysav {

const std::vector<SoundOnlyOutput> &SoundOnlyOutputs() {
    // ffmpeg's default encoder for each: its muxer's default sound codec, of
    // which the first encoder registered that is not experimental (the
    // libraries' native Vorbis encoder is). The host's own "wav" output is
    // 16-bit little-endian PCM, as ffmpeg's WAVE files are.
    static const std::vector<SoundOnlyOutput> kOutputs = {
        {"aiff", "pcm_s16be"}, {"au", "pcm_s16be"},    {"flac", "flac"},
        {"mp3", "libmp3lame"}, {"ogg", "libvorbis"},   {"oga", "flac"},
        {"wav", "pcm_s16le"},
    };
    return kOutputs;
}

const SoundOnlyOutput *SoundOnlyOutputFor(const std::string &muxer) {
    for (const SoundOnlyOutput &output : SoundOnlyOutputs())
        if (muxer == output.muxer) return &output;
    return nullptr;
}

}  // namespace sysav
