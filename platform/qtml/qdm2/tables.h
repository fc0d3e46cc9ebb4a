// The code tables of QDesign Music 2 that the encoder writes with and the
// decoders play back with. They are facts of the format, entered as data
// (or computed where the format defines them by a rule), in this library's
// own layout.
#pragma once

#include <cstdint>

namespace qtml::qdm2 {

// One entry of a variable-length code: the value it stands for and its
// length in bits. The value -1 is the escape: a 3-bit width minus one, then
// the value in that many bits. The codes themselves follow from the lengths
// in table order (canonical, first code all zeros).
struct CodeLength {
    int16_t value;
    uint8_t bits;
};

struct CodeTable {
    const CodeLength *entries;
    int count;
};

// The codes of the format, by what they carry.
enum class Code {
    kLevel,           // first coefficient level of a band's time run
    kLevelDiff,       // signed step between levels (odd: up, even: down)
    kLevelRun,        // length of a level run, minus one
    kTimeDetail,      // per-interval reduction of a band group's level
    kBandSegment,     // per-band, per-segment level adjustment (+32)
    kBandOffset,      // per-band level adjustment
    kQuantized8,      // one of the 8 levels of a finely coded band
    kPredictedDelta,  // step of the predicted coding of the lowest band
    kToneLevel,       // tone level above its frequency region's base
    kStereoLevel,     // second channel's tone level below the first's
    kStereoPhase,     // second channel's tone phase behind the first's
    kToneOffset0,     // tone position steps, for tones of duration 0 ...
    kToneOffset1,
    kToneOffset2,
    kToneOffset3,     // ... to duration 3
};

const CodeTable &Table(Code code);

// Tone positions are coded through a second mapping: a coded value v >= 4
// stands for a base plus v / 4 extra bits.
int PositionBase(int coded);
int PositionExtraBits(int coded);
constexpr int kPositionCodes = 60;

// The geometry the encoder writes: 30 of the filter bank's 32 bands, 16
// frames of 256 samples a packet, 8 segments of 16 filter-bank rows.
constexpr int kBands = 30;
constexpr int kFilterBands = 32;
constexpr int kRows = 128;           // filter-bank rows a packet
constexpr int kFrames = 16;          // frames a packet
constexpr int kFrameSamples = 256;   // samples a frame and channel
constexpr int kPacketSamples = kFrames * kFrameSamples;
constexpr int kSegments = 8;         // level segments of 16 rows
constexpr int kLevelSlots = 64;      // levels a band and packet, one per 2 rows
constexpr int kCoefficientBands = 10;
constexpr int kToneBins = 256;
constexpr int kHighestToneBin = 253; // tones at higher bins are not played

// How a band's coefficients are mapped from the coefficient bands: `first`
// band with weight `firstWeight`, the next with `nextWeight` (of 256).
struct BandWeights {
    uint8_t first;
    uint16_t firstWeight;
    uint16_t nextWeight;
};
const BandWeights &BandMapping(int band);

// The coding method of each band at each of the format's method tables.
int CodingMethod(int table, int band);

// Amplitude of level index `index` (0..63): the scale of band coefficients
// and of tones.
float LevelAmplitude(int index);
// The level index (0..46) whose amplitude is nearest `amplitude` (> 0) in
// the ratio of the two.
int NearestLevel(double amplitude);

// Dequantized values of the coding methods.
extern const float kQuantized8Values[8];
extern const float kPredictedSteps[9];
extern const float kThreeLevels[2][3];  // by joint stereo: -a, 0, a
// The five 3-level values packed in an 8-bit code (0..242), and the three
// 5-level values packed in a 7-bit code (0..124), most significant first.
int ThreeLevelDigit(int code, int position);
int FiveLevelDigit(int code, int position);

// The decoders' noise: 4096 + 20 dithering values, 128 offsets of the
// sign-coded bands, and each band's noise attenuation.
float DitherNoise(int index);
float SignNoise(int index);
extern const float kNoiseAttenuation[kFilterBands];

// Tone shapes: the raised-cosine envelope of each duration over its frames,
// and the five spectral shape values of each fractional position (d < 3).
int ToneFrames(int duration);  // 31, 15, 7, 3
float ToneEnvelope(int duration, int frame);
const float *ToneShape(int duration, int fraction);
// The frequency region of a tone bin (0..5), whose base level is coded.
int ToneRegion(int bin);

// The synthesis window of the MPEG-1 audio filter bank (ISO/IEC 11172-3),
// 512 taps, that the decoders synthesize the bands with.
const double *SynthesisWindow();

}  // namespace qtml::qdm2
