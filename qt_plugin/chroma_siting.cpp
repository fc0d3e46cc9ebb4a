#include "qt_plugin/chroma_siting.h"

namespace {

constexpr uint32_t Code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Format codes and the siting their standards give 4:2:0 pictures: MPEG-2,
// MPEG-4 part 2, H.264 and HEVC co-site chroma with the left luma column;
// DV with the top-left sample; JPEG, MPEG-1, H.263 and Theora centre it.
// HDV and XDCAM HD are MPEG-2 at 4:2:0; IMX and XDCAM HD422 are MPEG-2 at
// 4:2:2, which it sites at the top left.
struct Siting {
    uint32_t code;
    ChromaLocation location;
};
constexpr Siting kSitings[] = {
    {Code("avc1"), CHROMA_LOC_LEFT},    {Code("avc3"), CHROMA_LOC_LEFT},
    {Code("hvc1"), CHROMA_LOC_LEFT},    {Code("hev1"), CHROMA_LOC_LEFT},
    {Code("mp4v"), CHROMA_LOC_LEFT},    {Code("m2v1"), CHROMA_LOC_LEFT},
    {Code("mp2v"), CHROMA_LOC_LEFT},    {Code("dvc "), CHROMA_LOC_TOPLEFT},
    {Code("dvcp"), CHROMA_LOC_TOPLEFT}, {Code("dvpp"), CHROMA_LOC_TOPLEFT},
    {Code("dv5n"), CHROMA_LOC_TOPLEFT}, {Code("dv5p"), CHROMA_LOC_TOPLEFT},
    {Code("jpeg"), CHROMA_LOC_CENTER},  {Code("mjpa"), CHROMA_LOC_CENTER},
    {Code("mjpb"), CHROMA_LOC_CENTER},  {Code("m1v1"), CHROMA_LOC_CENTER},
    {Code("mp1v"), CHROMA_LOC_CENTER},  {Code("h263"), CHROMA_LOC_CENTER},
    {Code("s263"), CHROMA_LOC_CENTER},  {Code("theo"), CHROMA_LOC_CENTER},
};

// Families named by their first three characters and a variant.
struct FamilySiting {
    uint32_t prefix;  // the first three characters, in the top three bytes
    ChromaLocation location;
};
constexpr FamilySiting kFamilies[] = {
    {Code("hdv\0") & 0xFFFFFF00u, CHROMA_LOC_LEFT},     // HDV
    {Code("xdv\0") & 0xFFFFFF00u, CHROMA_LOC_LEFT},     // XDCAM HD and EX
    {Code("dvh\0") & 0xFFFFFF00u, CHROMA_LOC_TOPLEFT},  // DVCPRO HD
    {Code("xd5\0") & 0xFFFFFF00u, CHROMA_LOC_TOPLEFT},  // XDCAM HD422
    {Code("mx3\0") & 0xFFFFFF00u, CHROMA_LOC_TOPLEFT},  // IMX 30
    {Code("mx4\0") & 0xFFFFFF00u, CHROMA_LOC_TOPLEFT},  // IMX 40
    {Code("mx5\0") & 0xFFFFFF00u, CHROMA_LOC_TOPLEFT},  // IMX 50
};

}  // namespace

ChromaLocation ChromaSitingOfFormat(uint32_t formatCode) {
    for (const Siting &s : kSitings)
        if (s.code == formatCode) return s.location;
    for (const FamilySiting &f : kFamilies)
        if ((formatCode & 0xFFFFFF00u) == f.prefix) return f.location;
    return CHROMA_LOC_UNSPECIFIED;
}
