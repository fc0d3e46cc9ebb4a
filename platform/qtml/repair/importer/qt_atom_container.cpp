/*
 * Builds and reads QT atom containers one level deep: a handle with a 12-byte header, a root atom
 * of type 'sean', and the root's children one after another, all numbers big-endian. Both reading
 * and inserting first walk the children through RootChildren, which refuses a container whose
 * sizes do not add up. An insert must therefore update the root's size and child count together,
 * or the next call would reject the container.
 */
#include "platform/qtml/repair/importer/qt_atom_container.h"

#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/qtml_internal.h"

#include <cstring>

namespace {

constexpr size_t kContainerHeader = 12;
constexpr size_t kAtomHeader = 20;
// Offsets count from the start of the handle. An empty container is 12 + 20 = 32 bytes, so the
// first child lies at 32.
constexpr size_t kRoot = kContainerHeader;  // the root atom's offset
constexpr size_t kChildCountAt = 14;        // within an atom's header

void PutBig32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Holds offsets rather than pointers, so an entry does not dangle when the handle's block moves.
struct Child {
    size_t at, size;
    uint32_t type, id;
};

// The root's children, checked to lie within the handle and to add up to
// the root's size; false when they do not.
bool RootChildren(QTAtomContainer container, std::vector<Child> *out) {
    out->clear();
    if (!container || !*container) return false;
    const size_t size = size_t(GetHandleSize(container));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*container);
    if (size < kContainerHeader + kAtomHeader) return false;
    const uint8_t *root = bytes + kRoot;
    const size_t rootSize = qtml::Big32(root);
    if (qtml::Big32(root + 4) != qtml::AtomCode("sean") || rootSize < kAtomHeader || rootSize > size - kRoot)
        return false;
    const unsigned count = qtml::Big16(root + kChildCountAt);
    size_t at = kRoot + kAtomHeader;
    for (unsigned i = 0; i < count; ++i) {
        // `at` never passes the root's end, so this subtraction cannot wrap. Requiring at least a
        // header's size for each child also means that every step moves forward.
        if (kRoot + rootSize - at < kAtomHeader) return false;
        const size_t childSize = qtml::Big32(bytes + at);
        if (childSize < kAtomHeader || childSize > kRoot + rootSize - at) return false;
        out->push_back({at, childSize, qtml::Big32(bytes + at + 4), qtml::Big32(bytes + at + 8)});
        at += childSize;
    }
    // One child with 8 bytes of data is 28 long: the root's size is 48, and `at` goes from 32 to
    // 60, which equals 12 + 48.
    return at == kRoot + rootSize;
}

}  // namespace

namespace qtml {

// `index` counts from 1 among the children of this type alone, in stored order. The data is copied
// out, and `out` is left alone when nothing matches.
bool RootLeafData(QTAtomContainer container, QTAtomType type, int index, std::vector<uint8_t> *out) {
    std::vector<Child> children;
    if (!RootChildren(container, &children)) return false;
    int seen = 0;
    for (const Child &c : children) {
        if (c.type != uint32_t(type) || ++seen != index) continue;
        const uint8_t *data = reinterpret_cast<const uint8_t *>(*container) + c.at + kAtomHeader;
        out->assign(data, data + (c.size - kAtomHeader));
        return true;
    }
    return false;
}

}  // namespace qtml

extern "C" {

OSErr QTNewAtomContainer(QTAtomContainer *atomData) {
    if (!atomData) return paramErr;
    *atomData = NewHandleClear(Size(kContainerHeader + kAtomHeader));
    if (!*atomData) return memFullErr;
    uint8_t *root = reinterpret_cast<uint8_t *>(**atomData) + kRoot;
    // The handle starts zeroed, so only the fields that are not 0 are written; the child count is
    // already right.
    PutBig32(root, uint32_t(kAtomHeader));
    PutBig32(root + 4, qtml::AtomCode("sean"));
    PutBig32(root + 8, 1);
    return noErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
    if (!atomData) return nilHandleErr;
    DisposeHandle(atomData);
    return noErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    int16_t index, int32_t dataSize, void *data, QTAtom *newAtom) {
    if (newAtom) *newAtom = 0;
    if (!container) return nilHandleErr;
    if (dataSize < 0 || (dataSize > 0 && !data) || atomType == 0 || index < 0) return paramErr;
    // Children of other atoms are not made here.
    if (parentAtom != kParentAtomIsContainer) return invalidAtomErr;
    std::vector<Child> children;
    if (!RootChildren(container, &children)) return invalidAtomContainerErr;
    // The root stores its child count in 16 bits, and one more would wrap it to 0.
    if (children.size() >= 0xFFFF) return paramErr;
    // Index 0 or one past the last child appends; an index from 1 to the count puts the new child
    // in front of the one now there.
    if (size_t(index) > children.size() + 1) return atomIndexInvalidErr;
    // ID 0 asks for one that no child of the type has.
    uint32_t chosen = uint32_t(id);
    if (chosen == 0) {
        // Ends one above the highest ID of the type: with IDs 1 and 5 present, `chosen` goes 1, 2,
        // 6.
        chosen = 1;
        for (const Child &c : children)
            if (c.type == uint32_t(atomType) && c.id >= chosen) chosen = c.id + 1;
    }
    for (const Child &c : children)
        if (c.type == uint32_t(atomType) && c.id == chosen) return duplicateAtomTypeAndIDErr;

    const size_t oldSize = size_t(GetHandleSize(container));
    const size_t childSize = kAtomHeader + size_t(dataSize);
    if (childSize > 0x7FFFFFFF - oldSize) return memFullErr;
    // Kept as an offset and worked out before the resize, which may move the block. Appending uses
    // the root's end, not the handle's, since the handle may be longer than its root.
    const size_t at = index == 0 || size_t(index) > children.size() ? kRoot + qtml::Big32(reinterpret_cast<uint8_t *>(*container) + kRoot)
                                                                    : children[size_t(index) - 1].at;
    SetHandleSize(container, Size(oldSize + childSize));
    if (MemError() != noErr || size_t(GetHandleSize(container)) != oldSize + childSize) return memFullErr;
    // Fetched again because SetHandleSize may have moved the data. The move below also carries
    // along whatever follows the insertion point.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(*container);
    std::memmove(bytes + at + childSize, bytes + at, oldSize - at);
    uint8_t *child = bytes + at;
    std::memset(child, 0, kAtomHeader);
    PutBig32(child, uint32_t(childSize));
    PutBig32(child + 4, uint32_t(atomType));
    PutBig32(child + 8, chosen);
    if (dataSize > 0) std::memcpy(child + kAtomHeader, data, size_t(dataSize));
    uint8_t *root = bytes + kRoot;
    PutBig32(root, qtml::Big32(root) + uint32_t(childSize));
    const uint16_t count = uint16_t(qtml::Big16(root + kChildCountAt) + 1);
    root[kChildCountAt] = uint8_t(count >> 8), root[kChildCountAt + 1] = uint8_t(count);
    // The new atom is named by its offset, so a later insert in front of it makes this value out
    // of date.
    if (newAtom) *newAtom = QTAtom(at);
    return noErr;
}

}  // extern "C"
