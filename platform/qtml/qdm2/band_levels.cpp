#include "platform/qtml/qdm2/band_levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qtml::qdm2 {
namespace {

constexpr int kLastCoefficientBand = kCoefficientBands - 1;
constexpr int kFirstJointOnlyBand = 24;  // bands from here on have no segment adjustments
constexpr int kHighestLevel = 46;        // levels past this play silence
constexpr int kMostCoded = 127;          // adjustment values stay in the decoders' 8 bits
// The coded value of no adjustment: a band offset of 16 and a segment value
// of 16 (taken as -16) cancel.
constexpr int kNeutral = 16;

// The band's level before its adjustments: the coefficient bands weighted,
// rounded down as the decoders do (with their bias below zero).
int BaseIndex(const ChannelLevels &levels, int band, int segment) {
    const BandWeights &w = BandMapping(band);
    int sum = levels.coefficient[w.first][segment] * w.firstWeight;
    if (w.first < kLastCoefficientBand) sum += levels.coefficient[w.first + 1][segment] * w.nextWeight;
    if (sum < 0) sum += 0xFF;
    return int(int8_t(uint8_t((sum / 256) & 0xFF)));
}

// What playing level `got` where `wanted` is wanted costs, in bits:
// `errorBits` a step, weighted by the louder of the two against the loudest
// of the band's segments, so that a step off where the band is loudest
// costs that, and quiet segments may be coded cheaply (but not made loud:
// a band that is quiet throughout is weighed against a level still below
// what a sample can show, and playing anything where silence is wanted
// costs that much a step). Levels below 0 play silence.
class MissCost {
public:
    static constexpr int kLevels = kHighestLevel + 2;  // silence and 0..kHighestLevel

    MissCost(const int *wanted, double errorBits) {
        double loudest = Power(kQuietReference);
        for (int s = 0; s < kSegments; ++s) loudest = std::max(loudest, Power(wanted[s]));
        for (int s = 0; s < kSegments; ++s) {
            const int want = std::max(wanted[s], kSilent);
            for (int got = kSilent; got <= kHighestLevel; ++got) {
                double cost;
                if (want == kSilent) {
                    // Sound where there is none is never cheap.
                    cost = got == kSilent ? 0.0 : errorBits * (1 + got);
                } else {
                    const double weight = std::min(1.0, std::max(Power(want), Power(got)) / loudest);
                    cost = errorBits * std::abs(got - want) * (kLeastWeight + weight);
                }
                cost_[s][got + 1] = cost;
            }
        }
    }
    double operator()(int segment, int got) const {
        return cost_[segment][std::clamp(got, kSilent, kHighestLevel) + 1];
    }

private:
    static double Power(int level) {
        const double a = level < 0 ? 0.0 : LevelAmplitude(std::min(level, kHighestLevel));
        return a * a;
    }
    static constexpr double kLeastWeight = 0.05;
    static constexpr int kQuietReference = 2;  // an amplitude of 0.6
    double cost_[kSegments][kLevels];
};

// Signed level step to the value the difference code carries.
int DiffCode(int diff) { return diff > 0 ? 2 * diff - 1 : -2 * diff; }

// One run of the coefficient-band coding: from a value to the one `run`
// positions on, the positions between interpolated.
struct Run {
    int length;
    int diff;
};

struct CoefficientPlan {
    int first = 0;
    Run runs[kSegments];
    int count = 0;
    int values[kSegments] = {};
};

// Values 0..kHighestLevel; every position from 1 on is reached through runs.
CoefficientPlan PlanCoefficients(const int *wanted, const MissCost &missCost) {
    constexpr int kValues = kHighestLevel + 1;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    // cost[j][v]: least cost of positions 0..j with position j holding v.
    double cost[kSegments][kValues];
    int fromValue[kSegments][kValues];
    int fromPosition[kSegments][kValues];
    for (auto &row : cost) std::fill(std::begin(row), std::end(row), kNone);
    auto miss = [&](int position, int value) { return missCost(position, value); };
    for (int v = 0; v < kValues; ++v) cost[0][v] = CodedBits(Code::kLevel, v) + miss(0, v);
    // What one plan costs, every position in a run of its own to what is
    // wanted there: a state dearer than that lies on no cheaper plan (what
    // follows it costs nothing less than nothing), so it need not be followed.
    double bound = kNone;
    {
        int at = std::clamp(wanted[0], 0, kHighestLevel);
        double c = cost[0][at];
        bool whole = true;
        for (int j = 1; j < kSegments && whole; ++j) {
            const int to = std::clamp(wanted[j], 0, kHighestLevel);
            const int diffBits = CodedBits(Code::kLevelDiff, DiffCode(to - at));
            whole = diffBits != 0;
            c += CodedBits(Code::kLevelRun, 0) + diffBits + miss(j, to);
            at = to;
        }
        if (whole) bound = c;
    }
    for (int j = 0; j < kSegments - 1; ++j)
        for (int v = 0; v < kValues; ++v) {
            if (cost[j][v] == kNone || cost[j][v] > bound) continue;
            for (int run = 1; j + run < kSegments; ++run) {
                const int runBits = CodedBits(Code::kLevelRun, run - 1);
                const int target = std::clamp(wanted[j + run], 0, kHighestLevel);
                // Ends near what is wanted there, or near where it starts.
                int ends[10], count = 0;
                for (int d = -2; d <= 2; ++d) {
                    if (target + d >= 0 && target + d <= kHighestLevel) ends[count++] = target + d;
                    if (v + d >= 0 && v + d <= kHighestLevel && std::abs(v + d - target) > 2) ends[count++] = v + d;
                }
                for (int e = 0; e < count; ++e) {
                    const int end = ends[e];
                    const int diff = end - v;
                    const int diffBits = CodedBits(Code::kLevelDiff, DiffCode(diff));
                    if (diffBits == 0) continue;
                    // Misses cost nothing below nothing: a sum past the cheapest
                    // way to this state already, or past the bound, is given up.
                    const double least = cost[j + run][end];
                    double c = cost[j][v] + runBits + diffBits + miss(j + run, end);
                    for (int k = 1; k < run && c < least && c <= bound; ++k) c += miss(j + k, v + k * diff / run);
                    if (c < least && c <= bound) {
                        cost[j + run][end] = c;
                        fromValue[j + run][end] = v;
                        fromPosition[j + run][end] = j;
                    }
                }
            }
        }
    int best = 0;
    for (int v = 1; v < kValues; ++v)
        if (cost[kSegments - 1][v] < cost[kSegments - 1][best]) best = v;
    // Back from the last position.
    CoefficientPlan plan;
    Run reversed[kSegments];
    int position = kSegments - 1, value = best;
    while (position > 0) {
        const int previous = fromPosition[position][value], from = fromValue[position][value];
        reversed[plan.count++] = Run{position - previous, value - from};
        position = previous;
        value = from;
    }
    plan.first = value;
    for (int i = 0; i < plan.count; ++i) plan.runs[i] = reversed[plan.count - 1 - i];
    plan.values[0] = plan.first;
    int at = 0, level = plan.first;
    for (int i = 0; i < plan.count; ++i) {
        const Run &r = plan.runs[i];
        for (int k = 1; k <= r.length; ++k) plan.values[at + k] = level + k * r.diff / r.length;
        level += r.diff;
        at += r.length;
    }
    return plan;
}

void WriteRuns(const CoefficientRuns &runs, BitWriter &out) {
    out.Coded(Code::kLevel, runs.first);
    for (int i = 0; i < runs.count; ++i) {
        out.Coded(Code::kLevelRun, runs.length[i] - 1);
        out.Coded(Code::kLevelDiff, DiffCode(runs.diff[i]));
    }
}

// Bits of an adjustment value, escape included.
int AdjustBits(Code code, int value) { return CodedBits(code, value); }

}  // namespace

int LevelIndex(const ChannelLevels &levels, int band, int segment) {
    const int base = BaseIndex(levels, band, segment);
    if (band < 4) return base;
    const int offset = int(int8_t(uint8_t(levels.bandOffset[band - 4])));
    if (band >= kFirstJointOnlyBand) return base - (offset - 16);
    const int mid = int(int8_t(uint8_t(levels.bandSegment[band - 4][segment] - 32)));
    return base - mid - offset;
}

ChannelLevels ChooseLevels(const int (&wanted)[kBands][kSegments], double errorBits) {
    ChannelLevels levels;
    // Each coefficient band follows the band it carries alone (weight 256).
    static constexpr int kCarriedBand[kCoefficientBands] = {0, 1, 2, 3, 4, 6, 9, 13, 18, 24};
    for (int c = 0; c < kCoefficientBands; ++c) {
        const int *carried = wanted[kCarriedBand[c]];
        const CoefficientPlan plan = PlanCoefficients(carried, MissCost(carried, errorBits));
        std::copy(std::begin(plan.values), std::end(plan.values), levels.coefficient[c]);
        CoefficientRuns &runs = levels.runs[c];
        runs.first = plan.first;
        runs.count = plan.count;
        for (int i = 0; i < plan.count; ++i) {
            runs.length[i] = plan.runs[i].length;
            runs.diff[i] = plan.runs[i].diff;
        }
    }
    // Bits of each segment value and band offset the search tries.
    constexpr int kSegmentValues = 61, kOffsets = 41;
    constexpr int kFirstCodedSegment = 11, kLastCodedSegment = 22;  // values with a code of their own
    static const auto segmentBits = [] {
        std::array<int, kSegmentValues> bits{};
        for (int m = 0; m < kSegmentValues; ++m) bits[size_t(m)] = AdjustBits(Code::kBandSegment, m);
        return bits;
    }();
    static const auto offsetBits = [] {
        std::array<int, kOffsets> bits{};
        for (int o = 0; o < kOffsets; ++o) bits[size_t(o)] = AdjustBits(Code::kBandOffset, o);
        return bits;
    }();
    for (int band = 4; band < kBands; ++band) {
        const MissCost miss(wanted[band], errorBits);
        int base[kSegments];
        for (int s = 0; s < kSegments; ++s) base[s] = BaseIndex(levels, band, s);
        double bestCost = std::numeric_limits<double>::infinity();
        int bestOffset = kNeutral;
        int bestSegments[kSegments];
        std::fill(std::begin(bestSegments), std::end(bestSegments), kNeutral);
        for (int offset = 0; offset < kOffsets; ++offset) {
            double cost = offsetBits[size_t(offset)];
            int segments[kSegments];
            for (int s = 0; s < kSegments && cost < bestCost; ++s) {
                segments[s] = kNeutral;
                if (band >= kFirstJointOnlyBand) {
                    cost += miss(s, base[s] - (offset - 16));
                    continue;
                }
                // The segment value m plays base + 32 - m - offset: one of
                // those with a code of their own, or the one that plays what
                // is wanted (through the escape).
                const int top = base[s] + 32 - offset;
                double least = std::numeric_limits<double>::infinity();
                const int exact = std::clamp(top - std::max(wanted[band][s], kSilent), 0, kSegmentValues - 1);
                for (int m = kFirstCodedSegment - 1; m <= kLastCodedSegment; ++m) {
                    const int tried = m < kFirstCodedSegment ? exact : m;
                    const double c = segmentBits[size_t(tried)] + miss(s, top - tried);
                    if (c < least) {
                        least = c;
                        segments[s] = tried;
                    }
                }
                cost += least;
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestOffset = offset;
                std::copy(std::begin(segments), std::end(segments), bestSegments);
            }
        }
        levels.bandOffset[band - 4] = std::min(bestOffset, kMostCoded);
        if (band - 4 < kSegmentAdjustedBands)
            std::copy(std::begin(bestSegments), std::end(bestSegments), levels.bandSegment[band - 4]);
    }
    return levels;
}

void WriteBandLevels(const ChannelLevels *levels, int channels, BitWriter &out) {
    for (int band = 1; band < kCoefficientBands; ++band)
        for (int c = 0; c < channels; ++c) WriteRuns(levels[c].runs[band], out);
}

void WriteLevelDetail(const ChannelLevels *levels, int channels, BitWriter &out) {
    for (int c = 0; c < channels; ++c) WriteRuns(levels[c].runs[0], out);
    // No finer time detail in any band group, segment or channel.
    for (int group = 0; group < 3; ++group)
        for (int c = 0; c < channels; ++c)
            for (int s = 0; s < kSegments; ++s) out.Bit(false);
    for (int band = 0; band < kAdjustedBands; ++band)
        for (int c = 0; c < channels; ++c) out.Coded(Code::kBandOffset, levels[c].bandOffset[band]);
    for (int band = 0; band < kSegmentAdjustedBands; ++band)
        for (int c = 0; c < channels; ++c)
            for (int s = 0; s < kSegments; ++s) out.Coded(Code::kBandSegment, levels[c].bandSegment[band][s]);
    // The decoders read a value only while 16 bits are left.
    out.Bits(0, 16);
}

}  // namespace qtml::qdm2
