#include "platform/qtml/qdm2/filter_bank.h"

#include "platform/qtml/qdm2/tables.h"

#include <cmath>
#include <cstring>

namespace qtml::qdm2 {
namespace {

// The cosine matrices of the bank: analysis cos((2k + 1)(i - 16) pi / 64)
// for band k and term i, synthesis cos((16 + i)(2k + 1) pi / 64).
struct Matrices {
    double analysis[32][64];
    double synthesis[64][32];
    double analysisWindow[512];
    Matrices() {
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 64; ++i) {
                analysis[k][i] = std::cos(double((2 * k + 1) * (i - 16)) * M_PI / 64.0);
                synthesis[i][k] = std::cos(double((16 + i) * (2 * k + 1)) * M_PI / 64.0);
            }
        // The analysis window is the synthesis window over 32.
        const double *window = SynthesisWindow();
        for (int i = 0; i < 512; ++i) analysisWindow[i] = window[i] / 32.0;
    }
};

const Matrices &Bank() {
    static const Matrices matrices;
    return matrices;
}

}  // namespace

AnalysisBank::AnalysisBank() { Bank(); }

void AnalysisBank::Analyze(const float *in, float *bands) { Analyze(in, bands, 0, 32); }

void AnalysisBank::Analyze(const float *in, float *bands, int firstBand, int endBand) {
    const Matrices &m = Bank();
    std::memmove(history_.data() + 32, history_.data(), (512 - 32) * sizeof(double));
    for (int i = 0; i < 32; ++i) history_[size_t(31 - i)] = in[i];
    double y[64];
    for (int i = 0; i < 64; ++i) {
        double sum = 0;
        for (int j = 0; j < 8; ++j) sum += m.analysisWindow[i + 64 * j] * history_[size_t(i + 64 * j)];
        y[i] = sum;
    }
    for (int k = firstBand; k < endBand; ++k) {
        double sum = 0;
        for (int i = 0; i < 64; ++i) sum += m.analysis[k][i] * y[i];
        bands[k - firstBand] = float(sum);
    }
}

void AnalyzeRows(const float *sound, int rows, int firstBand, int endBand, float *out) {
    AnalysisBank bank;
    float bands[32];
    // The history: the 480 samples before the first row's.
    for (int at = 1; at < kFilterDelay; at += 32) bank.Analyze(sound + at, bands, 0, 0);
    const int count = endBand - firstBand;
    for (int r = 0; r < rows; ++r) {
        bank.Analyze(sound + kFilterDelay + 32 * r, bands, firstBand, endBand);
        for (int b = 0; b < count; ++b) out[size_t(b) * size_t(rows) + size_t(r)] = bands[b];
    }
}

SynthesisBank::SynthesisBank() { Bank(); }

void SynthesisBank::Synthesize(const float *bands, float *out) {
    const Matrices &m = Bank();
    std::memmove(v_.data() + 64, v_.data(), (1024 - 64) * sizeof(double));
    for (int i = 0; i < 64; ++i) {
        double sum = 0;
        for (int k = 0; k < 32; ++k) sum += m.synthesis[i][k] * bands[k];
        v_[size_t(i)] = sum;
    }
    const double *window = SynthesisWindow();
    for (int j = 0; j < 32; ++j) {
        double sum = 0;
        for (int i = 0; i < 8; ++i) {
            sum += v_[size_t(i * 128 + j)] * window[i * 64 + j];
            sum += v_[size_t(i * 128 + 96 + j)] * window[i * 64 + 32 + j];
        }
        out[j] = float(sum);
    }
}

}  // namespace qtml::qdm2
