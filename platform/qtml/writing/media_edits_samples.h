// What AddMediaSample stores: sample descriptions turned into the muxer's
// codec parameters, and sample data into its packets.
#pragma once

#include "platform/qtml/writing/movie_writer_output.h"

#include <cstdint>

namespace qtml {

// How the samples of a sound media are laid out: frames of bytesPerFrame
// bytes holding samplesPerPacket samples of every channel.
struct SoundLayout {
    OSType format = 0;
    int16_t channels = 0;
    uint32_t samplesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    // Samples the decoders play before the sound (an encoder's delay): the
    // track's edit leaves them out.
    uint32_t priming = 0;
};

// Parameters for an image description of one of the compressors offered.
OSErr DescribeVideo(SampleDescriptionHandle desc, AVCodecParameters *&parameters,
                    OSType &format);
// Parameters for a sound description of one of the encodable sound formats.
OSErr DescribeSound(SampleDescriptionHandle desc, AVCodecParameters *&parameters,
                    SoundLayout &layout);

OSErr WriteVideoSample(MovieOutput &output, int slot, const uint8_t *data, uint32_t size,
                       TimeValue64 time, TimeValue64 duration, bool sync);
// `count` samples (per channel) in `size` bytes laid out as `layout` says.
OSErr WriteSoundSamples(MovieOutput &output, int slot, const SoundLayout &layout,
                        const uint8_t *data, uint32_t size, TimeValue64 time,
                        TimeValue64 durationPerSample, uint32_t count);

}  // namespace qtml
