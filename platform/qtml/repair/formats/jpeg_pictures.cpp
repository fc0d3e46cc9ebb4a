// JPEG pictures found by their markers: a start of image, marker segments
// of the lengths they give, entropy-coded data up to the next marker that is
// not a restart, and the end of image. Motion JPEG format A may hold a
// second field after the first, which its APP1 'mjpg' header locates.
#include "platform/qtml/repair/formats/picture_reader.h"

#include <algorithm>
#include <cstring>

namespace qtml::repair {
namespace {

uint32_t Big32At(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// C4, C8 and CC lie in the frame header range but mark Huffman tables, a reserved extension and
// arithmetic coding conditions.
bool IsFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

struct Field {
    int64_t end = 0;         // after its end of image
    int width = 0, height = 0;
    int64_t padded = 0;      // format A's padded field size, 0 when not given
    int64_t nextField = 0;   // format A's offset to the next field, 0 when none
    bool baseline = false;
};

class JpegPictureReader final : public PictureReader {
public:
    JpegPictureReader(int width, int height, uint32_t largest) : width_(width), height_(height), largest_(largest) {}

    bool Read(FileWindow &file, int64_t pos, Picture *out) const override {
        Field first;
        if (!ReadField(file, pos, &first)) return false;
        // The picture runs to whichever is later, its end of image or its padded size: at pos 1000
        // with an end of 5000 and 4096 padded bytes, end is 5096.
        int64_t end = std::max(first.end, first.padded ? pos + first.padded : 0);
        if (first.nextField) {
            Field second;
            const int64_t at = pos + first.nextField;
            // The offset counts from the first field's start, and a second field may not begin
            // inside the first. A next field named by the second one is not followed.
            if (at < first.end || !ReadField(file, at, &second)) return false;
            end = std::max(second.end, second.padded ? at + second.padded : 0);
        }
        if (end > file.end() || end - pos > int64_t(largest_)) return false;
        Picture pic;
        pic.pos = pos;
        pic.end = end;
        pic.keyPicture = pic.intra = pic.segmentStart = true;
        pic.selfDelimited = true;
        pic.slices = 1;
        pic.width = first.width;
        pic.height = first.height * (first.nextField ? 2 : 1);
        *out = std::move(pic);
        return true;
    }

    bool MayBegin(FileWindow &file, int64_t pos) const override {
        const uint8_t *p = file.Bytes(pos, 4);
        return p && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF && p[3] >= 0xC0 && p[3] != 0xFF;
    }

    // Each picture is coded on its own, so no state is kept between pictures and any one may
    // follow any other.
    int64_t Take(const Picture &) override { return 0; }
    bool Continues(const Picture &) const override { return true; }
    int64_t OrderCycle() const override { return 0; }

private:
    bool ReadField(FileWindow &file, int64_t pos, Field *field) const {
        const uint8_t *soi = file.Bytes(pos, 2);
        if (!soi || soi[0] != 0xFF || soi[1] != 0xD8) return false;
        bool haveFrame = false, haveScan = false;
        int64_t at = pos + 2;
        // The bound ends the walk over long runs of tiny segments in data that is not a JPEG
        // picture.
        for (int segments = 0; segments < 256; ++segments) {
            const uint8_t *m = file.Bytes(at, 2);
            if (!m || m[0] != 0xFF) return false;
            // Fill bytes before a marker.
            while (m[1] == 0xFF) {
                ++at;
                if (at - pos > int64_t(largest_) || !(m = file.Bytes(at, 2))) return false;
            }
            const uint8_t marker = m[1];
            if (marker == 0xD9) {
                if (!haveFrame || !haveScan) return false;
                field->end = at + 2;
                return true;
            }
            // No length field follows these codes, so reading on would take unrelated bytes for
            // one. Restarts inside a scan are passed by SkipEntropyData and do not reach this
            // test.
            if (marker == 0xD8 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) return false;
            const uint8_t *h = file.Bytes(at + 2, 2);
            if (!h) return false;
            // The length counts its own two bytes but not the marker, so 2 is the least valid
            // value. A three-component frame header has 8 + 3 * 3 = 17: 15 bytes at seg, and the
            // next marker 19 bytes after this one.
            const uint32_t length = uint32_t(h[0]) << 8 | h[1];
            if (length < 2) return false;
            const uint8_t *seg = file.Bytes(at + 4, length - 2);
            if (!seg) return false;
            if (IsFrameMarker(marker)) {
                // A length of 8 or more guarantees the six bytes read from seg below; a second
                // frame header is refused.
                if (haveFrame || length < 8) return false;
                const int precision = seg[0];
                field->height = seg[1] << 8 | seg[2];
                field->width = seg[3] << 8 | seg[4];
                const int components = seg[5];
                if ((precision != 8 && precision != 12) || field->width == 0 || field->height == 0 ||
                    components < 1 || components > 4 || length != 8u + 3u * uint32_t(components))
                    return false;
                if (width_ && field->width != width_) return false;
                // A field of format A is half the picture's height.
                if (height_ && field->height != height_ && 2 * field->height != height_ &&
                    2 * field->height != height_ + 1)
                    return false;
                field->baseline = marker == 0xC0 || marker == 0xC1;
                haveFrame = true;
            } else if (marker == 0xE1 && length >= 2 + 4 + 4 + 4 * 3 && std::memcmp(seg + 4, "mjpg", 4) == 0) {
                // The length test above ensures 20 payload bytes, so the four-byte reads at 12 and
                // 16 stay inside the segment.
                field->padded = Big32At(seg + 12);
                field->nextField = Big32At(seg + 16);
                if (field->padded > int64_t(largest_) || field->nextField > int64_t(largest_)) return false;
            }
            at += 2 + int64_t(length);
            if (marker == 0xDA) {
                if (!haveFrame) return false;
                haveScan = true;
                // Entropy-coded data has no length field, so its end has to be searched for,
                // starting after the scan header just passed. A picture with several scans comes
                // through here once for each.
                if (!SkipEntropyData(file, pos, &at)) return false;
            }
            if (at - pos > int64_t(largest_)) return false;
        }
        return false;
    }

    // Moves `at` past entropy-coded data to the next marker other than a
    // restart (FF 00 is a stuffed FF).
    bool SkipEntropyData(FileWindow &file, int64_t pos, int64_t *at) const {
        for (;;) {
            size_t got = 0;
            const uint8_t *p = file.UpTo(*at, size_t(1) << 20, &got);
            if (!p || got < 2) return false;
            size_t i = 0;
            while (i + 1 < got) {
                // The last byte is left out of the search so that p[i + 1] can be read. On no
                // match it becomes the first byte of the next window, so an FF split from its
                // second byte is still seen whole.
                const void *ff = std::memchr(p + i, 0xFF, got - 1 - i);
                if (!ff) {
                    i = got - 1;
                    break;
                }
                i = size_t(static_cast<const uint8_t *>(ff) - p);
                const uint8_t next = p[i + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                    // After FF FF only one byte is passed, since the second FF may begin the
                    // marker: in FF FF D9 the scan stops at the second FF.
                    i += next == 0xFF ? 1 : 2;
                    continue;
                }
                *at += int64_t(i);
                return true;
            }
            *at += int64_t(i);
            if (*at - pos > int64_t(largest_)) return false;
        }
    }

    // Zero means the size is not known and is not checked.
    int width_, height_;
    uint32_t largest_;
};

}  // namespace

std::unique_ptr<PictureReader> MakeJpegPictureReader(int width, int height, uint32_t largest) {
    return std::make_unique<JpegPictureReader>(width, height, largest);
}

}  // namespace qtml::repair
