// AddSoundDescriptionExtension: attaches a handle's data to a sound
// description as an extension atom (compression parameters as 'wave').
#include "platform/qtml/samples/description_atoms.h"
#include "platform/qtml/qtml_internal.h"

#include <vector>

namespace {

// The record that extensions follow: version 1 descriptions carry the packet
// geometry after the version 0 fields.
size_t SoundRecordSize(SoundDescriptionHandle desc) {
    if (GetHandleSize(reinterpret_cast<Handle>(desc)) < Size(sizeof(SoundDescription)))
        return 0;
    return (*desc)->version == 1 ? sizeof(SoundDescriptionV1) : sizeof(SoundDescription);
}

}  // namespace

extern "C" OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension,
                                              OSType idType) {
    if (!desc || !*desc || !extension || !*extension) return paramErr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    const size_t recordSize = SoundRecordSize(desc);
    if (recordSize == 0) return paramErr;
    Handle descHandle = reinterpret_cast<Handle>(desc);
    std::vector<uint8_t> existing;
    // One extension of each type, as QuickTime keeps them.
    if (qtml::FindDescriptionAtom(descHandle, recordSize, idType, existing)) return paramErr;
    const Size size = GetHandleSize(extension);
    if (size < 0) return paramErr;
    // Copy the payload first: growing the description may move memory.
    std::vector<uint8_t> payload(*extension, *extension + size);
    return qtml::AppendDescriptionAtom(descHandle, recordSize, idType, payload.data(),
                                       payload.size());
}
