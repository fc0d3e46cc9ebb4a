// What a QDM2 stream is made of: its rate and channels, the bytes of every
// packet (which the bit rate comes to), and the parameters decoders read
// from the sound description's 'wave' extension (a 'frma' atom naming the
// format and a 'QDCA' atom with the stream's geometry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::qdm2 {

struct StreamSettings {
    int sampleRate = 0;
    int channels = 0;
    int packetBytes = 0;
    int bitRate = 0;      // as the 'QDCA' atom states it: packetBytes in bits a second
    int methodTable = 0;  // the coding methods the decoders take for that bit rate
};

constexpr int kMostChannels = 2;
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 48000;

// The bit rate a stream of `sampleRate` and `channels` gets unless another
// is asked for: what music wants at that rate.
int DefaultBitRate(int sampleRate, int channels);
// The settings for `bitRate` (0: the default), brought into the range the
// format holds at that rate; false when the rate or channels cannot be
// written.
bool ChooseSettings(int sampleRate, int channels, int bitRate, StreamSettings *settings);

// The atoms of the 'wave' extension, in file byte order, ending with the
// terminator atom.
std::vector<uint8_t> WaveAtoms(const StreamSettings &settings);
// The settings a 'wave' extension's atoms describe; false when they are not
// a stream this encoder writes.
bool ReadWaveAtoms(const uint8_t *atoms, size_t size, StreamSettings *settings);

}  // namespace qtml::qdm2
