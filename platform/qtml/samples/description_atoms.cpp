// Reading and writing the extension atoms of sample description handles.
#include "platform/qtml/samples/description_atoms.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <cstring>

namespace qtml {
namespace {

constexpr size_t kAtomHeaderSize = 8;

// The description's own idea of its size, checked against the handle's.
bool DescriptionSize(Handle desc, size_t recordSize, size_t &size) {
    if (!desc || !*desc) return false;
    const Size handleSize = GetHandleSize(desc);
    if (handleSize < 0 || size_t(handleSize) < recordSize || recordSize < sizeof(int32_t))
        return false;
    int32_t descSize;
    std::memcpy(&descSize, *desc, sizeof descSize);
    if (descSize < int32_t(recordSize) || descSize > handleSize) return false;
    size = size_t(descSize);
    return true;
}

}  // namespace

OSErr AppendDescriptionAtom(Handle desc, size_t recordSize, OSType type, const void *payload,
                            size_t payloadSize) {
    size_t used;
    if (!DescriptionSize(desc, recordSize, used) || (payloadSize && !payload)) return paramErr;
    const size_t atomSize = kAtomHeaderSize + payloadSize;
    if (used + atomSize > size_t(INT32_MAX)) return paramErr;
    SetHandleSize(desc, Size(used + atomSize));
    if (OSErr err = MemError()) return err;
    uint8_t *atom = reinterpret_cast<uint8_t *>(*desc) + used;
    AV_WB32(atom, uint32_t(atomSize));
    AV_WB32(atom + 4, type);
    if (payloadSize) std::memcpy(atom + kAtomHeaderSize, payload, payloadSize);
    const int32_t newSize = int32_t(used + atomSize);
    std::memcpy(*desc, &newSize, sizeof newSize);
    return noErr;
}

bool FindDescriptionAtom(Handle desc, size_t recordSize, OSType type,
                         std::vector<uint8_t> &payload) {
    return FindDescriptionAtom(desc, recordSize, type, 1, payload);
}

bool FindDescriptionAtom(Handle desc, size_t recordSize, OSType type, int32_t index,
                         std::vector<uint8_t> &payload) {
    if (index < 1) return false;
    int32_t seen = 0;
    size_t end;
    if (!DescriptionSize(desc, recordSize, end)) return false;
    const uint8_t *base = reinterpret_cast<const uint8_t *>(*desc);
    size_t at = recordSize;
    while (end - at >= kAtomHeaderSize) {
        const uint32_t size = AV_RB32(base + at);
        const uint32_t atomType = AV_RB32(base + at + 4);
        if (size < kAtomHeaderSize || size > end - at) return false;
        if (atomType == type && ++seen == index) {
            payload.assign(base + at + kAtomHeaderSize, base + at + size);
            return true;
        }
        at += size;
    }
    return false;
}

void AppendAtom(std::vector<uint8_t> &out, OSType type, const void *payload, size_t payloadSize) {
    AppendBigEndian32(out, uint32_t(kAtomHeaderSize + payloadSize));
    AppendBigEndian32(out, type);
    const auto *bytes = static_cast<const uint8_t *>(payload);
    if (payloadSize) out.insert(out.end(), bytes, bytes + payloadSize);
}

void AppendBigEndian16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void AppendBigEndian32(std::vector<uint8_t> &out, uint32_t value) {
    AppendBigEndian16(out, uint16_t(value >> 16));
    AppendBigEndian16(out, uint16_t(value));
}

}  // namespace qtml
