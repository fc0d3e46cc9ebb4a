// H.264's sequence and picture parameter sets (the standard's sections
// 7.3.2.1 and 7.3.2.2), as far as a scan reads its slice headers by them
// and times its pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace qtml::repair::h264 {

struct Sps {
    uint32_t id = 0;
    bool separateColourPlane = false;
    int log2MaxFrameNum = 4;
    int pocType = 0;
    int log2MaxPocLsb = 4;
    bool deltaPicOrderAlwaysZero = false;
    int32_t offsetForNonRefPic = 0;
    int32_t offsetForTopToBottomField = 0;
    std::vector<int32_t> offsetForRefFrame;
    bool frameMbsOnly = true;
    uint32_t mbWidth = 0, mapUnitsHeight = 0;
    int width = 0, height = 0;
    uint32_t unitsInTick = 0, timeScale = 0;
};

struct Pps {
    uint32_t id = 0, spsId = 0;
    bool bottomFieldPicOrderPresent = false;
    bool redundantPicCntPresent = false;
};

// The sets from their RBSP (emulation prevention removed); false when the
// bytes are none of this stream's kind or break the standard's ranges.
bool ParseSps(const std::vector<uint8_t> &rbsp, Sps *out);
bool ParsePps(const std::vector<uint8_t> &rbsp, Pps *out);

}  // namespace qtml::repair::h264
