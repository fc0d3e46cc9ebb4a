// QT atom containers as QuickTime lays them out in their handle: a 12-byte
// header (10 reserved bytes, a lock count), then the root atom 'sean' of ID
// 1, whose children follow it. Each QT atom has a 20-byte header (size,
// type, ID, 2 reserved bytes, its children's count, 4 reserved bytes), then
// its data. A QTAtom is an atom's offset in the handle. Only leaf children
// of the root are made here: what components' settings need.
#pragma once

#include "quicktime/Movies.h"

#include <cstdint>
#include <vector>

namespace qtml {

// The data of the `index`th (from 1) leaf child of the root of `type`;
// false when there is none or the container is not well formed.
bool RootLeafData(QTAtomContainer container, QTAtomType type, int index, std::vector<uint8_t> *out);

}  // namespace qtml
