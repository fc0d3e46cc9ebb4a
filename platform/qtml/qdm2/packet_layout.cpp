#include "platform/qtml/qdm2/packet_layout.h"

namespace qtml::qdm2 {
namespace {

// The packet's kind: coded with a checksum, the layout of tones and
// coefficients the decoders know best.
constexpr uint8_t kCheckedPacket = 2;
constexpr uint8_t kLongSize = 0x80;  // a 16-bit size follows the kind

void PutHeader(std::vector<uint8_t> &out, uint8_t kind, size_t size) {
    if (size > 0xFF) {
        out.push_back(uint8_t(kind | kLongSize));
        out.push_back(uint8_t(size >> 8));
        out.push_back(uint8_t(size));
    } else {
        out.push_back(kind);
        out.push_back(uint8_t(size));
    }
}

}  // namespace

size_t SubPacketBytes(size_t size) { return size + (size > 0xFF ? 3 : 2); }

std::vector<uint8_t> LayOutPacket(const std::vector<SubPacket> &parts, size_t packetBytes) {
    std::vector<uint8_t> out;
    out.reserve(packetBytes);
    // The header's size counts everything after it: the checksum and the
    // sub-packets, to the packet's end.
    const size_t longBody = packetBytes - 3;
    PutHeader(out, kCheckedPacket, longBody > 0xFF ? longBody : packetBytes - 2);
    const size_t checksumAt = out.size();
    out.push_back(0);
    out.push_back(0);
    for (const SubPacket &part : parts) {
        PutHeader(out, uint8_t(part.part), part.bytes.size());
        out.insert(out.end(), part.bytes.begin(), part.bytes.end());
    }
    out.resize(packetBytes, 0);
    // The decoders check 257 a + 2 b against the sum of every byte, a and b
    // (the checksum's two bytes) among them: 256 a + b is the sum of the rest.
    uint32_t sum = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (i != checksumAt && i != checksumAt + 1) sum += out[i];
    out[checksumAt] = uint8_t(sum >> 8);
    out[checksumAt + 1] = uint8_t(sum);
    return out;
}

}  // namespace qtml::qdm2
