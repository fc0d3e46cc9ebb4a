// HEVC's syntax as a scan of its NAL units needs it (the standard's sections
// 7.3.1.2, 7.3.2.2, 7.3.2.3, 7.3.6.1, 7.4.2.4.4 and 8.3.1).
#include "platform/qtml/repair/formats/nal_syntax.h"

#include "platform/qtml/repair/formats/rbsp_reader.h"

#include <map>

namespace qtml::repair {
namespace {

// The values are nal_unit_type codes, and the code compares them as ranges: below kVps a unit is a
// slice segment, and from kBlaWLp to 23 it belongs to an IRAP picture.
enum : int {
    kRaslR = 9,
    kBlaWLp = 16,
    kIdrWRadl = 19,
    kIdrNLp = 20,
    kCra = 21,
    kVps = 32,
    kSps = 33,
    kPps = 34,
    kAud = 35,
    kEos = 36,
    kEob = 37,
    kFiller = 38,
    kPrefixSei = 39,
    kSuffixSei = 40,
};

bool Irap(int type) { return type >= kBlaWLp && type <= 23; }
bool Idr(int type) { return type == kIdrWRadl || type == kIdrNLp; }
bool KnownType(int type) { return type <= kRaslR || (type >= kBlaWLp && type <= kCra) || (type >= kVps && type <= kSuffixSei); }

struct Sps {
    uint32_t id = 0;
    uint32_t chromaFormat = 1;
    uint32_t lumaBits = 8, chromaBits = 8;
    bool separateColourPlane = false;
    int log2MaxPocLsb = 4;
    uint32_t ctbsInPicture = 0;
    int addressBits = 0;  // of slice_segment_address
    int width = 0, height = 0;
};

struct Pps {
    uint32_t id = 0, spsId = 0;
    bool dependentSliceSegments = false;
    bool outputFlagPresent = false;
    int extraSliceHeaderBits = 0;
};

bool SkipProfileTierLevel(RbspReader &r, int maxSubLayersMinus1) {
    r.Skip(88);  // general profile, its flags
    r.Skip(8);   // general_level_idc
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profile[i] = r.Flag();
        level[i] = r.Flag();
    }
    // The flag pairs are padded to eight when there are any, so with maxSubLayersMinus1 at 2 two
    // pairs are read and six skipped, 16 bits in all. Without this the sub-layer data would be
    // read from the wrong place.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i) r.Skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profile[i]) r.Skip(88);
        if (level[i]) r.Skip(8);
    }
    return !r.overrun();
}

// Parses up to the coding block sizes and stops, as nothing later is needed. A failed parse leaves
// *out untouched.
bool ParseSps(const std::vector<uint8_t> &rbsp, Sps *out) {
    RbspReader r(rbsp.data(), rbsp.size());
    r.Skip(4);  // sps_video_parameter_set_id
    const int maxSubLayersMinus1 = int(r.Bits(3));
    if (maxSubLayersMinus1 > 6) return false;
    r.Skip(1);
    if (!SkipProfileTierLevel(r, maxSubLayersMinus1)) return false;
    Sps s;
    s.id = r.Ue();
    const uint32_t chromaFormat = r.Ue();
    if (s.id > 15 || chromaFormat > 3) return false;
    if (chromaFormat == 3) s.separateColourPlane = r.Flag();
    const uint32_t width = r.Ue(), height = r.Ue();
    if (width == 0 || height == 0 || width > 16888 || height > 16888) return false;
    uint32_t cropX = 0, cropY = 0;
    if (r.Flag()) {
        // Crop offsets count chroma samples, so 4:2:0 doubles them both ways and 4:2:2 only
        // across: a height of 1088 with a bottom offset of 4 gives 1088 - 8 = 1080.
        const uint32_t unitX = (chromaFormat == 1 || chromaFormat == 2) && !s.separateColourPlane ? 2 : 1;
        const uint32_t unitY = chromaFormat == 1 && !s.separateColourPlane ? 2 : 1;
        const uint32_t left = r.Ue(), right = r.Ue(), top = r.Ue(), bottom = r.Ue();
        cropX = (left + right) * unitX;
        cropY = (top + bottom) * unitY;
        if (cropX >= width || cropY >= height) return false;
    }
    s.width = int(width - cropX);
    s.height = int(height - cropY);
    s.chromaFormat = chromaFormat;
    s.lumaBits = r.Ue() + 8;
    s.chromaBits = r.Ue() + 8;
    if (s.lumaBits > 16 || s.chromaBits > 16) return false;
    const uint32_t lsbBits = r.Ue();
    if (lsbBits > 12) return false;
    s.log2MaxPocLsb = int(lsbBits) + 4;
    const bool orderingForEach = r.Flag();
    // Three values per sub-layer are read only to get past them. With the flag clear the stream
    // holds a single set, for the highest sub-layer, so the loop starts at its last index.
    for (int i = orderingForEach ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) r.Ue(), r.Ue(), r.Ue();
    const uint32_t minCb = r.Ue() + 3, diff = r.Ue();
    const uint32_t ctbLog2 = minCb + diff;
    if (minCb > 6 || ctbLog2 < 4 || ctbLog2 > 6 || r.overrun()) return false;
    const uint32_t ctb = 1u << ctbLog2;
    // Uses the coded size, not the cropped one, since slice addresses count blocks of the coded
    // picture. For 1920x1088 and 64-sample blocks that is 30 * 17 = 510, and the loop below then
    // settles on 9 address bits, as 512 is the first power of two not below 510.
    s.ctbsInPicture = ((width + ctb - 1) / ctb) * ((height + ctb - 1) / ctb);
    while ((1u << s.addressBits) < s.ctbsInPicture) ++s.addressBits;
    *out = s;
    return true;
}

// Only the opening fields are read. The sequence parameter set named by spsId need not be known
// yet, as the link is looked up when a slice is read.
bool ParsePps(const std::vector<uint8_t> &rbsp, Pps *out) {
    RbspReader r(rbsp.data(), rbsp.size());
    Pps p;
    p.id = r.Ue();
    p.spsId = r.Ue();
    if (p.id > 63 || p.spsId > 15) return false;
    p.dependentSliceSegments = r.Flag();
    p.outputFlagPresent = r.Flag();
    p.extraSliceHeaderBits = int(r.Bits(3));
    if (r.overrun()) return false;
    *out = p;
    return true;
}

bool ParseVps(const std::vector<uint8_t> &rbsp) {
    RbspReader r(rbsp.data(), rbsp.size());
    r.Skip(4);  // vps_video_parameter_set_id
    if (r.Bits(2) != 3) return false;  // vps_base_layer_internal_flag, vps_base_layer_available_flag
    r.Skip(6);  // vps_max_layers_minus1
    const int maxSubLayersMinus1 = int(r.Bits(3));
    if (maxSubLayersMinus1 > 6) return false;
    r.Skip(1);
    if (r.Bits(16) != 0xFFFF) return false;  // vps_reserved_0xffff_16bits
    return SkipProfileTierLevel(r, maxSubLayersMinus1);
}

class HevcSyntax final : public NalSyntax {
public:
    std::string name() const override { return "HEVC"; }
    std::unique_ptr<NalSyntax> Clone() const override { return std::make_unique<HevcSyntax>(*this); }
    size_t headerBytes() const override { return 2; }

    bool AddParameterSet(const uint8_t *nal, size_t size) override {
        if (size < 3) return false;
        const int type = (nal[0] >> 1) & 0x3F;
        // A configuration record may hold SEI beside the parameter sets.
        if (type == kPrefixSei || type == kSuffixSei) return true;
        const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 2, size - 2, 4096);
        if (type == kVps) {
            if (!ParseVps(rbsp)) return false;
            vpsBytes_[rbsp[0] >> 4].assign(nal, nal + size);
            return true;
        }
        if (type == kSps) {
            Sps s;
            if (!ParseSps(rbsp, &s)) return false;
            // The parsed form and the stored bytes go in together under one id, so
            // ConfigurationAtom can look both up by lastSps_. A later set with the same id
            // replaces the earlier one.
            sps_[s.id] = s;
            spsBytes_[s.id].assign(nal, nal + size);
            lastSps_ = s.id;
            return true;
        }
        if (type == kPps) {
            Pps p;
            if (!ParsePps(rbsp, &p)) return false;
            pps_[p.id] = p;
            ppsBytes_[p.id].assign(nal, nal + size);
            return true;
        }
        return false;
    }

    bool HasParameterSets() const override { return !sps_.empty() && !pps_.empty(); }

    bool Inspect(const uint8_t *nal, size_t size, NalInfo *info) const override {
        if (size < 3 || (nal[0] & 0x80)) return false;
        NalInfo n;
        n.type = (nal[0] >> 1) & 0x3F;
        // The six layer bits straddle the two header bytes. Bytes 42 01 in hex, for example, give
        // type 33, layer 0 and tidPlus1 1: a sequence parameter set at temporalId 0.
        const int layer = (nal[0] & 1) << 5 | nal[1] >> 3;
        const int tidPlus1 = nal[1] & 7;
        if (!KnownType(n.type) || layer != 0 || tidPlus1 == 0) return false;
        n.temporalId = tidPlus1 - 1;
        if (n.type < kVps) return InspectSlice(nal, size, n, info);
        if (n.temporalId != 0 && n.type != kPrefixSei && n.type != kSuffixSei && n.type != kAud &&
            n.type != kFiller && n.type != kPps)
            return false;
        const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 2, size - 2, n.type >= kPrefixSei ? size : 4096);
        switch (n.type) {
        case kVps:
            if (!ParseVps(rbsp)) return false;
            n.parameterSet = true;
            break;
        case kSps: {
            Sps s;
            if (!ParseSps(rbsp, &s)) return false;
            n.parameterSet = true;
            break;
        }
        case kPps: {
            Pps p;
            if (!ParsePps(rbsp, &p)) return false;
            n.parameterSet = true;
            break;
        }
        case kAud:
            // The one payload byte is three bits of picture type, the stop bit and four zeros, so
            // its low five bits must be 10000.
            if (size != 3 || (nal[2] & 0x1F) != 0x10) return false;
            break;
        case kEos:
        case kEob:
            if (size != 2) return false;
            break;
        case kPrefixSei:
        case kSuffixSei:
            if (!SeiMessagesWellFormed(rbsp)) return false;
            break;
        default:
            break;
        }
        // Suffix SEI and filler are left out because they can follow slices of the picture they
        // belong to, and must not end it.
        n.startsAccessUnit = n.type == kVps || n.type == kSps || n.type == kPps || n.type == kAud || n.type == kPrefixSei;
        *info = n;
        return true;
    }

    bool NewPicture(const NalInfo &, const NalInfo &cur) const override { return cur.firstOfPicture; }
    bool SecondField(const NalInfo &, const NalInfo &) const override { return false; }

    bool Follows(const NalInfo &last, const NalInfo &next) const override {
        // An IRAP picture may start a new sequence, so its order count need not lie near the last
        // one.
        if (Irap(next.type)) return true;
        const auto pps = pps_.find(next.ppsId);
        const auto sps = pps == pps_.end() ? sps_.end() : sps_.find(pps->second.spsId);
        if (sps == sps_.end()) return false;
        // Pictures next to each other in decode order lie close in display
        // order: within a quarter of the order count's cycle.
        const uint32_t maxLsb = 1u << sps->second.log2MaxPocLsb;
        const uint32_t lastLsb = Idr(last.type) ? 0 : last.pocLsb;
        // The distance forward, modulo the cycle. With maxLsb 256, going from 250 to 2 gives 8, a
        // small step forward, and from 10 to 6 gives 252, a small step back; both pass. A distance
        // of 100 is refused, and so is 0, which would give two neighbouring pictures the same
        // count.
        const uint32_t d = (next.pocLsb - lastLsb) & (maxLsb - 1);
        return d != 0 && (d < maxLsb / 4 || d > maxLsb - maxLsb / 4);
    }

    int64_t PictureOrder(const NalInfo &s) override {
        const auto pps = pps_.find(s.ppsId);
        const auto sps = pps == pps_.end() ? sps_.end() : sps_.find(pps->second.spsId);
        if (sps == sps_.end()) return 0;
        const int64_t maxLsb = int64_t(1) << sps->second.log2MaxPocLsb;
        // An IDR or BLA picture, or the first one, counts afresh.
        const bool afresh = (Irap(s.type) && s.type != kCra) || !seenPicture_;
        int64_t msb = 0;
        if (!afresh) {
            // The mask also works for a negative count: -6 with a cycle of 256 splits into a low
            // part of 250 and a high part of -256.
            const int64_t prevLsb = prevTid0Poc_ & (maxLsb - 1);
            const int64_t prevMsb = prevTid0Poc_ - prevLsb;
            const int64_t lsb = s.pocLsb;
            // The low bits are taken to have wrapped when they jump by more than half a cycle.
            // With a cycle of 256 and a last anchor of 250, an lsb of 2 gives 256 + 2 = 258; with
            // an anchor of 2, an lsb of 250 gives 250 - 256 = -6.
            msb = prevMsb;
            if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) msb = prevMsb + maxLsb;
            else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) msb = prevMsb - maxLsb;
        }
        const int64_t poc = msb + (Idr(s.type) ? 0 : int64_t(s.pocLsb));
        seenPicture_ = true;
        // Sub-layer non-reference pictures (even types below 16) and leading
        // pictures do not anchor the next count.
        const bool anchors = s.temporalId == 0 && !(s.type >= 6 && s.type <= 9) && !(s.type < 16 && s.type % 2 == 0);
        // The range 6 to 9 has its own test because 7 and 9 are odd and would pass the other one.
        // A wrong anchor could shift the counts of later pictures by whole cycles.
        if (anchors) prevTid0Poc_ = poc;
        return poc;
    }

    int64_t OrderCycle() const override {
        const auto it = sps_.find(lastSps_);
        return it == sps_.end() ? 0 : int64_t(1) << it->second.log2MaxPocLsb;
    }

    std::vector<uint8_t> ConfigurationAtom(int lengthSize) const override {
        if (vpsBytes_.empty() || spsBytes_.empty() || ppsBytes_.empty()) return {};
        const auto sps = sps_.find(lastSps_);
        const std::vector<uint8_t> &spsNal = spsBytes_.at(lastSps_);
        const std::vector<uint8_t> rbsp = UnescapedPayload(spsNal.data() + 2, spsNal.size() - 2, 16);
        if (sps == sps_.end() || rbsp.size() < 13) return {};
        // ISO 14496-15's HEVCDecoderConfigurationRecord: the general
        // profile, tier and level as the sequence parameter set has them.
        std::vector<uint8_t> c = {0, 0, 0, 0, 'h', 'v', 'c', 'C', 1};
        // Twelve bytes: one of profile space, tier and profile, four of compatibility flags, six
        // of constraint flags and one of level, in the order the record wants them.
        c.insert(c.end(), rbsp.begin() + 1, rbsp.begin() + 13);
        const int subLayers = ((rbsp[0] >> 1) & 7) + 1;
        // The packed byte holds the sub-layer count, the nesting bit and the length size less one:
        // one sub-layer, nesting set and 4-byte lengths give 8 + 4 + 3 = 15. The final 3 is the
        // number of arrays appended below.
        c.insert(c.end(), {0xF0, 0x00, 0xFC, uint8_t(0xFC | sps->second.chromaFormat),
                           uint8_t(0xF8 | (sps->second.lumaBits - 8)), uint8_t(0xF8 | (sps->second.chromaBits - 8)),
                           0, 0, uint8_t(subLayers << 3 | (rbsp[0] & 1) << 2 | (lengthSize - 1)), 3});
        // One array per unit type: the type with the top bit set, a 16-bit count, then each unit
        // behind a 16-bit length, in order of id as the map keeps them.
        auto array = [&c](int type, const std::map<uint32_t, std::vector<uint8_t>> &sets) {
            c.push_back(uint8_t(0x80 | type));
            c.push_back(uint8_t(sets.size() >> 8));
            c.push_back(uint8_t(sets.size()));
            for (const auto &[id, nal] : sets) {
                c.push_back(uint8_t(nal.size() >> 8));
                c.push_back(uint8_t(nal.size()));
                c.insert(c.end(), nal.begin(), nal.end());
            }
        };
        array(kVps, vpsBytes_);
        array(kSps, spsBytes_);
        array(kPps, ppsBytes_);
        const uint32_t size = uint32_t(c.size());
        c[0] = uint8_t(size >> 24), c[1] = uint8_t(size >> 16), c[2] = uint8_t(size >> 8), c[3] = uint8_t(size);
        return c;
    }

    // The rate stays 0, as Sps keeps no timing; the size is the cropped one of the sequence
    // parameter set added last.
    void Geometry(int *width, int *height, uint32_t *rateNum, uint32_t *rateDen) const override {
        *width = *height = 0;
        *rateNum = *rateDen = 0;
        const auto it = sps_.find(lastSps_);
        if (it == sps_.end()) return;
        *width = it->second.width;
        *height = it->second.height;
    }

private:
    bool InspectSlice(const uint8_t *nal, size_t size, NalInfo n, NalInfo *info) const {
        if (Irap(n.type) && n.temporalId != 0) return false;
        const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 2, size - 2, 64);
        RbspReader r(rbsp.data(), rbsp.size());
        n.vcl = true;
        n.firstOfPicture = r.Flag();
        if (Irap(n.type)) r.Skip(1);  // no_output_of_prior_pics_flag
        n.ppsId = r.Ue();
        const auto pps = pps_.find(n.ppsId);
        if (n.ppsId > 63 || pps == pps_.end()) return false;
        const auto sps = sps_.find(pps->second.spsId);
        if (sps == sps_.end()) return false;
        bool dependent = false;
        if (!n.firstOfPicture) {
            if (pps->second.dependentSliceSegments) dependent = r.Flag();
            const uint32_t address = r.Bits(sps->second.addressBits);
            // The first segment has no address field, as it starts at block 0, so an explicit 0
            // contradicts the flag. With 510 blocks, 1 to 509 pass.
            if (address == 0 || address >= sps->second.ctbsInPicture) return false;
        }
        // A dependent segment takes these fields from the slice segment before it, so sliceType
        // and pocLsb stay at 0 in its info.
        if (!dependent) {
            r.Skip(size_t(pps->second.extraSliceHeaderBits));
            n.sliceType = r.Ue();
            if (n.sliceType > 2) return false;
            if (Irap(n.type) && n.sliceType != 2) return false;  // IRAP pictures are intra coded
            if (pps->second.outputFlagPresent) r.Skip(1);
            if (sps->second.separateColourPlane) r.Skip(2);
            if (!Idr(n.type)) n.pocLsb = r.Bits(sps->second.log2MaxPocLsb);
        }
        if (r.overrun()) return false;
        n.keyPicture = Irap(n.type);
        // A CRA picture is a key picture but starts no segment, which matches PictureOrder, where
        // its count goes on from the last anchor.
        n.segmentStart = Irap(n.type) && n.type != kCra;
        *info = n;
        return true;
    }

    std::map<uint32_t, Sps> sps_;
    std::map<uint32_t, Pps> pps_;
    std::map<uint32_t, std::vector<uint8_t>> vpsBytes_, spsBytes_, ppsBytes_;  // as stored
    uint32_t lastSps_ = 0;
    bool seenPicture_ = false;
    int64_t prevTid0Poc_ = 0;
};

}  // namespace

std::unique_ptr<NalSyntax> MakeHevcSyntax() { return std::make_unique<HevcSyntax>(); }

}  // namespace qtml::repair
