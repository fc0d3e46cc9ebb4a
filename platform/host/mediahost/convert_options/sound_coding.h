// `convert -b:a`: the bit rate the qt output compresses its sound at. It
// reaches the module's muxer as the output stream's bit_rate; without it
// that stays 0 and the compressor keeps its default. Formats of a fixed
// rate (PCM, u-law, A-law, MACE) take no bit rate and ignore it, as ffmpeg's
// encoders of them do.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"

#include <string>

namespace mediahost {

struct SoundCodingOptions {
    int bit_rate = 0;  // bits per second; 0: not given
};

inline const char *const kAudioBitRateOption = "--audio-bitrate";

void AddSoundCodingOptions(Command &cmd, SoundCodingOptions *options);

// A bit rate as ffmpeg writes it: bits per second, or with k or M
// ("64k", "0.5M", "96000"); "" or what is wrong with it.
std::string TakeBitRate(const std::string &text, int *bits_per_second);

// Notes a bit rate given for an output other than qt, and gives the codec
// context's value.
void ChooseSoundCoding(const SoundCodingOptions &options, const GivenOptions &given,
                       bool qt_output, int *bit_rate, FirstUsageError *error);

}  // namespace mediahost
