#include "platform/qtml/qdm2/tone_analysis.h"

#include "platform/qtml/qdm2/filter_bank.h"
#include "platform/qtml/qdm2/packet_coder.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>

namespace qtml::qdm2 {
namespace {

constexpr int kSpectrum = kToneSpan;          // transform size: 16 lines a tone bin
constexpr int kLinesPerBin = kSpectrum / (2 * kFrameSamples);
constexpr int kFloorReach = 32;               // lines on each side the floor is taken from
constexpr int kPeakReach = 3;                 // lines of a peak's own main lobe
// Power of a peak over its floor: a new one, and one near a tone of the
// packet before.
constexpr double kNewPeak = 25.0;             // 14 dB
constexpr double kContinuedPeak = 6.3;        // 8 dB
constexpr int kFollowReach = 3;               // positions a followed peak may move
constexpr size_t kShapesKept = 128;
constexpr int kLongTone = 0;                  // duration of the tones found here
constexpr int kBinsPerBand = kToneBins / kFilterBands;
// How much the latest packet counts in what is known of a band's tones, and
// how much more error the tones may leave in their bands than the sound
// would before they are left out: a clear loss, since the weighing takes a
// packet's rows alone, and switching costs the half of a tone that plays on
// into the next packet.
constexpr double kRecent = 0.25;
constexpr double kMostLoss = 2.0;

// In eight running sums, which the processor can keep going at once.
double Dot(const float *a, const float *b, size_t n) {
    double sums[8] = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k) sums[k] += double(a[i + k]) * double(b[i + k]);
    double sum = 0;
    for (; i < n; ++i) sum += double(a[i]) * double(b[i]);
    for (double s : sums) sum += s;
    return sum;
}

}  // namespace

ToneAnalyzer::ToneAnalyzer(const StreamSettings &settings)
    : settings_(settings), channels_(settings.channels) {
    float scale = 1.0f;
    av_tx_init(&transform_, &run_, AV_TX_FLOAT_FFT, 0, kSpectrum, &scale, AV_TX_UNALIGNED);
    in_.resize(kSpectrum);
    out_.resize(kSpectrum);
    window_.resize(kSpectrum);
    for (int n = 0; n < kSpectrum; ++n) {
        const double s = std::sin(M_PI * (n + 0.5) / kSpectrum);
        window_[size_t(n)] = float(s * s);
    }
    power_.resize(kSpectrum / 2);
    floor_.resize(kSpectrum / 2);
}

ToneAnalyzer::~ToneAnalyzer() { av_tx_uninit(&transform_); }

const ToneAnalyzer::BaseShape &ToneAnalyzer::Base(int position) {
    auto found = bases_.find(position);
    if (found != bases_.end()) return found->second;
    BaseShape base;
    base.waves = ShapeWaves(kLongTone, position);
    const std::vector<float> &r = base.waves.real, &i = base.waves.imaginary;
    double peak = 0;
    for (size_t k = 0; k < r.size(); ++k) peak = std::max(peak, std::hypot(double(r[k]), double(i[k])));
    base.share.resize(r.size(), 0.0f);
    for (size_t k = 0; k < r.size() && peak > 0; ++k) base.share[k] = float(std::hypot(double(r[k]), double(i[k])) / peak);
    return bases_.emplace(position, std::move(base)).first->second;
}

const ToneAnalyzer::FitShape &ToneAnalyzer::Shape(int position) {
    auto found = shapes_.find(position);
    if (found != shapes_.end()) {
        recent_.splice(recent_.begin(), recent_, found->second.second);
        return found->second.first;
    }
    if (shapes_.size() >= kShapesKept) {
        shapes_.erase(recent_.back());
        recent_.pop_back();
    }
    // Moved from the shape at the base bin of the same fraction.
    const int bin = PositionBin(kLongTone, position);
    const int baseBin = ShapeBase(kLongTone, bin);
    const int steps = 1 << (4 - kLongTone);
    const BaseShape &base = Base(baseBin * steps + (position - bin * steps));
    FitShape shape;
    shape.waves = bin == baseBin ? base.waves : ShiftWaves(base.waves, bin - baseBin);
    const std::vector<float> &r = shape.waves.real, &i = shape.waves.imaginary;
    const size_t n = r.size();
    shape.realShared = r;
    shape.imaginaryShared = i;
    for (size_t k = n / 2; k < n; ++k) {
        shape.realShared[k] *= base.share[k];
        shape.imaginaryShared[k] *= base.share[k];
    }
    shape.rr = Dot(r.data(), r.data(), n);
    shape.ri = Dot(r.data(), i.data(), n);
    shape.ii = Dot(i.data(), i.data(), n);
    recent_.push_front(position);
    auto kept = shapes_.emplace(position, std::make_pair(std::move(shape), recent_.begin()));
    return kept.first->second.first;
}

std::vector<ToneAnalyzer::Peak> ToneAnalyzer::FindPeaks(const float *const *sound) {
    std::fill(power_.begin(), power_.end(), 0.0f);
    for (int c = 0; c < channels_; ++c) {
        for (int n = 0; n < kSpectrum; ++n) in_[size_t(n)] = {sound[c][n] * window_[size_t(n)], 0.0f};
        run_(transform_, out_.data(), in_.data(), sizeof(std::complex<float>));
        for (size_t q = 0; q < power_.size(); ++q) power_[q] += std::norm(out_[q]);
    }
    // The floor around each line: the median power of its neighbours (other
    // peaks nearby do not raise it), the peak's own lobe left out.
    const int lines = int(power_.size());
    std::vector<float> near;
    near.reserve(2 * kFloorReach);
    auto floorAt = [&](int q) {
        near.clear();
        for (int d = kPeakReach + 1; d <= kFloorReach; ++d) {
            if (q - d >= 0) near.push_back(power_[size_t(q - d)]);
            if (q + d < lines) near.push_back(power_[size_t(q + d)]);
        }
        std::nth_element(near.begin(), near.begin() + long(near.size() / 2), near.end());
        return double(near[near.size() / 2]);
    };
    // A sine of amplitude 4 peaks at (4 x N / 4)^2 under this window.
    const double quietest = std::pow(4.0 * kSpectrum / 4.0, 2.0);
    std::vector<Peak> peaks;
    const int lowest = kLinesPerBin, highest = kHighestToneBin * kLinesPerBin;
    for (int q = lowest; q < highest; ++q) {
        const double p = power_[size_t(q)];
        if (p < quietest) continue;
        bool isMax = true;
        for (int d = 1; d <= 2 && isMax; ++d)
            isMax = p >= power_[size_t(q - d)] && p > power_[size_t(q + d)];
        if (!isMax) continue;
        const double floor = floorAt(q);
        // The peak's frequency between lines, from the curve through three.
        const double l = std::log(power_[size_t(q - 1)] + 1e-9), c = std::log(p),
                     r = std::log(power_[size_t(q + 1)] + 1e-9);
        const double denominator = l - 2 * c + r;
        const double offset = denominator < 0 ? 0.5 * (l - r) / denominator : 0.0;
        const int position = std::max(1, int(std::lround(q + std::clamp(offset, -0.5, 0.5) - 0.5)));
        bool continued = false;
        for (int previous : previous_) continued |= std::abs(previous - position) <= kFollowReach;
        if (p < floor * (continued ? kContinuedPeak : kNewPeak)) continue;
        peaks.push_back(Peak{position, p - floor, continued});
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak &a, const Peak &b) {
        if (a.continued != b.continued) return a.continued;
        return a.strength > b.strength;
    });
    return peaks;
}

ToneAnalyzer::Fit ToneAnalyzer::FitTone(int position, const float *remainder) {
    const FitShape &shape = Shape(position);
    const size_t n = size_t(kToneSpan);
    // What this tone is to play: all that is left in the first half of its
    // span, and in the second half its own share (the shape weighted by it).
    const double br = Dot(remainder, shape.realShared.data(), n);
    const double bi = Dot(remainder, shape.imaginaryShared.data(), n);
    const double rr = shape.rr, ri = shape.ri, ii = shape.ii;
    const double det = rr * ii - ri * ri;
    if (det <= 0) return {};
    const double a = (br * ii - bi * ri) / det, b = (bi * rr - br * ri) / det;
    const double amplitude = std::hypot(a, b);
    if (amplitude < LevelAmplitude(0)) return {};
    auto gainOf = [&](std::complex<double> q) {
        return 2 * (q.real() * br + q.imag() * bi) -
               (q.real() * q.real() * rr + 2 * q.real() * q.imag() * ri + q.imag() * q.imag() * ii);
    };
    const int level = NearestLevel(amplitude);
    const int phase = int(std::lround(std::atan2(b, a) / (M_PI / 4))) & 7;
    Fit best;
    best.gain = -1;
    for (int dl = -1; dl <= 1; ++dl)
        for (int dp = -1; dp <= 1; ++dp) {
            const int l = std::clamp(level + dl, 0, 46), p = (phase + dp) & 7;
            const double g = gainOf(ToneAmplitude(l, p));
            if (g > best.gain) best = Fit{l, p, g};
        }
    return best;
}

CodedTone ToneAnalyzer::Coded(const Chosen &chosen) const {
    CodedTone tone;
    tone.duration = kLongTone;
    tone.position = chosen.position;
    const bool *played = chosen.played;
    const Fit *fits = chosen.fits;
    int first = played[0] ? 0 : 1;
    if (played[0] && played[1] && fits[1].level > fits[0].level) first = 1;
    tone.channel = first;
    tone.level = fits[first].level;
    tone.phase = fits[first].phase;
    tone.stereo = played[0] && played[1];
    if (tone.stereo) {
        const int other = 1 - first;
        tone.stereoLevelDrop = tone.level - fits[other].level;
        tone.stereoPhaseDrop = (tone.phase - fits[other].phase) & 7;
    }
    return tone;
}

void ToneAnalyzer::TakeOut(const Chosen &chosen, int c, float *remainder) {
    const ToneShapeWaves &w = Shape(chosen.position).waves;
    const std::complex<double> q = ToneAmplitude(chosen.fits[c].level, chosen.fits[c].phase);
    const float re = float(q.real()), im = float(q.imag());
    for (size_t i = 0; i < size_t(kToneSpan); ++i) remainder[i] -= re * w.real[i] + im * w.imaginary[i];
}

void ToneAnalyzer::MoveShadow(const float *const *sound) {
    for (int c = 0; c < channels_; ++c) {
        std::vector<float> &s = shadow_[c];
        if (s.empty()) {
            s.assign(sound[c], sound[c] + kPacketReach);
            continue;
        }
        std::copy(s.begin() + kPacketSamples, s.end(), s.begin());
        std::copy(sound[c] + kPacketReach - kPacketSamples, sound[c] + kPacketReach,
                  s.end() - kPacketSamples);
    }
}

void ToneAnalyzer::TouchedBands(int position, int *first, int *end) {
    // A tone's lines reach a bin or so either way: one near a band's edge
    // plays in the band beside it too.
    const double bin = PositionFrequency(kLongTone, position);
    *first = std::max(0, int(bin - 1) / kBinsPerBand);
    *end = std::min(kBands, int(bin + 1) / kBinsPerBand + 1);
}

void ToneAnalyzer::WeighBands(const float *const *sound, const std::vector<Chosen> &found, int codedBands) {
    BandRows rows;
    float byBand[kBands * kRows];
    double errors[2][kBands];
    for (int c = 0; c < channels_; ++c) {
        // A band is weighed once its tones have played for a packet: before
        // that the shadow holds half a tone there.
        bool toned[kBands] = {}, steady[kBands] = {};
        for (const Chosen &t : found) {
            if (!t.played[c]) continue;
            int first, end;
            TouchedBands(t.position, &first, &end);
            for (int b = first; b < end; ++b) toned[b] = true;
        }
        bool any = false;
        for (int b = 0; b < kBands; ++b) {
            steady[b] = toned[b] && toned_[c][b];
            any |= steady[b];
            toned_[c][b] = toned[b];
        }
        if (!any) continue;
        for (int pass = 0; pass < 2; ++pass) {
            AnalyzeRows(pass == 0 ? shadow_[c].data() : sound[c], kRows, 0, kBands, byBand);
            for (int r = 0; r < kRows; ++r) {
                for (int b = 0; b < kBands; ++b) rows[r][b] = byBand[b * kRows + r];
                for (int b = kBands; b < kFilterBands; ++b) rows[r][b] = 0.0f;
            }
            BandErrors(settings_, rows, codedBands, errors[pass]);
        }
        for (int b = 0; b < kBands; ++b) {
            if (!steady[b]) continue;
            BandWeighing &w = weighing_[c][b];
            w.withTones = kRecent * errors[0][b] + (1 - kRecent) * w.withTones;
            w.without = kRecent * errors[1][b] + (1 - kRecent) * w.without;
        }
    }
}

bool ToneAnalyzer::Pays(int c, int position) const {
    int first, end;
    TouchedBands(position, &first, &end);
    double withTones = 0, without = 0;
    for (int b = first; b < end; ++b) {
        withTones += weighing_[c][b].withTones;
        without += weighing_[c][b].without;
    }
    return withTones <= kMostLoss * without;
}

std::vector<CodedTone> ToneAnalyzer::Analyze(const float *const *packetSound, float *const *packetRemainder,
                                             size_t budgetBits, int codedBands) {
    MoveShadow(packetSound);
    const float *sound[2] = {packetSound[0] + kToneStart, packetSound[channels_ - 1] + kToneStart};
    float *shadow[2] = {shadow_[0].data() + kToneStart, shadow_[channels_ - 1].data() + kToneStart};
    // Every tone the budget holds, fitted to what the tones found before it
    // leave, and taken out of the shadow.
    std::vector<Chosen> found;
    std::vector<CodedTone> coded;
    for (const Peak &peak : FindPeaks(sound)) {
        // The position of the three around the peak that takes most out.
        Chosen best;
        double bestGain = 0;
        for (int position = peak.position - 1; position <= peak.position + 1; ++position) {
            if (position < 1 || PositionBin(kLongTone, position) > kHighestToneBin) continue;
            if (std::any_of(found.begin(), found.end(), [&](const Chosen &t) { return t.position == position; }))
                continue;
            Chosen candidate;
            candidate.position = position;
            double gain = 0;
            for (int c = 0; c < channels_; ++c) {
                candidate.fits[c] = FitTone(position, shadow[c]);
                gain += std::max(0.0, candidate.fits[c].gain);
            }
            if (gain > bestGain) {
                bestGain = gain;
                best = candidate;
            }
        }
        if (bestGain <= 0) continue;
        for (int c = 0; c < channels_; ++c) best.played[c] = best.fits[c].gain > 0;
        coded.push_back(Coded(best));
        BitWriter size;
        WriteTones(coded, channels_, size);
        if (size.BitCount() > budgetBits) break;
        found.push_back(best);
        for (int c = 0; c < channels_; ++c)
            if (best.played[c]) TakeOut(best, c, shadow[c]);
    }
    previous_.clear();
    for (const Chosen &t : found) previous_.push_back(t.position);
    // Played where they pay: not in bands whose error they have clearly
    // raised.
    WeighBands(packetSound, found, codedBands);
    std::vector<CodedTone> tones;
    for (Chosen &t : found) {
        for (int c = 0; c < channels_; ++c) t.played[c] = t.played[c] && Pays(c, t.position);
        if (!t.played[0] && !t.played[1]) continue;
        tones.push_back(Coded(t));
        for (int c = 0; c < channels_; ++c)
            if (t.played[c]) TakeOut(t, c, packetRemainder[c] + kToneStart);
    }
    return tones;
}

}  // namespace qtml::qdm2
