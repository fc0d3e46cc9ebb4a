// The payload of the 'wave' extension of sound descriptions made from files:
// what the sound decoder needs beyond the description itself, in the
// machine's byte order, followed by the codec's configuration bytes. It is
// this library's own, as QuickTime's 'wave' atoms are its decompressors':
// callers read nothing in it and hand it back to the sound converter as it
// came (siDecompressionParams).
#pragma once

#include <cstdint>

namespace qtml {

constexpr uint32_t kSoundParamsMagic = 0x71746D64;  // 'qtmd'

struct SoundDecodeParams {
    uint32_t magic;
    int32_t codecId;             // libavcodec's AVCodecID
    int32_t sampleRate;          // Hz, also for rates a 16.16 field cannot hold
    int32_t channels;
    uint64_t channelMask;        // native channel order mask, 0 when unknown
    int32_t bitsPerCodedSample;
    int32_t blockAlign;
    int32_t frameSize;
    int32_t skipSamples;         // frames at the start that the edits leave out
    int64_t bitRate;
    int32_t extradataSize;       // bytes that follow this record
    int32_t endTrimSamples;      // frames at the end the container leaves out
    int32_t firstSkipSamples;    // frames the decoding from the very start leaves out
    // After a restart the skip is left out of the sound that follows the
    // decoder's own silence (Vorbis' first packet), whose time the reader
    // takes, rather than counted from the restart's first packet (1 for
    // Vorbis, whose priming is the time of the stream's first packet: the
    // time before Ogg's zero, or what a QuickTime file's edits leave out).
    int32_t restartSkipAfterSilence;
};

}  // namespace qtml
