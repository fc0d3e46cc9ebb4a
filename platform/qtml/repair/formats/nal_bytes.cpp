/*
 * Byte-level checks that need no parameter sets: one scans a stored NAL unit for sequences its
 * escaping rules out, the other walks the messages of an SEI payload, and neither keeps state.
 */
#include "platform/qtml/repair/formats/nal_syntax.h"

#include "platform/qtml/repair/formats/rbsp_reader.h"

#include <cstring>

namespace qtml::repair {

bool NalBytesForbidden(const uint8_t *nal, size_t size) {
    if (size == 0 || nal[size - 1] == 0) return true;
    const uint8_t *p = nal;
    const uint8_t *const end = nal + size;
    while (end - p >= 3) {
        p = static_cast<const uint8_t *>(std::memchr(p, 0, size_t(end - p - 2)));
        if (!p) break;
        // With p[1] not 0, no forbidden triple can start at p or p + 1, so both are passed; after
        // 00 00 03 or higher, all three bytes are.
        if (p[1] != 0) {
            p += 2;
        } else if (p[2] <= 2) {
            return true;
        } else {
            p += 3;
        }
    }
    return false;
}

bool SeiMessagesWellFormed(const std::vector<uint8_t> &rbsp) {
    size_t at = 0;
    int messages = 0;
    while (at < rbsp.size()) {
        if (rbsp[at] == 0x80 && at + 1 == rbsp.size()) return messages > 0;
        // payloadType and payloadSize: runs of 0xFF, each 255, then a last byte.
        uint32_t size = 0;
        while (at < rbsp.size() && rbsp[at] == 0xFF) ++at;
        if (at >= rbsp.size()) return false;
        ++at;
        while (at < rbsp.size() && rbsp[at] == 0xFF) size += 255, ++at;
        if (at >= rbsp.size()) return false;
        size += rbsp[at++];
        if (size > rbsp.size() - at) return false;
        at += size;
        ++messages;
    }
    return false;  // no stop bit
}

}  // namespace qtml::repair
