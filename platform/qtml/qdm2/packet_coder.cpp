#include "platform/qtml/qdm2/packet_coder.h"

#include "platform/qtml/qdm2/band_coefficients.h"
#include "platform/qtml/qdm2/band_levels.h"
#include "platform/qtml/qdm2/packet_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qtml::qdm2 {
namespace {

constexpr int kLowBands = 8;             // the first coefficient part's bands
constexpr int kMethodSelectBits = 13;    // the first coefficient part opens with them
constexpr uint32_t kMethodSelect = 4;    // any value past 3 takes the method table
constexpr size_t kLeastLowPartBytes = 4; // the decoders read the methods from 32 bits on
constexpr int kRowsPerSegment = kRows / kSegments;
constexpr float kSilentRms = 0.05f;
// What a level step off is worth in bits at the least.
constexpr double kLeastErrorBits = 0.5;

// What a segment's rows play at level amplitude `amplitude` with `method`:
// the energy and the squared error, quantizing each row to the nearest
// value the method has (the predicted method from the segment's first row).
struct Played {
    double energy = 0, error = 0;
};

Played PlayAt(const float *values, int method, double amplitude) {
    static constexpr float kFive[5] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    const float *set = nullptr;
    int count = 0;
    switch (method) {
    case 30: set = kQuantized8Values; count = 8; break;
    case 24: set = kFive; count = 5; break;
    case 16: set = kThreeLevels[0]; count = 3; break;
    default: break;
    }
    Played p;
    double predicted = 0;
    for (int r = 0; r < kRowsPerSegment; ++r) {
        const double v = values[r] / amplitude;
        double q;
        if (method == 34) {
            if (r == 0) {
                q = (std::clamp(std::lround(v * 15.0 + 16.0), 0L, 31L) - 16.0) / 15.0;
            } else {
                double best = predicted + kPredictedSteps[0];
                for (float step : kPredictedSteps)
                    if (std::fabs(predicted + step - v) < std::fabs(best - v)) best = predicted + step;
                q = best;
            }
            predicted = q;
        } else {
            q = set[0];
            for (int i = 1; i < count; ++i)
                if (std::fabs(set[i] - v) < std::fabs(q - v)) q = set[i];
        }
        p.energy += q * q * amplitude * amplitude;
        p.error += (q - v) * (q - v) * amplitude * amplitude;
    }
    return p;
}

// The level a band's segment wants: for the fine methods the scale that
// quantizes with the least error, for the coarse ones the scale that plays
// the segment's energy, and, where the decoders play noise, the noise's
// own loudness.
int WantedLevel(const BandRows &rows, int band, int segment, int method, bool coded) {
    float values[kRowsPerSegment];
    double energy = 0;
    for (int r = 0; r < kRowsPerSegment; ++r) {
        values[r] = rows[segment * kRowsPerSegment + r][band];
        energy += double(values[r]) * values[r];
    }
    const double rms = std::sqrt(energy / kRowsPerSegment);
    if (rms < kSilentRms) return kSilent;
    if (!coded) {
        // The decoders' noise is uniform, 0.75 root mean square, attenuated
        // in the lowest bands.
        const double attenuation = kNoiseAttenuation[band];
        return attenuation > 0 ? NearestLevel(rms / (0.75 * attenuation)) : kSilent;
    }
    // A sign and a little noise: 0.82 root mean square.
    if (method == 10) return NearestLevel(rms / 0.82);
    const int around = NearestLevel(rms);
    const bool fine = method == 34 || method == 30;
    int best = around;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int level = std::max(0, around - 2); level <= std::min(46, around + 8); ++level) {
        const Played p = PlayAt(values, method, LevelAmplitude(level));
        const double cost = fine ? p.error : std::fabs(std::log((p.energy + 1e-9) / energy));
        if (cost < bestCost) {
            bestCost = cost;
            best = level;
        }
    }
    return best;
}

struct ChannelPlan {
    ChannelLevels levels;
    float amplitudes[kBands][kLevelSlots];
};

void PlanLevels(const BandRows &rows, int methodTable, int codedBands, double errorBits, ChannelPlan &plan) {
    int wanted[kBands][kSegments];
    for (int b = 0; b < kBands; ++b)
        for (int s = 0; s < kSegments; ++s)
            wanted[b][s] = WantedLevel(rows, b, s, CodingMethod(methodTable, b), b < codedBands);
    plan.levels = ChooseLevels(wanted, errorBits);
    for (int b = 0; b < kBands; ++b)
        for (int slot = 0; slot < kLevelSlots; ++slot)
            plan.amplitudes[b][slot] = LevelAmplitude(LevelIndex(plan.levels, b, slot * 2 / kRowsPerSegment));
}

// Stereo bands 12..23 are coded once where the channels move together.
void ChooseJoint(const BandRows &a, const BandRows &b, CoefficientCoding &coding) {
    for (int band = 12; band < 24; ++band) {
        double together = 0, ea = 0, eb = 0;
        for (int g = 0; g < kRows / 8; ++g) {
            double cross = 0;
            for (int r = g * 8; r < g * 8 + 8; ++r) {
                cross += double(a[r][band]) * b[r][band];
                ea += double(a[r][band]) * a[r][band];
                eb += double(b[r][band]) * b[r][band];
            }
            together += std::fabs(cross);
        }
        coding.joint[band] = ea <= 0 || eb <= 0 || together / std::sqrt(ea * eb) > 0.7;
    }
}

std::vector<uint8_t> Bytes(const BitWriter &w, size_t size) {
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace

std::vector<uint8_t> CodePacket(const StreamSettings &settings, const std::vector<CodedTone> &tones,
                                const BandRows *const *coefficients) {
    const int channels = settings.channels;
    const size_t packetBytes = size_t(settings.packetBytes);
    std::vector<SubPacket> parts;
    size_t used = kPacketOverhead;
    if (!tones.empty()) {
        BitWriter w;
        WriteTones(tones, channels, w);
        parts.push_back({Part::kTones, w.Bytes()});
        used += SubPacketBytes(w.ByteCount());
    }
    // Levels set first as if every band were coded; once it is known how far
    // the coefficients reach, the bands past that get the levels of noise.
    // Levels follow what is wanted less closely where bytes are few, and as
    // a last resort take the fewest bits.
    double errorBits = packetBytes / size_t(channels) < 400 ? 1.5 : 3.0;
    std::vector<ChannelPlan> plans(static_cast<size_t>(channels));
    CoefficientCoding coding;
    coding.channelCount = channels;
    coding.methodTable = settings.methodTable;
    if (channels == 2) ChooseJoint(*coefficients[0], *coefficients[1], coding);
    int codedBands = kBands;
    std::vector<uint8_t> levelParts[2];
    size_t lowBytes = 0, highBytes = 0;
    bool fits = false;
    for (int pass = 0; pass < 4; ++pass) {
        for (int c = 0; c < channels; ++c) {
            PlanLevels(*coefficients[c], settings.methodTable, codedBands, errorBits, plans[size_t(c)]);
            coding.channels[c] = ChannelCoefficients{*coefficients[c], plans[size_t(c)].amplitudes};
        }
        ChannelLevels levels[2] = {plans[0].levels, plans[size_t(channels - 1)].levels};
        BitWriter first, second;
        WriteBandLevels(levels, channels, first);
        WriteLevelDetail(levels, channels, second);
        levelParts[0] = first.Bytes();
        levelParts[1] = second.Bytes();
        const size_t withLevels = used + SubPacketBytes(levelParts[0].size()) +
                                  SubPacketBytes(levelParts[1].size()) + SubPacketBytes(kLeastLowPartBytes);
        fits = withLevels <= packetBytes;
        if (!fits) {
            if (errorBits == kLeastErrorBits) break;
            errorBits = kLeastErrorBits;  // about the cheapest levels there are
            continue;
        }
        const size_t left = packetBytes - withLevels + kLeastLowPartBytes;
        size_t bandBits[kBands];
        for (int b = 0; b < kBands; ++b) bandBits[b] = CoefficientBits(coding, b, b + 1);
        size_t lowNeed = kMethodSelectBits;
        for (int b = 0; b < kLowBands; ++b) lowNeed += bandBits[b];
        lowBytes = std::clamp((lowNeed + 7) / 8, kLeastLowPartBytes, left);
        const size_t afterLow = left - lowBytes;
        highBytes = afterLow > 3 ? afterLow - (afterLow - 2 > 0xFF ? 3 : 2) : 0;
        // Where the coefficients end: the first band they do not reach.
        size_t lowLeft = lowBytes * 8 - kMethodSelectBits, highLeft = highBytes * 8;
        const int wasCoded = codedBands;
        codedBands = 0;
        while (codedBands < kBands) {
            size_t &have = codedBands < kLowBands ? lowLeft : highLeft;
            if (bandBits[codedBands] > have) break;
            have -= bandBits[codedBands++];
        }
        if (codedBands >= wasCoded) break;
    }
    // Tones that leave no room for the levels are given up.
    if (!fits) return tones.empty() ? LayOutPacket({}, packetBytes) : CodePacket(settings, {}, coefficients);
    parts.push_back({Part::kBandLevels, levelParts[0]});
    parts.push_back({Part::kLevelDetail, levelParts[1]});
    BitWriter low;
    low.Bits(kMethodSelect, kMethodSelectBits);
    WriteCoefficients(coding, 0, kLowBands, lowBytes * 8 - kMethodSelectBits, low, nullptr);
    parts.push_back({Part::kLowSamples, Bytes(low, lowBytes)});
    if (highBytes > 0) {
        BitWriter high;
        WriteCoefficients(coding, kLowBands, kBands, highBytes * 8, high, nullptr);
        parts.push_back({Part::kHighSamples, Bytes(high, highBytes)});
    }
    return LayOutPacket(parts, packetBytes);
}

}  // namespace qtml::qdm2
