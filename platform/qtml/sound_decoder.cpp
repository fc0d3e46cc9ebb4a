// Sound decompression to 'NONE' PCM.
#include "platform/qtml/qtml_internal.h"

namespace qtml {

OSErr OpenSoundDecoder(const SoundComponentData &, const SoundComponentData &,
                       std::unique_ptr<OpaqueSoundConverter> &converter) {
    converter.reset();
    return badFormat;
}

}  // namespace qtml
