// What a scan of length-prefixed NAL units needs of a video coding's syntax:
// whether a unit can be one of the stream's, whether it begins a new
// picture, and each picture's place in display order. H.264 and HEVC each
// implement it from their parameter sets and slice headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qtml::repair {

// One NAL unit as far as its header and, for a slice, its slice header say.
struct NalInfo {
    int type = -1;
    bool vcl = false;           // a slice (segment) of a picture
    bool parameterSet = false;  // a sequence or picture parameter set (or HEVC's video one)
    // A non-VCL unit that begins a new access unit when it follows a slice
    // (parameter sets, SEI before the picture, access unit delimiters).
    bool startsAccessUnit = false;
    // Slices only.
    bool firstOfPicture = false;  // HEVC's first_slice_segment_in_pic_flag, H.264's first_mb == 0
    bool keyPicture = false;      // IDR (H.264), IRAP (HEVC)
    bool segmentStart = false;    // display order starts afresh here (IDR; IDR or BLA)
    int nalRefIdc = 0;            // H.264
    int temporalId = 0;           // HEVC
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;        // H.264
    bool fieldPic = false, bottomField = false;  // H.264
    uint32_t idrPicId = 0;        // H.264
    uint32_t pocLsb = 0;
    int32_t deltaPocBottom = 0;   // H.264
    int32_t deltaPoc[2] = {0, 0}; // H.264
    uint32_t sliceType = 0;
};

class NalSyntax {
public:
    virtual ~NalSyntax() = default;

    virtual std::string name() const = 0;  // "H.264", "HEVC"
    // A copy with the same parameter sets and picture order state: a
    // picture read on trial takes in-band parameter sets into a copy.
    virtual std::unique_ptr<NalSyntax> Clone() const = 0;
    virtual size_t headerBytes() const = 0;

    // Parameter sets from the sample description ('avcC', 'hvcC') or found
    // in the stream: false when one does not parse. They take effect for
    // the slices inspected after them.
    virtual bool AddParameterSet(const uint8_t *nal, size_t size) = 0;
    virtual bool HasParameterSets() const = 0;

    // Whether `nal` (its `size` bytes, header included, escaped as stored)
    // can be a unit of this stream, with what it says in `info`. A slice
    // must name a picture parameter set known here and fit its sequence's
    // limits.
    virtual bool Inspect(const uint8_t *nal, size_t size, NalInfo *info) const = 0;

    // Whether slice `cur` begins a picture other than that of slice `prev`.
    virtual bool NewPicture(const NalInfo &prev, const NalInfo &cur) const = 0;
    // Whether picture `next` (its first slice) is the second field of the
    // field `first` began, stored in one sample with it.
    virtual bool SecondField(const NalInfo &first, const NalInfo &next) const = 0;

    // Whether picture `next` (its first slice) can follow picture `last`
    // directly in decode order.
    virtual bool Follows(const NalInfo &last, const NalInfo &next) const = 0;

    // Takes a picture (its first slice) and gives its picture order count;
    // pictures must come in decode order. After lost pictures the count
    // goes on from the last one taken, as a decoder's would.
    virtual int64_t PictureOrder(const NalInfo &slice) = 0;

    // How far picture order counts go before their stored part wraps (the
    // count a decoder works out after lost pictures may be off by a
    // multiple of it); 0 when not known.
    virtual int64_t OrderCycle() const = 0;

    // The decoder configuration atom ('avcC', 'hvcC', header included) of
    // the parameter sets taken, for a stream with `lengthSize`-byte
    // lengths; empty when there are none.
    virtual std::vector<uint8_t> ConfigurationAtom(int lengthSize) const = 0;

    // The picture size and frame rate the active sequence parameter set
    // gives (0 when it gives none).
    virtual void Geometry(int *width, int *height, uint32_t *rateNum, uint32_t *rateDen) const = 0;
};

std::unique_ptr<NalSyntax> MakeH264Syntax();
std::unique_ptr<NalSyntax> MakeHevcSyntax();

// Whether `nal` holds a byte sequence no NAL unit may hold: 00 00 00,
// 00 00 01 or 00 00 02 (emulation prevention forbids them), or a last byte
// of 0. A payload torn and filled with zeros breaks this rule.
bool NalBytesForbidden(const uint8_t *nal, size_t size);

// Checks the SEI messages of an SEI unit's payload (after its header):
// each message's type and size, and the stop bit right after the last.
bool SeiMessagesWellFormed(const std::vector<uint8_t> &rbsp);

}  // namespace qtml::repair
