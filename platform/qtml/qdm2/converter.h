// The sound converter from 16-bit PCM to QDesign Music 2: the encoder behind
// QuickTime's converter calls. Its compression parameters are the 'wave'
// atoms the decoders read; its bit rate can be chosen before the conversion
// begins (the converter extension kCompressionBitRateSelector, or the
// parameters of another stream of the same rate and channels).
#pragma once

#include "platform/qtml/sound/sound_converter.h"

#include <memory>

namespace qtml {

OSErr OpenQdm2Encoder(const SoundComponentData &input, const SoundComponentData &output,
                      std::unique_ptr<OpaqueSoundConverter> &converter);

}  // namespace qtml
