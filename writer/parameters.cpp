// The setters through which the bridge describes the movie to be written.
// They only store values; the begin operations read them.
#include "writer/QTWriter.h"

namespace {

// A whole rate in Hz as the 16.16 sampleRate field. Rates the field cannot
// hold (negative, or 65536 Hz and more) give 0, which no track accepts,
// instead of a wrapped value that would describe a different rate.
UnsignedFixed RateAsUnsignedFixed(int32_t sampleRate) {
    if (sampleRate <= 0 || sampleRate > 0xFFFF) return 0;
    return static_cast<UnsignedFixed>(sampleRate) << 16;
}

void DescribePcm(SoundComponentData &sound, int16_t channels, int32_t sampleRate,
                 int16_t sampleSize) {
    sound.numChannels = channels;
    sound.sampleRate = RateAsUnsignedFixed(sampleRate);
    sound.sampleSize = sampleSize;
}

}  // namespace

int CQTWriter::SetFrameSize(int32_t frameWidth, int32_t frameHeight, Rect rect) {
    width = frameWidth;
    height = frameHeight;
    frameRect = rect;
    return 0;
}

int CQTWriter::SetVideoTiming(int32_t duration, int32_t scale) {
    frameDuration = duration;
    timeScale = scale;
    return 0;
}

int CQTWriter::SetVideoFormats(OSType sourceFormat, OSType compression) {
    sourcePixelFormat = sourceFormat;
    compressionType = compression;
    return 0;
}

int CQTWriter::SetAudioInput(int16_t channels, int32_t sampleRate, int16_t sampleSize) {
    DescribePcm(inputSound, channels, sampleRate, sampleSize);
    return 0;
}

int CQTWriter::SetAudioOutput(int16_t channels, int32_t sampleRate, int16_t sampleSize) {
    DescribePcm(outputSound, channels, sampleRate, sampleSize);
    return 0;
}

void CQTWriter::SetAudioFormats(OSType inputFormat, OSType outputFormat) {
    inputSound.format = inputFormat;
    inputSound.flags = 0;
    inputSound.buffer = nullptr;
    inputSound.reserved = 0;
    // Also clears the flag bit a previous movie's sound path set.
    outputSound.format = outputFormat;
    outputSound.flags = 0;
    outputSound.sampleCount = 0;
    outputSound.buffer = nullptr;
    outputSound.reserved = 0;
}

void CQTWriter::SetVideoQuality(CodecQ quality) {
    qualityChosen = true;
    chosenQuality = quality;
}

void CQTWriter::SetKeyFrameRate(int32_t framesBetweenKeyFrames) {
    chosenKeyFrameRate = framesBetweenKeyFrames > 0 ? framesBetweenKeyFrames : 0;
}

void CQTWriter::ClearVideoCoding() {
    qualityChosen = false;
    chosenQuality = 0;
    chosenKeyFrameRate = 0;
}

CodecQ CQTWriter::SpatialQualityForQuantiser(int32_t quantiser) {
    if (quantiser <= 1) return codecMaxQuality;
    if (quantiser == 2) return codecHighQuality;
    if (quantiser == 3) return codecNormalQuality;
    if (quantiser == kLowQualityQuantiser) return codecLowQuality;
    if (quantiser >= kMinQualityQuantiser) return codecMinQuality;
    // Evenly between normal and min, rounded up so that the compressor,
    // rounding down, comes back to the same quantiser.
    const int32_t steps = kMinQualityQuantiser - 3;
    return CodecQ((int64_t(kMinQualityQuantiser - quantiser) * codecNormalQuality + steps - 1) /
                  steps);
}

void CQTWriter::SetAudioBitRate(uint32_t bitsPerSecond) { chosenBitRate = bitsPerSecond; }

void CQTWriter::SetPixelAspect(uint32_t hSpacing, uint32_t vSpacing) {
    const bool known = hSpacing > 0 && vSpacing > 0;
    pixelAspectH = known ? hSpacing : 0;
    pixelAspectV = known ? vSpacing : 0;
}
