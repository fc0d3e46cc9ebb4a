/*
 * Converts between a speaker mask or layout and the big-endian bytes of a file's layout payload.
 * Writing emits only the bitmap form, without descriptions. Reading also takes descriptions,
 * checks their count against the bytes present, and rebuilds each field in the machine's byte
 * order.
 */
#include "platform/qtml/sound/channel_layout_atom.h"

#include <cstddef>
#include <cstring>

namespace qtml {
namespace {

// Bytes of the fixed part of a layout, before its descriptions.
constexpr size_t kLayoutHeader = offsetof(AudioChannelLayout, mChannelDescriptions);
constexpr size_t kDescriptionBytes = 20;  // label, flags, three 32-bit coordinates
constexpr size_t kVersionAndFlags = 4;
// The speakers a bitmap names: 18 bits.
constexpr uint64_t kBitmapSpeakers = (uint64_t(1) << 18) - 1;

void PutBig32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

std::vector<uint8_t> ChannelLayoutPayload(uint64_t nativeMask) {
    std::vector<uint8_t> payload;
    // Zero or a bit above the 18 gives an empty payload: 0x3 passes, 0x40000 does not.
    if (nativeMask == 0 || (nativeMask & ~kBitmapSpeakers) != 0) return payload;
    PutBig32(payload, 0);  // version 0, no flags
    PutBig32(payload, kAudioChannelLayoutTag_UseChannelBitmap);
    PutBig32(payload, uint32_t(nativeMask));
    PutBig32(payload, 0);  // no descriptions
    return payload;
}

bool ParseChannelLayoutPayload(const std::vector<uint8_t> &payload, std::vector<uint8_t> &layout) {
    if (payload.size() < kVersionAndFlags + kLayoutHeader) return false;
    const uint8_t *p = payload.data() + kVersionAndFlags;
    const uint32_t count = Big32(p + 8);
    // Dividing keeps a huge count from overflowing a product. With a 12-byte fixed part, 56 bytes
    // leave 40, room for two descriptions; leftover bytes are ignored.
    const size_t available = (payload.size() - kVersionAndFlags - kLayoutHeader) / kDescriptionBytes;
    if (count > available) return false;
    layout.assign(kLayoutHeader + size_t(count) * sizeof(AudioChannelDescription), 0);
    AudioChannelLayout head = {};
    head.mChannelLayoutTag = Big32(p);
    head.mChannelBitmap = Big32(p + 4);
    head.mNumberChannelDescriptions = count;
    // Copies the fixed part only, as `head` also contains a first description that `layout` has no
    // room for when the count is 0.
    std::memcpy(layout.data(), &head, kLayoutHeader);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *d = p + kLayoutHeader + size_t(i) * kDescriptionBytes;
        AudioChannelDescription description = {};
        description.mChannelLabel = Big32(d);
        description.mChannelFlags = Big32(d + 4);
        for (int k = 0; k < 3; ++k) {
            // The coordinates are floats, so their bits are swapped as an integer and copied, not
            // converted by value.
            const uint32_t bits = Big32(d + 8 + 4 * k);
            std::memcpy(&description.mCoordinates[k], &bits, sizeof bits);
        }
        std::memcpy(layout.data() + kLayoutHeader + size_t(i) * sizeof description, &description,
                    sizeof description);
    }
    return true;
}

}  // namespace qtml
