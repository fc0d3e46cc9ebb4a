// H.264's syntax as a scan of its NAL units needs it (the standard's
// sections 7.3.3, 7.4.1.2.4 and 8.2.1); the parameter sets it reads the
// slice headers by are h264_parameter_sets'.
#include "platform/qtml/repair/formats/nal_syntax.h"

#include "platform/qtml/repair/formats/h264_parameter_sets.h"
#include "platform/qtml/repair/formats/rbsp_reader.h"

#include <map>

namespace qtml::repair {
namespace {

using h264::ParsePps;
using h264::ParseSps;
using h264::Pps;
using h264::Sps;

// The unit types a stored H.264 stream holds: slices (1, 5), SEI (6),
// parameter sets (7, 8), delimiters (9), end of sequence or stream (10,
// 11), filler (12). Data partitions and the scalable and multiview
// extensions are left to a decoder that has them.
bool KnownType(int type) { return type == 1 || (type >= 5 && type <= 12); }

class H264Syntax final : public NalSyntax {
public:
    std::string name() const override { return "H.264"; }
    std::unique_ptr<NalSyntax> Clone() const override { return std::make_unique<H264Syntax>(*this); }
    size_t headerBytes() const override { return 1; }

    bool AddParameterSet(const uint8_t *nal, size_t size) override {
        if (size < 2) return false;
        const int type = nal[0] & 0x1F;
        if (type == 13) return true;  // a sequence parameter set extension: nothing a scan needs
        const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 1, size - 1, 4096);
        if (type == 7) {
            Sps s;
            if (!ParseSps(rbsp, &s)) return false;
            sps_[s.id] = s;
            spsBytes_[s.id].assign(nal, nal + size);
            lastSps_ = s.id;
            return true;
        }
        if (type == 8) {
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
        if (size < 2 || (nal[0] & 0x80)) return false;
        NalInfo n;
        n.type = nal[0] & 0x1F;
        n.nalRefIdc = (nal[0] >> 5) & 3;
        if (!KnownType(n.type)) return false;
        switch (n.type) {
        case 1:
        case 5:
            if (!InspectSlice(nal, size, &n)) return false;
            break;
        case 6:
        case 9:
        case 10:
        case 11:
        case 12:
            if (n.nalRefIdc != 0) return false;  // these are never references
            if (n.type == 6 && !SeiMessagesWellFormed(UnescapedPayload(nal + 1, size - 1, size))) return false;
            if (n.type == 9 && (size != 2 || (nal[1] & 0x1F) != 0x10)) return false;
            n.startsAccessUnit = n.type == 6 || n.type == 9;
            break;
        case 7:
        case 8: {
            if (n.nalRefIdc == 0) return false;
            const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 1, size - 1, 4096);
            if (n.type == 7) {
                Sps s;
                if (!ParseSps(rbsp, &s)) return false;
            } else {
                Pps p;
                if (!ParsePps(rbsp, &p)) return false;
            }
            n.parameterSet = true;
            n.startsAccessUnit = true;
            break;
        }
        default:
            return false;
        }
        *info = n;
        return true;
    }

    bool NewPicture(const NalInfo &a, const NalInfo &b) const override {
        if (b.firstOfPicture) return true;
        if (a.frameNum != b.frameNum || a.ppsId != b.ppsId || a.fieldPic != b.fieldPic ||
            a.bottomField != b.bottomField)
            return true;
        if ((a.nalRefIdc == 0) != (b.nalRefIdc == 0)) return true;
        if ((a.type == 5) != (b.type == 5)) return true;
        if (a.type == 5 && a.idrPicId != b.idrPicId) return true;
        if (a.pocLsb != b.pocLsb || a.deltaPocBottom != b.deltaPocBottom) return true;
        if (a.deltaPoc[0] != b.deltaPoc[0] || a.deltaPoc[1] != b.deltaPoc[1]) return true;
        return false;
    }

    bool SecondField(const NalInfo &first, const NalInfo &next) const override {
        // The other field of the same frame: opposite parity, the same frame
        // number, both references or neither (the second field of an IDR
        // picture is not itself IDR).
        if (!first.fieldPic || !next.fieldPic || first.bottomField == next.bottomField) return false;
        if (next.type == 5 || first.frameNum != next.frameNum) return false;
        return (first.nalRefIdc == 0) == (next.nalRefIdc == 0);
    }

    bool Follows(const NalInfo &last, const NalInfo &next) const override {
        if (next.type == 5) return true;
        const Sps *sps = SpsOf(next.ppsId);
        if (!sps) return false;
        // Frame numbers count reference pictures (7.4.3); a second field
        // keeps its first field's.
        const uint32_t mask = (1u << sps->log2MaxFrameNum) - 1;
        const uint32_t after = last.nalRefIdc != 0 && !(last.fieldPic && next.fieldPic) ? (last.frameNum + 1) & mask
                                                                                           : last.frameNum;
        return next.frameNum == after || next.frameNum == last.frameNum;
    }

    int64_t PictureOrder(const NalInfo &s) override {
        const Sps *sps = SpsOf(s.ppsId);
        if (!sps) return 0;
        const bool idr = s.type == 5;
        const int64_t maxFrameNum = int64_t(1) << sps->log2MaxFrameNum;
        int64_t top = 0, bottom = 0;
        if (sps->pocType == 0) {
            const int64_t maxLsb = int64_t(1) << sps->log2MaxPocLsb;
            if (idr) prevMsb_ = prevLsb_ = 0;
            const int64_t lsb = s.pocLsb;
            int64_t msb = prevMsb_;
            if (lsb < prevLsb_ && prevLsb_ - lsb >= maxLsb / 2) msb = prevMsb_ + maxLsb;
            else if (lsb > prevLsb_ && lsb - prevLsb_ > maxLsb / 2) msb = prevMsb_ - maxLsb;
            top = msb + lsb;
            bottom = s.fieldPic ? top : top + s.deltaPocBottom;
            if (s.nalRefIdc != 0) {
                prevMsb_ = msb;
                prevLsb_ = lsb;
            }
        } else {
            int64_t offset = 0;
            if (!idr) offset = prevFrameNum_ > int64_t(s.frameNum) ? prevFrameNumOffset_ + maxFrameNum : prevFrameNumOffset_;
            if (sps->pocType == 1) {
                const int64_t cycle = int64_t(sps->offsetForRefFrame.size());
                int64_t abs = cycle != 0 ? offset + s.frameNum : 0;
                if (s.nalRefIdc == 0 && abs > 0) --abs;
                int64_t expected = 0;
                if (abs > 0) {
                    int64_t perCycle = 0;
                    for (int32_t o : sps->offsetForRefFrame) perCycle += o;
                    const int64_t count = (abs - 1) / cycle, inCycle = (abs - 1) % cycle;
                    expected = count * perCycle;
                    for (int64_t i = 0; i <= inCycle; ++i) expected += sps->offsetForRefFrame[size_t(i)];
                }
                if (s.nalRefIdc == 0) expected += sps->offsetForNonRefPic;
                top = expected + s.deltaPoc[0];
                bottom = s.fieldPic ? expected + s.deltaPoc[0] : top + sps->offsetForTopToBottomField + s.deltaPoc[1];
            } else {
                const int64_t t = idr ? 0 : (s.nalRefIdc == 0 ? 2 * (offset + s.frameNum) - 1 : 2 * (offset + s.frameNum));
                top = bottom = t;
            }
            prevFrameNum_ = s.frameNum;
            prevFrameNumOffset_ = offset;
        }
        if (s.fieldPic) return s.bottomField ? bottom : top;
        return top < bottom ? top : bottom;
    }

    int64_t OrderCycle() const override {
        const auto it = sps_.find(lastSps_);
        if (it == sps_.end()) return 0;
        const Sps &s = it->second;
        return s.pocType == 0 ? int64_t(1) << s.log2MaxPocLsb : int64_t(2) << s.log2MaxFrameNum;
    }

    std::vector<uint8_t> ConfigurationAtom(int lengthSize) const override {
        if (spsBytes_.empty() || ppsBytes_.empty()) return {};
        const std::vector<uint8_t> &first = spsBytes_.begin()->second;
        if (first.size() < 4) return {};
        // ISO 14496-15's AVCDecoderConfigurationRecord.
        std::vector<uint8_t> c = {0, 0, 0, 0, 'a', 'v', 'c', 'C', 1, first[1], first[2], first[3],
                                  uint8_t(0xFC | (lengthSize - 1)), uint8_t(0xE0 | spsBytes_.size())};
        auto put = [&c](const std::vector<uint8_t> &nal) {
            c.push_back(uint8_t(nal.size() >> 8));
            c.push_back(uint8_t(nal.size()));
            c.insert(c.end(), nal.begin(), nal.end());
        };
        for (const auto &[id, nal] : spsBytes_) put(nal);
        c.push_back(uint8_t(ppsBytes_.size()));
        for (const auto &[id, nal] : ppsBytes_) put(nal);
        const uint32_t size = uint32_t(c.size());
        c[0] = uint8_t(size >> 24), c[1] = uint8_t(size >> 16), c[2] = uint8_t(size >> 8), c[3] = uint8_t(size);
        return c;
    }

    void Geometry(int *width, int *height, uint32_t *rateNum, uint32_t *rateDen) const override {
        *width = *height = 0;
        *rateNum = *rateDen = 0;
        const auto it = sps_.find(lastSps_);
        if (it == sps_.end()) return;
        *width = it->second.width;
        *height = it->second.height;
        // A frame lasts two ticks of the VUI's clock.
        if (it->second.unitsInTick && it->second.timeScale) {
            *rateNum = it->second.timeScale;
            *rateDen = 2 * it->second.unitsInTick;
        }
    }

private:
    const Sps *SpsOf(uint32_t ppsId) const {
        const auto p = pps_.find(ppsId);
        if (p == pps_.end()) return nullptr;
        const auto s = sps_.find(p->second.spsId);
        return s == sps_.end() ? nullptr : &s->second;
    }

    bool InspectSlice(const uint8_t *nal, size_t size, NalInfo *n) const {
        const std::vector<uint8_t> rbsp = UnescapedPayload(nal + 1, size - 1, 64);
        RbspReader r(rbsp.data(), rbsp.size());
        const uint32_t firstMb = r.Ue();
        n->sliceType = r.Ue();
        n->ppsId = r.Ue();
        if (n->sliceType > 9 || n->ppsId > 255 || r.overrun()) return false;
        const auto pps = pps_.find(n->ppsId);
        if (pps == pps_.end()) return false;
        const Sps *sps = SpsOf(n->ppsId);
        if (!sps) return false;
        const uint32_t frameMbs = sps->mbWidth * sps->mapUnitsHeight * (sps->frameMbsOnly ? 1 : 2);
        if (firstMb >= frameMbs) return false;
        n->firstOfPicture = firstMb == 0;
        n->vcl = true;
        if (sps->separateColourPlane && r.Bits(2) > 2) return false;
        n->frameNum = r.Bits(sps->log2MaxFrameNum);
        if (!sps->frameMbsOnly) {
            n->fieldPic = r.Flag();
            if (n->fieldPic) n->bottomField = r.Flag();
        }
        if (n->type == 5) {
            // An IDR picture is a reference, intra coded, and counts frames from 0.
            if (n->nalRefIdc == 0 || n->frameNum != 0) return false;
            if (n->sliceType % 5 != 2 && n->sliceType % 5 != 4) return false;
            n->idrPicId = r.Ue();
            if (n->idrPicId > 65535) return false;
            n->keyPicture = n->segmentStart = true;
        }
        if (sps->pocType == 0) {
            n->pocLsb = r.Bits(sps->log2MaxPocLsb);
            if (pps->second.bottomFieldPicOrderPresent && !n->fieldPic) n->deltaPocBottom = r.Se();
        } else if (sps->pocType == 1 && !sps->deltaPicOrderAlwaysZero) {
            n->deltaPoc[0] = r.Se();
            if (pps->second.bottomFieldPicOrderPresent && !n->fieldPic) n->deltaPoc[1] = r.Se();
        }
        if (pps->second.redundantPicCntPresent && r.Ue() > 127) return false;
        return !r.overrun();
    }

    std::map<uint32_t, Sps> sps_;
    std::map<uint32_t, Pps> pps_;
    std::map<uint32_t, std::vector<uint8_t>> spsBytes_, ppsBytes_;  // as stored
    uint32_t lastSps_ = 0;
    // Picture order count state (8.2.1): of the previous reference picture,
    // and of the previous picture for the frame-number-based counts.
    int64_t prevMsb_ = 0, prevLsb_ = 0;
    int64_t prevFrameNum_ = 0, prevFrameNumOffset_ = 0;
};

}  // namespace

std::unique_ptr<NalSyntax> MakeH264Syntax() { return std::make_unique<H264Syntax>(); }

}  // namespace qtml::repair
