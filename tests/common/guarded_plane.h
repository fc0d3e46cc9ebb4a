// Picture planes for the picture-layout tests: each plane lives in a buffer of
// exactly the bytes its rows span (the last row without padding), between
// guard zones. Under AddressSanitizer the guards are poisoned, so a kernel that
// reads or writes outside the plane stops the test; without it, GuardsIntact()
// still finds stray writes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace guarded {

class GuardedPlane {
public:
    // `rows` rows of `used` bytes, `stride` (at least `used`) apart.
    GuardedPlane(size_t used, size_t rows, size_t stride);
    ~GuardedPlane();
    GuardedPlane(const GuardedPlane &) = delete;
    GuardedPlane &operator=(const GuardedPlane &) = delete;

    uint8_t *data() { return storage_.data() + kGuardBytes; }
    const uint8_t *data() const { return storage_.data() + kGuardBytes; }
    int32_t stride() const { return static_cast<int32_t>(stride_); }
    uint8_t &at(size_t row, size_t column) { return data()[row * stride_ + column]; }

    // Fills the rows and the padding between them.
    void FillRandom(std::mt19937 &rng);
    void Fill(uint8_t value);

    // The used bytes of every row, back to back.
    std::vector<uint8_t> Rows() const;
    // The padding bytes after every row but the last, back to back.
    std::vector<uint8_t> Padding() const;
    bool GuardsIntact();

private:
    static constexpr size_t kGuardBytes = 64;  // a multiple of ASan's 8-byte granule
    static constexpr uint8_t kGuardValue = 0xA5;
    size_t SpanBytes() const { return rows_ == 0 ? 0 : stride_ * (rows_ - 1) + used_; }
    void SetGuardsPoisoned(bool poisoned);

    size_t used_, rows_, stride_;
    std::vector<uint8_t> storage_;
};

// An I420 picture as the module's callers lay it out (chroma planes of
// ceil(width / 2) x ceil(height / 2)), each plane on its own; `extra` bytes
// of padding after every row of every plane.
struct I420Planes {
    I420Planes(uint32_t width, uint32_t height, size_t extra = 0);
    void FillRandom(std::mt19937 &rng);
    std::vector<uint8_t> Bytes() const;    // Y, U, V rows back to back
    std::vector<uint8_t> Padding() const;  // Y, U, V padding back to back
    bool GuardsIntact();
    GuardedPlane y, u, v;
};

// A '2vuy' picture: `height` rows of whole pixel pairs (4 bytes each, an odd
// width's last pair included), `extra` bytes of padding after each. With
// `halfLastPair` the rows are 2 x width bytes: an odd width ends in half a pair.
struct TwoVuyPicture {
    TwoVuyPicture(uint32_t width, uint32_t height, size_t extra = 0, bool halfLastPair = false);
    static size_t RowBytes(uint32_t width, bool halfLastPair);
    GuardedPlane pixels;
};

// Equal byte strings, or a failure naming the first difference.
::testing::AssertionResult SameBytes(const std::vector<uint8_t> &expected,
                                     const std::vector<uint8_t> &actual);

}  // namespace guarded
