#include "platform/qtml/qdm2/packet_coder.h"

#include "platform/qtml/qdm2/band_coefficients.h"
#include "platform/qtml/qdm2/band_levels.h"
#include "platform/qtml/qdm2/band_quantizer.h"
#include "platform/qtml/qdm2/packet_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qtml::qdm2 {
namespace {

constexpr int kLowBands = 8;             // the first coefficient part's bands
constexpr int kMethodSelectBits = 13;    // the first coefficient part opens with them
constexpr uint32_t kMethodSelect = 4;    // any value past 3 takes the method table
constexpr size_t kLeastLowPartBytes = 4; // the decoders read the methods from 32 bits on
// What a level step off is worth in bits at the least.
constexpr double kLeastErrorBits = 0.5;

// The level a band's segment wants, from its rows.
int SegmentLevel(const BandRows &rows, int band, int segment, int method, bool coded) {
    float values[kRowsPerSegment];
    for (int r = 0; r < kRowsPerSegment; ++r) values[r] = rows[segment * kRowsPerSegment + r][band];
    return WantedLevel(values, band, method, coded);
}

struct ChannelPlan {
    ChannelLevels levels;
    float amplitudes[kBands][kLevelSlots];
};

void PlanLevels(const BandRows &rows, int methodTable, int codedBands, double errorBits, ChannelPlan &plan) {
    int wanted[kBands][kSegments];
    for (int b = 0; b < kBands; ++b)
        for (int s = 0; s < kSegments; ++s)
            wanted[b][s] = SegmentLevel(rows, b, s, CodingMethod(methodTable, b), b < codedBands);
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

void BandErrors(const StreamSettings &settings, const BandRows &rows, int codedBands, double *errors) {
    // Each segment at the level it wants (the plan of coded levels follows
    // that closely, and costs more than the rest together to make).
    float amplitudes[kBands][kLevelSlots];
    constexpr int kSlotsPerSegment = kLevelSlots / kSegments;
    for (int b = 0; b < kBands; ++b)
        for (int s = 0; s < kSegments; ++s) {
            const int level = SegmentLevel(rows, b, s, CodingMethod(settings.methodTable, b), b < codedBands);
            const float amplitude = level == kSilent ? 0.0f : LevelAmplitude(level);
            std::fill_n(amplitudes[b] + s * kSlotsPerSegment, kSlotsPerSegment, amplitude);
        }
    CoefficientCoding coding;
    coding.methodTable = settings.methodTable;
    coding.channels[0] = ChannelCoefficients{rows, amplitudes};
    // Every coded band in full: bits enough for all of them.
    const int coded = std::clamp(codedBands, 0, kBands);
    const auto played = std::make_unique<PlayedCoefficients>();
    BitWriter scratch;
    WriteCoefficients(coding, 0, coded, CoefficientBits(coding, 0, coded), scratch, played.get());
    for (int b = 0; b < kBands; ++b) {
        double error = 0;
        if (b < coded) {
            for (int r = 0; r < kRows; ++r) {
                const double d = double(played->value[r][b]) - rows[r][b];
                error += d * d;
            }
        } else {
            float values[kRowsPerSegment];
            for (int s = 0; s < kSegments; ++s) {
                for (int r = 0; r < kRowsPerSegment; ++r) values[r] = rows[s * kRowsPerSegment + r][b];
                error += SegmentError(values, b, CodingMethod(settings.methodTable, b), false);
            }
        }
        errors[b] = error;
    }
}

std::vector<uint8_t> CodePacket(const StreamSettings &settings, const std::vector<CodedTone> &tones,
                                const BandRows *const *coefficients, int *codedBandsOut) {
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
    if (!fits) {
        if (!tones.empty()) return CodePacket(settings, {}, coefficients, codedBandsOut);
        if (codedBandsOut) *codedBandsOut = 0;
        return LayOutPacket({}, packetBytes);
    }
    if (codedBandsOut) *codedBandsOut = codedBands;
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
