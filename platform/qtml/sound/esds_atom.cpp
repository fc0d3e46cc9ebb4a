#include "platform/qtml/sound/esds_atom.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <algorithm>
#include <utility>

namespace qtml {
namespace {

// MPEG-4 systems object type indications of sound codings, as the MP4
// registration authority lists them; for MPEG-1/2 audio the MPEG-1 one.
uint8_t ObjectTypeOf(AVCodecID codec) {
    static const std::pair<AVCodecID, uint8_t> kTypes[] = {
        {AV_CODEC_ID_AAC, 0x40},  {AV_CODEC_ID_MP4ALS, 0x40}, {AV_CODEC_ID_MP3, 0x6B},
        {AV_CODEC_ID_MP2, 0x6B},  {AV_CODEC_ID_MP1, 0x6B},    {AV_CODEC_ID_AC3, 0xA5},
        {AV_CODEC_ID_EAC3, 0xA6}, {AV_CODEC_ID_DTS, 0xA9},    {AV_CODEC_ID_OPUS, 0xAD},
        {AV_CODEC_ID_FLAC, 0xC1}, {AV_CODEC_ID_VORBIS, 0xDD}, {AV_CODEC_ID_QCELP, 0xE1},
    };
    for (const auto &[id, type] : kTypes)
        if (id == codec) return type;
    return 0;
}

void PutBigEndian(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// A descriptor: its tag, its length in the four-byte form (7 bits a byte,
// high bit set on all but the last), then its contents.
void PutDescriptor(std::vector<uint8_t> &out, uint8_t tag, const std::vector<uint8_t> &contents) {
    out.push_back(tag);
    const uint32_t length = uint32_t(contents.size());
    for (int shift = 21; shift > 0; shift -= 7) out.push_back(uint8_t(0x80 | ((length >> shift) & 0x7F)));
    out.push_back(uint8_t(length & 0x7F));
    out.insert(out.end(), contents.begin(), contents.end());
}

}  // namespace

std::vector<uint8_t> EsdsPayload(const AVCodecParameters &par) {
    const uint8_t objectType = ObjectTypeOf(par.codec_id);
    if (objectType == 0) return {};

    std::vector<uint8_t> decoderConfig;
    decoderConfig.push_back(objectType);
    decoderConfig.push_back(0x15);  // stream type 5 (audio) << 2, reserved bit
    PutBigEndian(decoderConfig, 0, 3);  // buffer size: not known
    const uint32_t bitRate = uint32_t(std::clamp<int64_t>(par.bit_rate, 0, UINT32_MAX));
    PutBigEndian(decoderConfig, bitRate, 4);  // maximum
    PutBigEndian(decoderConfig, bitRate, 4);  // average
    if (par.extradata && par.extradata_size > 0)
        PutDescriptor(decoderConfig, 0x05,
                      std::vector<uint8_t>(par.extradata, par.extradata + par.extradata_size));

    std::vector<uint8_t> elementaryStream;
    PutBigEndian(elementaryStream, 0, 2);  // ES id
    elementaryStream.push_back(0);         // no dependence, URL or clock reference
    PutDescriptor(elementaryStream, 0x04, decoderConfig);
    PutDescriptor(elementaryStream, 0x06, {0x02});  // sync layer: predefined for MP4

    std::vector<uint8_t> payload = {0, 0, 0, 0};  // version and flags
    PutDescriptor(payload, 0x03, elementaryStream);
    return payload;
}

}  // namespace qtml
