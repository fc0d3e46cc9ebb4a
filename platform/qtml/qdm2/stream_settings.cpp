#include "platform/qtml/qdm2/stream_settings.h"

#include "platform/qtml/qdm2/tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qtml::qdm2 {
namespace {

constexpr int kLowestBitRate = 16000;  // the coefficient layout written needs 16 kbit/s
constexpr int kHighestBitRate = 256000;
constexpr int kLeastPacketBytes = 96;  // per channel: levels and the lowest bands
constexpr uint32_t kVersion = 1;
constexpr int kTransformBins = kFrameSamples;

uint32_t Read32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutTag(std::vector<uint8_t> &out, const char *tag) { out.insert(out.end(), tag, tag + 4); }

// The decoders pick the coding methods from the stated bit rate, in steps
// of a rate that depends on the channels.
int MethodTableFor(int bitRate, int channels) {
    const int step = channels == 1 ? 80 : 100;
    int table = 0;
    if (step * 1000 < bitRate) table = 1;
    if (step * 1440 < bitRate) table = 2;
    if (step * 1760 < bitRate) table = 3;
    if (step * 2240 < bitRate) table = 4;
    return table;
}

int BitRateOf(int packetBytes, int sampleRate) {
    return int(std::lround(double(packetBytes) * 8.0 * sampleRate / kPacketSamples));
}

}  // namespace

int DefaultBitRate(int sampleRate, int channels) {
    // Bits a second by rate: from about 2 bits a sample of mono at 8000 Hz
    // down to 1 at 48000 Hz; stereo wants less than twice mono.
    struct Default {
        int upToRate, mono, stereo;
    };
    static constexpr Default kDefaults[] = {
        {16000, 16000, 24000}, {22050, 24000, 40000}, {32000, 32000, 48000}, {kHighestRate, 48000, 64000}};
    for (const Default &d : kDefaults)
        if (sampleRate <= d.upToRate) return channels == 1 ? d.mono : d.stereo;
    return channels == 1 ? 48000 : 64000;
}

bool ChooseSettings(int sampleRate, int channels, int bitRate, StreamSettings *settings) {
    if (sampleRate < kLowestRate || sampleRate > kHighestRate || channels < 1 ||
        channels > kMostChannels)
        return false;
    if (bitRate <= 0) bitRate = DefaultBitRate(sampleRate, channels);
    bitRate = std::clamp(bitRate, kLowestBitRate, kHighestBitRate);
    int bytes = int(std::lround(double(bitRate) * kPacketSamples / (8.0 * sampleRate)));
    bytes = std::max(bytes, kLeastPacketBytes * channels);
    bytes -= bytes % channels;  // a whole number of bytes for every channel
    // The stated rate must still choose the coefficient layout written.
    while (BitRateOf(bytes, sampleRate) < kLowestBitRate) bytes += channels;
    settings->sampleRate = sampleRate;
    settings->channels = channels;
    settings->packetBytes = bytes;
    settings->bitRate = BitRateOf(bytes, sampleRate);
    settings->methodTable = MethodTableFor(settings->bitRate, channels);
    return true;
}

std::vector<uint8_t> WaveAtoms(const StreamSettings &s) {
    std::vector<uint8_t> out;
    Put32(out, 12);
    PutTag(out, "frma");
    PutTag(out, "QDM2");
    Put32(out, 36);
    PutTag(out, "QDCA");
    Put32(out, kVersion);
    Put32(out, uint32_t(s.channels));
    Put32(out, uint32_t(s.sampleRate));
    Put32(out, uint32_t(s.bitRate));
    Put32(out, kPacketSamples);   // samples a packet and channel
    Put32(out, kTransformBins);   // bins of the tone transform
    Put32(out, uint32_t(s.packetBytes));
    Put32(out, 8);  // the terminator atom
    Put32(out, 0);
    return out;
}

bool ReadWaveAtoms(const uint8_t *atoms, size_t size, StreamSettings *settings) {
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t atomSize = Read32(atoms + at);
        if (atomSize < 8 || atomSize > size - at) return false;
        if (std::memcmp(atoms + at + 4, "QDCA", 4) == 0 && atomSize >= 36) {
            const uint8_t *p = atoms + at + 8;
            StreamSettings s;
            s.channels = int(Read32(p + 4));
            s.sampleRate = int(Read32(p + 8));
            s.bitRate = int(Read32(p + 12));
            s.packetBytes = int(Read32(p + 24));
            if (Read32(p + 16) != uint32_t(kPacketSamples) || Read32(p + 20) != uint32_t(kTransformBins) ||
                s.channels < 1 || s.channels > kMostChannels || s.packetBytes <= 0 ||
                s.sampleRate <= 0)
                return false;
            s.methodTable = MethodTableFor(s.bitRate, s.channels);
            *settings = s;
            return true;
        }
        at += atomSize;
    }
    return false;
}

}  // namespace qtml::qdm2
