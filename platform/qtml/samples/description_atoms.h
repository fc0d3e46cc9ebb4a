// Extensions of sample description handles: atoms after the description
// record (a 32-bit size counting the 8-byte header, a 32-bit type, then the
// payload), in file byte order, as QuickTime keeps them: big-endian numbers,
// which the caller swaps. descSize, the first field of every description (in
// the machine's byte order, like the rest of the record), counts the record
// and its extensions.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

// Appends an extension atom to `desc` and grows its descSize. `recordSize` is
// the size of the description record the extensions follow. Fails with
// paramErr when the handle does not hold a consistent description, and with
// the Memory Manager's result when it cannot grow.
OSErr AppendDescriptionAtom(Handle desc, size_t recordSize, OSType type, const void *payload,
                            size_t payloadSize);

// Appends an atom of `type` (size and type big-endian) to a description being
// built.
void AppendAtom(std::vector<uint8_t> &out, OSType type, const void *payload, size_t payloadSize);

// Big-endian numbers of atom payloads.
void AppendBigEndian16(std::vector<uint8_t> &out, uint16_t value);
void AppendBigEndian32(std::vector<uint8_t> &out, uint32_t value);

// The payload of the first extension of `type` in `desc`, or false when the
// description has none (or is inconsistent).
bool FindDescriptionAtom(Handle desc, size_t recordSize, OSType type,
                         std::vector<uint8_t> &payload);
// The same for the `index`-th (from 1) extension of `type`.
bool FindDescriptionAtom(Handle desc, size_t recordSize, OSType type, int32_t index,
                         std::vector<uint8_t> &payload);

}  // namespace qtml
