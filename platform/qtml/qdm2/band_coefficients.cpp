#include "platform/qtml/qdm2/band_coefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qtml::qdm2 {
namespace {

constexpr int kFirstJointChoice = 12;  // stereo bands from here on may be coded once
constexpr int kFirstJointBand = 24;    // and from here on always are
constexpr int kSignGroups = 16;        // a joint band's second channel: a sign every 8 rows

// Bits the decoders want left before they read a group of each method.
int GroupThreshold(int method) {
    switch (method) {
    case 8: case 16: return 10;
    case 10: return 1;
    case 24: case 34: return 7;
    case 30: return 4;
    default: return std::numeric_limits<int>::max();
    }
}

// Rows a group of each method holds.
int GroupRows(int method) {
    switch (method) {
    case 8: return 10;
    case 16: return 5;
    case 24: return 3;
    default: return 1;
    }
}

// The bits of a part as the decoders consume them: at most `capacity`.
class Budget {
public:
    Budget(size_t capacity, BitWriter &out, int *noiseIndex)
        : capacity_(capacity), out_(out), noiseIndex_(noiseIndex) {}
    // The decoders' next noise value for `band`, as they read it.
    float Noise(int band) {
        if (!noiseIndex_) return 0.0f;
        return DitherNoise((*noiseIndex_)++) * kNoiseAttenuation[band];
    }
    // At the start of every band and channel the decoders bring the index
    // back into their table.
    void WrapNoise() {
        if (noiseIndex_ && *noiseIndex_ >= kNoiseWrap) *noiseIndex_ -= kNoiseWrap;
    }
    size_t Left() const { return capacity_ - used_; }
    // Whether the decoders read a group that wants `threshold` bits left,
    // and, over all groups so far, the fewest bits that would have let them
    // read every one.
    bool Readable(int threshold) {
        required_ = std::max(required_, used_ + size_t(threshold));
        return Left() >= size_t(threshold);
    }
    size_t Required() const { return std::max(required_, used_); }
    void Bits(uint32_t value, int count) {
        out_.Bits(value, count);
        used_ += size_t(count);
    }
    void Coded(Code code, int value) {
        out_.Coded(code, value);
        used_ += size_t(CodedBits(code, value));
    }

private:
    size_t capacity_;
    size_t used_ = 0;
    size_t required_ = 0;
    BitWriter &out_;
    int *noiseIndex_;
};

float SignCodedValue(bool negative, int band, int row, int channel) {
    const float base = negative ? -0.81f : 0.81f;
    return base - SignNoise((band + 1) * (row + 5 * channel + 1)) * 9.0f / 40.0f;
}

int NearestDigit(const float *values, int count, float v) {
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (std::fabs(values[i] - v) < std::fabs(values[best] - v)) best = i;
    return best;
}

// One band of one channel (or of both, coded once), read as the decoders do.
class BandCoder {
public:
    BandCoder(int band, int channel, int method, bool joint, Budget &budget)
        : band_(band), channel_(channel), method_(method), joint_(joint), budget_(budget) {}

    // `target` holds the 128 normalized values; `played` receives what the
    // decoders take, `noise` whether it is their noise.
    void Code(const float *target, float *played, bool *noise) {
        budget_.WrapNoise();
        // The decoders take the zero-coding bit only while a bit is left.
        bool zeros = false;
        if (budget_.Readable(1)) {
            zeros = ChooseZeroCoding(target);
            budget_.Bits(zeros ? 1 : 0, 1);
        }
        const int rows = GroupRows(method_);
        firstPredicted_ = true;
        for (int row = 0; row < kRows; row += rows) {
            const bool readable = budget_.Readable(GroupThreshold(method_));
            for (int k = 0; k < rows && row + k < kRows; ++k) noise[row + k] = !readable;
            if (!readable) {
                // The decoders take a noise value for every row of the group,
                // also those past the band's end.
                for (int k = 0; k < rows; ++k) {
                    const float value = budget_.Noise(band_);
                    if (row + k < kRows) played[row + k] = value;
                }
                continue;
            }
            CodeGroup(target, row, zeros, played);
        }
    }

private:
    const float *ThreeLevels() const { return kThreeLevels[joint_ ? 1 : 0]; }

    // Zero coding (a bit a value, a sign for the others) pays for 3-level
    // groups of mostly zeros.
    bool ChooseZeroCoding(const float *target) const {
        if (method_ != 16) return false;
        int nonzero = 0;
        for (int row = 0; row < kRows; ++row) nonzero += NearestDigit(ThreeLevels(), 3, target[row]) != 1;
        return kRows + nonzero < (kRows + 4) / 5 * 8;
    }

    void CodeGroup(const float *target, int row, bool zeros, float *played) {
        switch (method_) {
        case 10: {
            const float up = SignCodedValue(false, band_, row, channel_);
            const float down = SignCodedValue(true, band_, row, channel_);
            const bool negative = std::fabs(down - target[row]) < std::fabs(up - target[row]);
            budget_.Bits(negative ? 1 : 0, 1);
            played[row] = negative ? down : up;
            return;
        }
        case 16: {
            if (zeros) {
                for (int k = 0; k < 5 && row + k < kRows; ++k) {
                    const int digit = NearestDigit(ThreeLevels(), 3, target[row + k]);
                    budget_.Bits(digit != 1 ? 1 : 0, 1);
                    if (digit != 1) budget_.Bits(digit == 2 ? 1 : 0, 1);
                    played[row + k] = ThreeLevels()[digit];
                }
                return;
            }
            int code = 0;
            for (int k = 0; k < 5; ++k) {
                const int digit = row + k < kRows ? NearestDigit(ThreeLevels(), 3, target[row + k]) : 1;
                code = code * 3 + digit;
                if (row + k < kRows) played[row + k] = ThreeLevels()[digit];
            }
            budget_.Bits(uint32_t(code), 8);
            return;
        }
        case 24: {
            static constexpr float kFive[5] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
            int code = 0;
            for (int k = 0; k < 3; ++k) {
                const int digit = row + k < kRows ? NearestDigit(kFive, 5, target[row + k]) : 2;
                code = code * 5 + digit;
                if (row + k < kRows) played[row + k] = kFive[digit];
            }
            budget_.Bits(uint32_t(code), 7);
            return;
        }
        case 30: {
            // The nearest value whose code still fits what is left.
            int best = -1;
            for (int v = 0; v < 8; ++v) {
                if (size_t(CodedBits(Code::kQuantized8, v)) > budget_.Left()) continue;
                if (best < 0 || std::fabs(kQuantized8Values[v] - target[row]) <
                                    std::fabs(kQuantized8Values[best] - target[row]))
                    best = v;
            }
            budget_.Coded(Code::kQuantized8, best);
            played[row] = kQuantized8Values[best];
            return;
        }
        case 34:
            CodePredicted(target, row, played);
            return;
        }
    }

    // The lowest band: the first value in 5 bits with a step size, then
    // steps from the value before.
    void CodePredicted(const float *target, int row, float *played) {
        if (firstPredicted_) {
            firstPredicted_ = false;
            divisorCode_ = ChooseDivisor(target, row);
            const int first = std::clamp(int(std::lround(target[row] * 15.0f + 16.0f)), 0, 31);
            budget_.Bits(uint32_t(divisorCode_), 2);
            budget_.Bits(uint32_t(first), 5);
            predictor_ = (float(first) - 16.0f) / 15.0f;
            played[row] = predictor_;
            return;
        }
        const float divisor = float(1 << divisorCode_);
        int best = 0;
        for (int i = 1; i < 9; ++i)
            if (std::fabs(predictor_ + kPredictedSteps[i] / divisor - target[row]) <
                std::fabs(predictor_ + kPredictedSteps[best] / divisor - target[row]))
                best = i;
        budget_.Coded(Code::kPredictedDelta, best);
        predictor_ += kPredictedSteps[best] / divisor;
        played[row] = predictor_;
    }

    // The step size whose prediction follows the band closest.
    static int ChooseDivisor(const float *target, int from) {
        int best = 0;
        double bestError = std::numeric_limits<double>::infinity();
        for (int d = 0; d < 4; ++d) {
            const float divisor = float(1 << d);
            float x = (float(std::clamp(int(std::lround(target[from] * 15.0f + 16.0f)), 0, 31)) - 16.0f) / 15.0f;
            double error = 0;
            for (int row = from + 1; row < kRows; ++row) {
                int s = 0;
                for (int i = 1; i < 9; ++i)
                    if (std::fabs(x + kPredictedSteps[i] / divisor - target[row]) <
                        std::fabs(x + kPredictedSteps[s] / divisor - target[row]))
                        s = i;
                x += kPredictedSteps[s] / divisor;
                error += double(x - target[row]) * double(x - target[row]);
            }
            if (error < bestError) {
                bestError = error;
                best = d;
            }
        }
        return best;
    }

    int band_, channel_, method_;
    bool joint_;
    Budget &budget_;
    bool firstPredicted_ = true;
    int divisorCode_ = 0;
    float predictor_ = 0;
};

float Normalized(float value, float amplitude) { return amplitude > 0 ? value / amplitude : 0.0f; }

void CodeBands(const CoefficientCoding &coding, int firstBand, int endBand, Budget &budget,
               PlayedCoefficients *played) {
    const bool stereo = coding.channelCount == 2;
    bool signs[kSignGroups] = {};  // the decoders keep them from band to band
    for (int band = firstBand; band < endBand; ++band) {
        const int method = CodingMethod(coding.methodTable, band);
        bool joint = false;
        if (stereo && band >= kFirstJointBand) {
            joint = true;
        } else if (stereo && band >= kFirstJointChoice) {
            if (budget.Readable(1)) {
                joint = coding.joint[band];
                budget.Bits(joint ? 1 : 0, 1);
            }
        }
        float target[kRows];
        float result[kRows];
        bool noise[kRows];
        if (joint) {
            const ChannelCoefficients &a = coding.channels[0], &b = coding.channels[1];
            if (budget.Readable(kSignGroups)) {
                for (int g = 0; g < kSignGroups; ++g) {
                    double correlation = 0;
                    for (int row = g * 8; row < g * 8 + 8; ++row)
                        correlation += double(a.values[row][band]) * b.values[row][band];
                    signs[g] = correlation < 0;
                    budget.Bits(signs[g] ? 1 : 0, 1);
                }
            }
            for (int row = 0; row < kRows; ++row) {
                const float first = Normalized(a.values[row][band], a.amplitudes[band][row / 2]);
                const float second = Normalized(b.values[row][band], b.amplitudes[band][row / 2]);
                const bool hasFirst = a.amplitudes[band][row / 2] > 0, hasSecond = b.amplitudes[band][row / 2] > 0;
                const float signedSecond = signs[row / 8] ? -second : second;
                target[row] = hasFirst && hasSecond ? 0.5f * (first + signedSecond)
                                                    : (hasFirst ? first : signedSecond);
            }
            BandCoder(band, 0, method, true, budget).Code(target, result, noise);
            if (played)
                for (int c = 0; c < 2; ++c)
                    for (int row = 0; row < kRows; ++row) {
                        const float amplitude = coding.channels[c].amplitudes[band][row / 2];
                        const float sign = c == 1 && signs[row / 8] ? -1.0f : 1.0f;
                        played[c].noise[row][band] = noise[row];
                        played[c].value[row][band] = sign * amplitude * result[row];
                    }
            continue;
        }
        for (int c = 0; c < coding.channelCount; ++c) {
            const ChannelCoefficients &ch = coding.channels[c];
            for (int row = 0; row < kRows; ++row)
                target[row] = Normalized(ch.values[row][band], ch.amplitudes[band][row / 2]);
            BandCoder(band, c, method, false, budget).Code(target, result, noise);
            if (played)
                for (int row = 0; row < kRows; ++row) {
                    played[c].noise[row][band] = noise[row];
                    played[c].value[row][band] = ch.amplitudes[band][row / 2] * result[row];
                }
        }
    }
}

}  // namespace

void WriteCoefficients(const CoefficientCoding &coding, int firstBand, int endBand,
                       size_t capacityBits, BitWriter &out, PlayedCoefficients *played,
                       int *noiseIndex) {
    Budget budget(capacityBits, out, noiseIndex);
    CodeBands(coding, firstBand, endBand, budget, played);
}

void PlayAbsentPart(const CoefficientCoding &coding, int firstBand, int endBand,
                    PlayedCoefficients *played, int *noiseIndex) {
    BitWriter none;
    Budget budget(0, none, noiseIndex);
    for (int band = firstBand; band < endBand; ++band) {
        budget.WrapNoise();
        // Two noise values a level slot, channel by channel.
        for (int c = 0; c < coding.channelCount; ++c)
            for (int row = 0; row < kRows; ++row) {
                const float value = budget.Noise(band);
                if (!played) continue;
                played[c].noise[row][band] = true;
                played[c].value[row][band] = coding.channels[c].amplitudes[band][row / 2] * value;
            }
    }
}

size_t CoefficientBits(const CoefficientCoding &coding, int firstBand, int endBand) {
    BitWriter scratch;
    Budget budget(std::numeric_limits<size_t>::max() / 2, scratch, nullptr);
    CodeBands(coding, firstBand, endBand, budget, nullptr);
    return budget.Required();
}

}  // namespace qtml::qdm2
