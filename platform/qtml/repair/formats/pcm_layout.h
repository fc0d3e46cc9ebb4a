// Uncompressed sound as a track stores it: a frame (one sample of every
// channel) of a fixed number of bytes. Taken from a sound description, from
// the user's words, or guessed from the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

struct PcmLayout {
    uint32_t format = 0;       // 'twos', 'sowt', 'in24', 'in32', 'fl32', 'fl64', 'raw ', 'ulaw', 'alaw', 'lpcm'
    int channels = 0;
    int bits = 0;              // a sample's bits
    bool bigEndian = true;
    bool isFloat = false;
    bool isSigned = true;
    int sampleRate = 0;
    int bytesPerFrame() const { return channels * ((bits + 7) / 8); }
    bool valid() const { return channels > 0 && bits > 0 && sampleRate > 0; }
};

// The layout a sound description entry (its whole bytes, size and format
// first) gives, when it describes uncompressed sound.
bool PcmLayoutOfDescription(const uint8_t *entry, size_t size, PcmLayout *out);

// The layout of `--audio-format FORMAT[:RATE[:CHANNELS]]`, FORMAT being one
// of ffmpeg's raw sample format names (s16le, s16be, s24le, s24be, s32le,
// s32be, u8, s8, f32le, f32be, f64le, f64be, mulaw, alaw); the parts not
// given stay 0. False with the reason when the text is not one.
bool ParseAudioFormat(const std::string &text, PcmLayout *out, std::string *why);

// The QuickTime format code for a layout, and its ffmpeg name ("s16le").
uint32_t PcmFormatCode(const PcmLayout &layout);
std::string PcmFormatName(const PcmLayout &layout);

// Guesses from sound bytes the sample size, byte order and channel count
// that make the smoothest signal: sound changes little from one sample to
// the next, while the same bytes read the wrong way jump. The parts of
// `known` that are set are kept. False when no reading looks like sound
// (compressed data, noise).
bool GuessPcmLayout(const std::vector<uint8_t> &bytes, PcmLayout known, PcmLayout *out);

}  // namespace qtml::repair
