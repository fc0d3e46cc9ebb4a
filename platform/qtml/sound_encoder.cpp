// Sound compression: converters from 16-bit machine-order PCM to QuickTime's
// sound formats. Not built yet: every open fails as a missing component does.
#include "platform/qtml/qtml_internal.h"

namespace qtml {

OSErr OpenSoundEncoder(const SoundComponentData &, const SoundComponentData &,
                       std::unique_ptr<OpaqueSoundConverter> &converter) {
    converter.reset();
    return badFormat;
}

}  // namespace qtml
