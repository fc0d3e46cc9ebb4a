/*
 * Reads pictures from a file as runs of length-prefixed NAL units, leaving the meaning of each
 * unit to a NalSyntax. Read and MayBegin try a position without changing the reader: parameter
 * sets met on the way go into a clone. Take then commits an accepted picture, adding its sets to
 * the reader's own syntax and keeping its first slice for Continues to compare with. Pictures must
 * therefore be taken in decode order, since the picture order count goes on from the last one
 * taken.
 */
#include "platform/qtml/repair/formats/nal_syntax.h"
#include "platform/qtml/repair/formats/picture_reader.h"

namespace qtml::repair {
namespace {

// Most significant byte first: 00 00 01 2C in hex gives 300.
uint32_t ReadLength(const uint8_t *p, int size) {
    uint32_t n = 0;
    for (int i = 0; i < size; ++i) n = n << 8 | p[i];
    return n;
}

class NalPictureReader final : public PictureReader {
public:
    NalPictureReader(std::unique_ptr<NalSyntax> syntax, int lengthSize, uint32_t largest)
        : syntax_(std::move(syntax)), lengthSize_(lengthSize), largest_(largest) {}

    bool Read(FileWindow &file, int64_t pos, Picture *out) const override {
        Picture pic;
        pic.pos = pos;
        const NalSyntax *syntax = syntax_.get();
        std::unique_ptr<NalSyntax> withInBand;  // the syntax with this picture's parameter sets
        NalInfo first, lastSlice, fieldStart;
        bool haveSlice = false, secondField = false;
        int64_t at = pos;
        for (;;) {
            NalInfo info;
            const uint8_t *nal = nullptr;
            uint32_t size = 0;
            // A unit that fails here does not fail the picture: it ends it, and the units before
            // it are kept if they hold a slice.
            if (!Unit(file, at, *syntax, &nal, &size, &info)) break;
            if (at == pos && !(info.startsAccessUnit || (info.vcl && info.firstOfPicture))) return false;
            if (haveSlice) {
                // These tests come before the byte check below, so a damaged unit that begins the
                // next picture ends this one without spoiling it. A slice of a new picture is let
                // in once, when it is the second field.
                if (info.vcl && syntax->NewPicture(lastSlice, info)) {
                    if (secondField || !syntax->SecondField(fieldStart, info)) break;
                    secondField = true;
                    fieldStart = info;
                } else if (!info.vcl && info.startsAccessUnit) {
                    break;
                }
            }
            // A unit of this picture that breaks the byte rules was torn
            // or overwritten: the picture is not whole.
            if (NalBytesForbidden(nal, size)) return false;
            if (info.parameterSet) {
                // The copy is made once, at the first set, and the units after it are inspected
                // with it, so a slice can use a set stored just before it.
                if (!withInBand) withInBand = syntax->Clone();
                if (!withInBand->AddParameterSet(nal, size)) return false;
                syntax = withInBand.get();
                pic.parameterSets.emplace_back(nal, nal + size);
            }
            if (info.vcl) {
                if (!haveSlice) first = fieldStart = info;
                lastSlice = info;
                haveSlice = true;
                ++pic.slices;
            }
            at += lengthSize_ + int64_t(size);
            if (at - pos > int64_t(largest_)) return false;
        }
        if (!haveSlice) return false;
        pic.end = at;
        pic.keyPicture = first.keyPicture;
        pic.segmentStart = first.segmentStart;
        pic.nalType = first.type;
        pic.sliceType = first.sliceType;
        pic.intra = first.sliceType % 5 == 2;  // I slices (H.264 types 2 and 7, HEVC's 2)
        // Take and Continues cast this back to NalInfo, so the type stored here must stay the same
        // as theirs.
        pic.firstSlice = std::make_shared<NalInfo>(first);
        *out = std::move(pic);
        return true;
    }

    bool MayBegin(FileWindow &file, int64_t pos) const override {
        NalInfo info;
        const uint8_t *nal;
        uint32_t size;
        return Unit(file, pos, *syntax_, &nal, &size, &info) &&
               (info.startsAccessUnit || (info.vcl && info.firstOfPicture));
    }

    int64_t Take(const Picture &picture) override {
        // The sets go in before PictureOrder, which looks up the ones the slice names.
        for (const std::vector<uint8_t> &set : picture.parameterSets)
            syntax_->AddParameterSet(set.data(), set.size());
        const auto *first = static_cast<const NalInfo *>(picture.firstSlice.get());
        if (!first) return 0;
        last_ = *first;
        haveLast_ = true;
        return syntax_->PictureOrder(*first);
    }

    int64_t OrderCycle() const override { return syntax_->OrderCycle(); }

    bool Continues(const Picture &picture) const override {
        const auto *first = static_cast<const NalInfo *>(picture.firstSlice.get());
        // Before the first Take there is nothing to compare with, so a picture that has a first
        // slice passes.
        return first && (!haveLast_ || syntax_->Follows(last_, *first));
    }

private:
    // The unit whose length field is at `at`, when it lies in the file and
    // its header and (for a slice) slice header are this stream's.
    bool Unit(FileWindow &file, int64_t at, const NalSyntax &syntax, const uint8_t **nal, uint32_t *size,
              NalInfo *info) const {
        const uint8_t *head = file.Bytes(at, size_t(lengthSize_));
        if (!head) return false;
        const uint32_t n = ReadLength(head, lengthSize_);
        // A unit must have at least one byte past its header, three bytes in all for HEVC.
        if (n < syntax.headerBytes() + 1 || n > largest_) return false;
        if (at + lengthSize_ + int64_t(n) > file.end()) return false;
        const uint8_t *bytes = file.Bytes(at + lengthSize_, n);
        if (!bytes || !syntax.Inspect(bytes, n, info)) return false;
        *nal = bytes;
        *size = n;
        return true;
    }

    std::unique_ptr<NalSyntax> syntax_;
    NalInfo last_;
    bool haveLast_ = false;
    int lengthSize_;
    uint32_t largest_;
};

}  // namespace

std::unique_ptr<PictureReader> MakeNalPictureReader(std::unique_ptr<NalSyntax> syntax, int lengthSize,
                                                    uint32_t largest) {
    return std::make_unique<NalPictureReader>(std::move(syntax), lengthSize, largest);
}

}  // namespace qtml::repair
