#include "platform/qtml/repair/formats/h264_parameter_sets.h"

#include "platform/qtml/repair/formats/rbsp_reader.h"

namespace qtml::repair::h264 {

namespace {

bool SkipScalingList(RbspReader &r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int32_t delta = r.Se();
            if (delta < -128 || delta > 127) return false;
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return !r.overrun();
}

}  // namespace

bool ParseSps(const std::vector<uint8_t> &rbsp, Sps *out) {
    RbspReader r(rbsp.data(), rbsp.size());
    const uint32_t profile = r.Bits(8);
    r.Skip(16);  // constraint flags, level
    Sps s;
    s.id = r.Ue();
    if (s.id > 31) return false;
    int chromaFormat = 1;
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: {
        chromaFormat = int(r.Ue());
        if (chromaFormat > 3) return false;
        if (chromaFormat == 3) s.separateColourPlane = r.Flag();
        if (r.Ue() > 6 || r.Ue() > 6) return false;  // bit depths
        r.Skip(1);                                   // qpprime_y_zero_transform_bypass
        if (r.Flag()) {
            for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i)
                if (r.Flag() && !SkipScalingList(r, i < 6 ? 16 : 64)) return false;
        }
        break;
    }
    default:
        break;
    }
    const uint32_t frameNumBits = r.Ue();
    if (frameNumBits > 12) return false;
    s.log2MaxFrameNum = int(frameNumBits) + 4;
    const uint32_t pocType = r.Ue();
    if (pocType > 2) return false;
    s.pocType = int(pocType);
    if (pocType == 0) {
        const uint32_t lsbBits = r.Ue();
        if (lsbBits > 12) return false;
        s.log2MaxPocLsb = int(lsbBits) + 4;
    } else if (pocType == 1) {
        s.deltaPicOrderAlwaysZero = r.Flag();
        s.offsetForNonRefPic = r.Se();
        s.offsetForTopToBottomField = r.Se();
        const uint32_t cycle = r.Ue();
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i) s.offsetForRefFrame.push_back(r.Se());
    }
    if (r.Ue() > 16) return false;  // max_num_ref_frames
    r.Skip(1);                      // gaps_in_frame_num_value_allowed_flag
    const uint32_t mbWidth = r.Ue(), mapHeight = r.Ue();
    if (mbWidth >= 1024 || mapHeight >= 1024) return false;
    s.mbWidth = mbWidth + 1;
    s.mapUnitsHeight = mapHeight + 1;
    s.frameMbsOnly = r.Flag();
    if (!s.frameMbsOnly) r.Skip(1);  // mb_adaptive_frame_field_flag
    r.Skip(1);                       // direct_8x8_inference_flag
    const int frameHeightMbs = int(s.mapUnitsHeight) * (s.frameMbsOnly ? 1 : 2);
    int cropX = 0, cropY = 0;
    if (r.Flag()) {
        const uint32_t left = r.Ue(), right = r.Ue(), top = r.Ue(), bottom = r.Ue();
        const int arrayType = s.separateColourPlane ? 0 : chromaFormat;
        const int unitX = (arrayType == 1 || arrayType == 2) ? 2 : 1;
        const int unitY = (arrayType == 1 ? 2 : 1) * (s.frameMbsOnly ? 1 : 2);
        if (left + right > 16 * s.mbWidth || top + bottom > 16u * uint32_t(frameHeightMbs)) return false;
        cropX = int(left + right) * unitX;
        cropY = int(top + bottom) * unitY;
    }
    s.width = int(16 * s.mbWidth) - cropX;
    s.height = 16 * frameHeightMbs - cropY;
    if (s.width <= 0 || s.height <= 0) return false;
    if (r.Flag()) {  // VUI, as far as its timing
        if (r.Flag() && r.Bits(8) == 255) r.Skip(32);         // aspect ratio
        if (r.Flag()) r.Skip(1);                              // overscan
        if (r.Flag() && (r.Skip(4), r.Flag())) r.Skip(24);    // video signal type, colours
        if (r.Flag()) r.Ue(), r.Ue();                         // chroma sample location
        if (r.Flag()) {
            s.unitsInTick = r.Bits(32);
            s.timeScale = r.Bits(32);
        }
    }
    if (r.overrun()) return false;
    *out = s;
    return true;
}

bool ParsePps(const std::vector<uint8_t> &rbsp, Pps *out) {
    RbspReader r(rbsp.data(), rbsp.size());
    Pps p;
    p.id = r.Ue();
    p.spsId = r.Ue();
    if (p.id > 255 || p.spsId > 31) return false;
    r.Skip(1);  // entropy_coding_mode_flag
    p.bottomFieldPicOrderPresent = r.Flag();
    const uint32_t sliceGroups = r.Ue();
    if (sliceGroups > 7) return false;
    if (sliceGroups > 0) return false;  // slice groups (FMO) are not stored in files users have
    if (r.Ue() > 31 || r.Ue() > 31) return false;  // reference indices
    r.Skip(3);                                      // weighted prediction
    const int32_t qp = r.Se(), qs = r.Se(), chromaQp = r.Se();
    if (qp < -26 - 48 || qp > 25 || qs < -26 || qs > 25 || chromaQp < -12 || chromaQp > 12) return false;
    r.Skip(2);  // deblocking filter control, constrained intra prediction
    p.redundantPicCntPresent = r.Flag();
    if (r.overrun()) return false;
    *out = p;
    return true;
}

}  // namespace qtml::repair::h264
