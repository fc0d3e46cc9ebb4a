#include "platform/qtml/qdm2/tables.h"

#include <array>
#include <cmath>

namespace qtml::qdm2 {
namespace {

// Variable-length codes: {value, bits} in the order the canonical codes are
// assigned. -1 is the escape.
constexpr CodeLength kLevelCodes[] = {
    {11, 4}, {16, 4}, {0, 6}, {7, 6},   {8, 5},   {19, 7}, {2, 7}, {4, 6},
    {5, 6},  {1, 7},  {21, 9}, {22, 10}, {-1, 10}, {20, 8}, {10, 4}, {18, 5},
    {6, 6},  {3, 6},  {15, 3}, {9, 4},   {17, 4},  {14, 3}, {12, 3}, {13, 3}};
constexpr CodeLength kLevelDiffCodes[] = {
    {1, 3},   {0, 3},   {4, 3},   {13, 8},  {19, 9},  {25, 10}, {24, 12}, {31, 12}, {18, 11},
    {15, 8},  {23, 9},  {16, 9},  {11, 7},  {12, 7},  {8, 5},   {6, 4},   {2, 2},   {3, 3},
    {7, 6},   {10, 6},  {17, 8},  {14, 8},  {29, 11}, {35, 13}, {33, 13}, {28, 13}, {-1, 13},
    {20, 10}, {27, 10}, {22, 10}, {21, 8},  {9, 6},   {5, 4}};
constexpr CodeLength kLevelRunCodes[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {-1, 5}};
constexpr CodeLength kTimeDetailCodes[] = {
    {3, 3},   {4, 5},   {8, 10},  {10, 11}, {12, 12}, {13, 12}, {9, 10}, {11, 11}, {16, 14}, {15, 14},
    {17, 15}, {-1, 15}, {18, 14}, {14, 12}, {7, 8},   {6, 7},   {5, 6},  {0, 4},   {1, 2},   {2, 1}};
constexpr CodeLength kBandSegmentCodes[] = {{17, 2},  {18, 4}, {19, 6},  {13, 7}, {20, 8},
                                            {12, 9},  {21, 10}, {11, 11}, {22, 12}, {-1, 12},
                                            {14, 5},  {15, 3}, {16, 1}};
constexpr CodeLength kBandOffsetCodes[] = {{13, 4}, {10, 6}, {18, 7}, {8, 7},   {12, 5},  {9, 6},
                                           {19, 8}, {7, 8},  {5, 10}, {22, 11}, {-1, 11}, {20, 9},
                                           {6, 8},  {11, 5}, {17, 4}, {15, 2},  {14, 2},  {16, 2}};
constexpr CodeLength kQuantized8Codes[] = {{1, 3},  {5, 4}, {6, 5}, {7, 6}, {-1, 6},
                                           {4, 3},  {0, 3}, {2, 2}, {3, 2}};
constexpr CodeLength kPredictedDeltaCodes[] = {{0, 4}, {8, 5}, {-1, 5}, {2, 3}, {6, 3},
                                               {7, 3}, {1, 3}, {3, 3},  {5, 3}, {4, 3}};
constexpr CodeLength kToneLevelCodes[] = {
    {2, 3},  {10, 6}, {15, 9}, {16, 10}, {17, 11}, {18, 12}, {-1, 12}, {14, 8}, {13, 7}, {8, 5},
    {6, 4},  {1, 3},  {3, 3},  {0, 3},   {4, 3},   {11, 6},  {12, 6},  {9, 5},  {7, 4},  {5, 3}};
constexpr CodeLength kStereoLevelCodes[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {-1, 6}, {0, 1}};
constexpr CodeLength kStereoPhaseCodes[] = {{1, 2}, {0, 2}, {2, 4},  {6, 4}, {5, 5},
                                            {4, 6}, {-1, 6}, {3, 4}, {7, 2}};
// Tone position codes by duration; 0 and 1 move on in time (one slot,
// eight slots), 2 and up step the position.
constexpr CodeLength kToneOffset0Codes[] = {
    {4, 3},   {3, 3},   {18, 8},  {32, 12}, {30, 12}, {27, 11}, {33, 14}, {36, 14}, {34, 15}, {-1, 15},
    {35, 14}, {31, 12}, {29, 11}, {23, 9},  {21, 8},  {22, 9},  {28, 10}, {26, 10}, {16, 6},  {13, 5},
    {6, 4},   {11, 5},  {0, 6},   {25, 9},  {2, 9},   {24, 8},  {19, 7},  {7, 4},   {9, 4},   {12, 4},
    {14, 6},  {15, 6},  {17, 6},  {20, 6},  {10, 4},  {8, 3},   {5, 3}};
constexpr CodeLength kToneOffset1Codes[] = {
    {3, 4},   {6, 4},   {9, 4},  {2, 10}, {26, 10}, {28, 10}, {27, 10}, {21, 8},  {20, 7},  {14, 6},
    {13, 5},  {7, 4},   {15, 6}, {18, 7}, {22, 8},  {25, 9},  {29, 10}, {32, 13}, {33, 14}, {-1, 14},
    {31, 12}, {30, 11}, {11, 5}, {4, 3},  {8, 3},   {0, 4},   {19, 7},  {24, 8},  {23, 8},  {17, 6},
    {16, 5},  {5, 3},   {10, 4}, {12, 4}};
constexpr CodeLength kToneOffset2Codes[] = {
    {13, 7}, {16, 7}, {14, 7}, {22, 9},  {27, 10}, {28, 11}, {29, 13}, {-1, 13}, {30, 12}, {24, 8},
    {9, 5},  {7, 4},  {8, 4},  {3, 4},   {21, 8},  {2, 8},   {20, 8},  {25, 9},  {26, 9},  {11, 6},
    {10, 5}, {15, 7}, {17, 7}, {19, 8},  {23, 8},  {18, 7},  {12, 5},  {4, 3},   {0, 2},   {5, 3},
    {6, 3}};
constexpr CodeLength kToneOffset3Codes[] = {
    {7, 6},  {1, 6},  {6, 6},  {22, 7}, {11, 7}, {4, 4},  {9, 6},  {19, 8}, {24, 9}, {25, 10},
    {26, 11}, {-1, 11}, {21, 7}, {8, 5},  {12, 6}, {16, 6}, {3, 5},  {13, 6}, {18, 7}, {23, 7},
    {2, 6},  {10, 6}, {20, 6}, {17, 6}, {15, 6}, {14, 6}, {5, 3},  {0, 1}};

template <size_t N>
constexpr CodeTable TableOf(const CodeLength (&entries)[N]) {
    return CodeTable{entries, int(N)};
}

// Bands to coefficient bands, for the coefficient layout of bit rates of
// 16 kbit/s and more (the only one the encoder writes).
constexpr BandWeights kBandMapping[kBands] = {
    {0, 256, 0},   {1, 256, 0},   {2, 256, 0},   {3, 256, 0},   {4, 256, 0},   {4, 256, 0},
    {5, 256, 0},   {5, 171, 85},  {5, 85, 171},  {6, 256, 0},   {6, 192, 64},  {6, 128, 128},
    {6, 64, 192},  {7, 256, 0},   {7, 205, 51},  {7, 154, 102}, {7, 102, 154}, {7, 51, 205},
    {8, 256, 0},   {8, 213, 43},  {8, 171, 85},  {8, 128, 128}, {8, 85, 171},  {8, 43, 213},
    {9, 256, 0},   {9, 213, 0},   {9, 171, 0},   {9, 128, 0},   {9, 85, 0},    {9, 43, 0}};

// Coding methods by band (8: 5 values in 8 bits and noise between, 10: a
// sign, 16: 5 three-level values in 8 bits, 24: 3 five-level values in 7
// bits, 30: one of 8 levels, 34: predicted), for each method table.
constexpr uint8_t kCodingMethods[5][kBands] = {
    {34, 30, 24, 24, 16, 16, 16, 16, 10, 10, 10, 10, 10, 10, 10,
     10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {34, 30, 24, 24, 16, 16, 16, 16, 10, 10, 10, 10, 10, 10, 10,
     10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {34, 30, 30, 30, 24, 24, 16, 16, 16, 16, 16, 16, 10, 10, 10,
     10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {34, 34, 30, 30, 24, 24, 24, 24, 16, 16, 16, 16, 16, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 10, 10, 10, 10, 10, 10, 10, 10},
    {34, 34, 30, 30, 30, 30, 30, 30, 24, 24, 24, 24, 24, 24, 24,
     24, 24, 24, 24, 24, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}};

// Tone shapes at each fractional position: 16 for duration 0, 8 for 1, 4
// for 2.
constexpr float kToneShape0[16][5] = {
    {.0100000000f, -.0037037037f, -.0020000000f, -.0069444444f, -.0018416207f},
    {.0416666667f, .0000000000f, .0000000000f, -.0208333333f, -.0123456791f},
    {.1250000000f, .0558035709f, .0330687836f, -.0164473690f, -.0097465888f},
    {.1562500000f, .0625000000f, .0370370370f, -.0062500000f, -.0037037037f},
    {.1996007860f, .0781250000f, .0462962948f, .0022727272f, .0013468013f},
    {.2000000000f, .0625000000f, .0370370373f, .0208333333f, .0074074073f},
    {.2127659619f, .0555555556f, .0329218097f, .0208333333f, .0123456791f},
    {.2173913121f, .0473484844f, .0280583613f, .0347222239f, .0205761325f},
    {.2173913121f, .0347222239f, .0205761325f, .0473484844f, .0280583613f},
    {.2127659619f, .0208333333f, .0123456791f, .0555555556f, .0329218097f},
    {.2000000000f, .0208333333f, .0074074073f, .0625000000f, .0370370370f},
    {.1996007860f, .0022727272f, .0013468013f, .0781250000f, .0462962948f},
    {.1562500000f, -.0062500000f, -.0037037037f, .0625000000f, .0370370370f},
    {.1250000000f, -.0164473690f, -.0097465888f, .0558035709f, .0330687836f},
    {.0416666667f, -.0208333333f, -.0123456791f, .0000000000f, .0000000000f},
    {.0100000000f, -.0069444444f, -.0018416207f, -.0037037037f, -.0020000000f}};
constexpr float kToneShape1[8][5] = {
    {.0050000000f, -.0200000000f, .0125000000f, -.3030303030f, .0020000000f},
    {.1041666642f, .0400000000f, -.0250000000f, .0333333333f, -.0200000000f},
    {.1250000000f, .0100000000f, .0142857144f, -.0500000007f, -.0200000000f},
    {.1562500000f, -.0006250000f, -.00049382716f, -.000625000f, -.00049382716f},
    {.1562500000f, -.0006250000f, -.00049382716f, -.000625000f, -.00049382716f},
    {.1250000000f, -.0500000000f, -.0200000000f, .0100000000f, .0142857144f},
    {.1041666667f, .0333333333f, -.0200000000f, .0400000000f, -.0250000000f},
    {.0050000000f, -.3030303030f, .0020000001f, -.0200000000f, .0125000000f}};
constexpr float kToneShape2[4][5] = {
    {.1428571492f, .1250000000f, -.0285714287f, -.0357142873f, .0208333333f},
    {.1818181818f, .0588235296f, .0333333333f, .0212765951f, .0100000000f},
    {.1818181818f, .0212765951f, .0100000000f, .0588235296f, .0333333333f},
    {.1428571492f, -.0357142873f, .0208333333f, .1250000000f, -.0285714287f}};

// Coded positions past 3 stand for a base plus coded / 4 extra bits: the
// base of each follows the one before by the extra values it holds.
int PositionBaseOf(int coded) {
    if (coded < 4) return coded;
    int base = 4;
    for (int v = 4; v < coded; ++v) base += 1 << (v / 4);
    return base;
}

// The 32-bit linear congruential generator the decoders make their noise
// with, and the uniform value in [-1, 1) of its bits 16..30.
struct NoiseTables {
    std::array<float, 4096 + 20> dither{};
    std::array<float, 128> sign{};
    NoiseTables() {
        uint32_t seed = 0;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 214013u + 2531011u;
            dither[size_t(i)] = (float(1.0 / 16384.0) * float((seed >> 16) & 0x7FFF) - 1.0f) * 1.3f;
        }
        seed = 0;
        for (int i = 0; i < 128; ++i) {
            seed = seed * 214013u + 2531011u;
            sign[size_t(i)] = float(1.0 / 16384.0) * float((seed >> 16) & 0x7FFF) - 1.0f;
        }
    }
};

const NoiseTables &Noise() {
    static const NoiseTables tables;
    return tables;
}

// The MPEG-1 audio synthesis window, D[i] x 65536 for i = 0..256; the rest
// follows as D[512 - i] = -D[i] (i not a multiple of 64) or D[i].
constexpr int32_t kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038};

struct Window {
    double taps[512];
    Window() {
        for (int i = 0; i <= 256; ++i) {
            const double v = kWindowHalf[i] / 65536.0;
            taps[i] = v;
            if (i > 0 && i < 256) taps[512 - i] = (i % 64 != 0) ? -v : v;
        }
    }
};

}  // namespace

const CodeTable &Table(Code code) {
    static const CodeTable tables[] = {
        TableOf(kLevelCodes),       TableOf(kLevelDiffCodes),     TableOf(kLevelRunCodes),
        TableOf(kTimeDetailCodes),  TableOf(kBandSegmentCodes),   TableOf(kBandOffsetCodes),
        TableOf(kQuantized8Codes),  TableOf(kPredictedDeltaCodes), TableOf(kToneLevelCodes),
        TableOf(kStereoLevelCodes), TableOf(kStereoPhaseCodes),   TableOf(kToneOffset0Codes),
        TableOf(kToneOffset1Codes), TableOf(kToneOffset2Codes),   TableOf(kToneOffset3Codes)};
    return tables[int(code)];
}

int PositionBase(int coded) {
    static const std::array<int, kPositionCodes> bases = [] {
        std::array<int, kPositionCodes> b{};
        for (int v = 0; v < kPositionCodes; ++v) b[size_t(v)] = PositionBaseOf(v);
        return b;
    }();
    return bases[size_t(coded)];
}

int PositionExtraBits(int coded) { return coded < 4 ? 0 : coded / 4; }

const BandWeights &BandMapping(int band) { return kBandMapping[band]; }

int CodingMethod(int table, int band) { return kCodingMethods[table][band]; }

float LevelAmplitude(int index) {
    // The lowest five steps are given; from there on each step is 3 dB, in
    // pairs of 304 and 431 times a power of two.
    static const std::array<float, 47> amplitudes = [] {
        static constexpr float kLowest[5] = {0.17677669f, 0.42677650f, 0.60355347f, 0.85355347f,
                                             1.20710683f};
        std::array<float, 47> a{};
        for (int i = 0; i < 47; ++i)
            a[size_t(i)] = i < 5 ? kLowest[i] : float(((i & 1) ? 431 : 304) << (i >> 1)) / 1024.0f;
        return a;
    }();
    if (index < 0 || index > 46) return 0.0f;
    return amplitudes[size_t(index)];
}

int NearestLevel(double amplitude) {
    // Nearest in the ratio: in the logarithm, taken once for all levels.
    static const std::array<double, 47> logs = [] {
        std::array<double, 47> l{};
        for (int i = 0; i < 47; ++i) l[size_t(i)] = std::log(double(LevelAmplitude(i)));
        return l;
    }();
    const double at = std::log(amplitude);
    int best = 0;
    for (int i = 1; i <= 46; ++i)
        if (std::fabs(logs[size_t(i)] - at) < std::fabs(logs[size_t(best)] - at)) best = i;
    return best;
}

const float kQuantized8Values[8] = {-1.0f, -0.625f, -0.291666656732559f, 0.0f,
                                    0.25f, 0.5f,    0.75f,               1.0f};
const float kPredictedSteps[9] = {-1.0f, -0.60947573184967f, -0.333333343267441f,
                                  -0.138071194291115f, 0.0f, 0.138071194291115f,
                                  0.333333343267441f, 0.60947573184967f, 1.0f};
const float kThreeLevels[2][3] = {{-0.92f, 0.0f, 0.92f}, {-0.89f, 0.0f, 0.89f}};

int ThreeLevelDigit(int code, int position) {
    static constexpr int kPowers[5] = {81, 27, 9, 3, 1};
    return code / kPowers[position] % 3;
}

int FiveLevelDigit(int code, int position) {
    static constexpr int kPowers[3] = {25, 5, 1};
    return code / kPowers[position] % 5;
}

float DitherNoise(int index) { return Noise().dither[size_t(index)]; }
float SignNoise(int index) { return Noise().sign[size_t(index & 127)]; }

const float kNoiseAttenuation[kFilterBands] = {0.0f, 0.0f, 0.3f, 0.4f, 0.5f, 0.7f, 1.0f, 1.0f,
                                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

int ToneFrames(int duration) { return (1 << (5 - duration)) - 1; }

float ToneEnvelope(int duration, int frame) {
    // sin^2 over the frames of the tone, peaking at its middle frame.
    const double s = std::sin(M_PI * double(frame + 1) / double(1 << (5 - duration)));
    return float(s * s);
}

const float *ToneShape(int duration, int fraction) {
    switch (duration) {
    case 0: return kToneShape0[fraction];
    case 1: return kToneShape1[fraction];
    default: return kToneShape2[fraction];
    }
}

int ToneRegion(int bin) {
    if (bin < 8) return 0;
    if (bin < 16) return 1;
    if (bin < 32) return 2;
    if (bin < 64) return 3;
    if (bin < 128) return 4;
    return 5;
}

const double *SynthesisWindow() {
    static const Window window;
    return window.taps;
}

}  // namespace qtml::qdm2
