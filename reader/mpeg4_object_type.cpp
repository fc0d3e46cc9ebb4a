// Which coding MPEG-4 sound ('mp4a') is in: the object type of the
// decoder configuration in its elementary stream descriptor ('esds'), which
// QuickTime keeps as an extension of the sound description, or inside its
// 'wave' extension as a QuickTime movie file stores it.
#include "reader/QTReader.h"

#include <cstring>
#include <vector>

namespace {

constexpr OSType kEsds = QT_FOURCC('e', 's', 'd', 's');
constexpr uint8_t kElementaryStreamTag = 0x03;
constexpr uint8_t kDecoderConfigTag = 0x04;

// Bytes read from a block, never past its end.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Byte(uint8_t *out) {
        if (at_ >= size_) return false;
        *out = data_[at_++];
        return true;
    }
    bool Skip(size_t n) {
        if (n > size_ - at_) return false;
        at_ += n;
        return true;
    }
    size_t Left() const { return size_ - at_; }

private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

// A descriptor's tag and length (up to four bytes of 7 bits each).
bool DescriptorHeader(Bytes &in, uint8_t *tag, size_t *length) {
    if (!in.Byte(tag)) return false;
    *length = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!in.Byte(&b)) return false;
        *length = (*length << 7) | (b & 0x7F);
        if (!(b & 0x80)) return *length <= in.Left();
    }
    return false;
}

// The object type in an 'esds' payload: version and flags, then the ES
// descriptor, whose optional fields come before the decoder configuration.
uint8_t ObjectTypeOfPayload(const uint8_t *data, size_t size) {
    Bytes in(data, size);
    uint8_t tag = 0, flags = 0, objectType = 0;
    size_t length = 0;
    if (!in.Skip(4) || !DescriptorHeader(in, &tag, &length) || tag != kElementaryStreamTag ||
        !in.Skip(2) || !in.Byte(&flags))
        return 0;
    if ((flags & 0x80) && !in.Skip(2)) return 0;  // the stream it depends on
    if (flags & 0x40) {                           // a URL, length first
        uint8_t urlLength = 0;
        if (!in.Byte(&urlLength) || !in.Skip(urlLength)) return 0;
    }
    if ((flags & 0x20) && !in.Skip(2)) return 0;  // the clock reference stream
    if (!DescriptorHeader(in, &tag, &length) || tag != kDecoderConfigTag || length < 1 ||
        !in.Byte(&objectType))
        return 0;
    return objectType;
}

// The payload of the atom `type` among the atoms of a block, or empty.
std::vector<uint8_t> ChildAtom(const uint8_t *data, size_t size, OSType type) {
    for (size_t at = 0; at + 8 <= size;) {
        const uint32_t atomSize = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                  uint32_t(data[at + 2]) << 8 | data[at + 3];
        const OSType atomType = OSType(uint32_t(data[at + 4]) << 24 | uint32_t(data[at + 5]) << 16 |
                                       uint32_t(data[at + 6]) << 8 | data[at + 7]);
        if (atomSize < 8 || atomSize > size - at) break;
        if (atomType == type) return std::vector<uint8_t>(data + at + 8, data + at + atomSize);
        at += atomSize;
    }
    return {};
}

std::vector<uint8_t> Extension(SoundDescriptionHandle sound, OSType type) {
    Handle extension = nullptr;
    if (GetSoundDescriptionExtension(sound, &extension, type) != noErr || !extension) return {};
    std::vector<uint8_t> bytes;
    const Size size = GetHandleSize(extension);
    if (size > 0 && *extension) bytes.assign(*extension, *extension + size);
    DisposeHandle(extension);
    return bytes;
}

}  // namespace

uint8_t Mpeg4ObjectTypeOf(SoundDescriptionHandle sound) {
    if (!sound || !*sound || (**sound).dataFormat != kMPEG4AudioFormat) return 0;
    std::vector<uint8_t> esds = Extension(sound, kEsds);
    if (esds.empty()) {
        const std::vector<uint8_t> wave = Extension(sound, siDecompressionParams);
        esds = ChildAtom(wave.data(), wave.size(), kEsds);
    }
    return esds.empty() ? 0 : ObjectTypeOfPayload(esds.data(), esds.size());
}
