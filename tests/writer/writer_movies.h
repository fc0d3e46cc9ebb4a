// Drives a CQTWriter the way the writer bridge does, for the writer's tests.
#pragma once

#include "writer/QTWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace writertest {

struct VideoSetup {
    int32_t width = 64;
    int32_t height = 48;
    OSType codec = kJPEGCodecType;
    int32_t frameDuration = 24;
    int32_t timeScale = 600;
};

struct SoundSetup {
    int16_t channels = 2;
    int32_t sampleRate = 44100;
    OSType format = k16BitBigEndianFormat;
};

inline void DescribeVideo(CQTWriter &writer, const VideoSetup &v) {
    writer.SetFrameSize(v.width, v.height,
                        Rect{0, 0, static_cast<int16_t>(v.height), static_cast<int16_t>(v.width)});
    writer.SetVideoTiming(v.frameDuration, v.timeScale);
    writer.SetVideoFormats(kYUV420CodecType, v.codec);
}

inline void DescribeSound(CQTWriter &writer, const SoundSetup &s) {
    writer.SetAudioInput(s.channels, s.sampleRate, 16);
    writer.SetAudioOutput(s.channels, s.sampleRate, 16);
    writer.SetAudioFormats(kSoundNotCompressed, s.format);
}

// Compresses one picture; the byte count starts as the packet's size.
inline int WritePicture(CQTWriter &writer, const std::vector<uint8_t> &picture) {
    int32_t count = static_cast<int32_t>(picture.size());
    return writer.CompressVideoFrame(picture.data(), &count);
}

// Converts interleaved PCM handed over as one packet.
inline int WriteSound(CQTWriter &writer, const int16_t *pcm, size_t frames, int channels,
                      uint32_t framesPerBlock) {
    int32_t count = static_cast<int32_t>(frames * channels * 2);
    return writer.WriteAudioBlock(reinterpret_cast<const uint8_t *>(pcm), framesPerBlock, &count);
}

// Start-up counts of the QuickTime services, to show that the writer gives
// back exactly what it took.
struct StartupCounts {
    int32_t initialize;
    int32_t enter;
    bool operator==(const StartupCounts &o) const {
        return initialize == o.initialize && enter == o.enter;
    }
    bool operator!=(const StartupCounts &o) const { return !(*this == o); }
};
inline std::ostream &operator<<(std::ostream &out, const StartupCounts &c) {
    return out << "initialize " << c.initialize << ", enter " << c.enter;
}
StartupCounts CurrentStartupCounts();

}  // namespace writertest
