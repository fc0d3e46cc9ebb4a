#include "guarded_plane.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define P_PIXELS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define P_PIXELS_ASAN 1
#endif
#endif
#if defined(P_PIXELS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace guarded {

GuardedPlane::GuardedPlane(size_t used, size_t rows, size_t stride)
    : used_(used), rows_(rows), stride_(stride),
      storage_(kGuardBytes + SpanBytes() + kGuardBytes, kGuardValue) {
    SetGuardsPoisoned(true);
}

GuardedPlane::~GuardedPlane() { SetGuardsPoisoned(false); }

void GuardedPlane::SetGuardsPoisoned(bool poisoned) {
#if defined(P_PIXELS_ASAN)
    uint8_t *front = storage_.data();
    uint8_t *back = front + kGuardBytes + SpanBytes();
    if (poisoned) {
        ASAN_POISON_MEMORY_REGION(front, kGuardBytes);
        ASAN_POISON_MEMORY_REGION(back, kGuardBytes);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(front, kGuardBytes);
        ASAN_UNPOISON_MEMORY_REGION(back, kGuardBytes);
    }
#else
    (void)poisoned;
#endif
}

void GuardedPlane::FillRandom(std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::generate_n(data(), SpanBytes(), [&] { return static_cast<uint8_t>(byte(rng)); });
}

void GuardedPlane::Fill(uint8_t value) { std::fill_n(data(), SpanBytes(), value); }

std::vector<uint8_t> GuardedPlane::Rows() const {
    std::vector<uint8_t> rows;
    rows.reserve(used_ * rows_);
    for (size_t r = 0; r < rows_; ++r) {
        const uint8_t *row = data() + r * stride_;
        rows.insert(rows.end(), row, row + used_);
    }
    return rows;
}

std::vector<uint8_t> GuardedPlane::Padding() const {
    std::vector<uint8_t> padding;
    for (size_t r = 0; r + 1 < rows_; ++r) {
        const uint8_t *row = data() + r * stride_;
        padding.insert(padding.end(), row + used_, row + stride_);
    }
    return padding;
}

bool GuardedPlane::GuardsIntact() {
    SetGuardsPoisoned(false);
    const uint8_t *front = storage_.data();
    const uint8_t *back = front + kGuardBytes + SpanBytes();
    auto isGuard = [](uint8_t b) { return b == kGuardValue; };
    const bool intact = std::all_of(front, front + kGuardBytes, isGuard) &&
                        std::all_of(back, back + kGuardBytes, isGuard);
    SetGuardsPoisoned(true);
    return intact;
}

I420Planes::I420Planes(uint32_t width, uint32_t height, size_t extra)
    : y(width, height, width + extra),
      u((width + 1) / 2, (height + 1) / 2, (width + 1) / 2 + extra),
      v((width + 1) / 2, (height + 1) / 2, (width + 1) / 2 + extra) {}

void I420Planes::FillRandom(std::mt19937 &rng) {
    y.FillRandom(rng);
    u.FillRandom(rng);
    v.FillRandom(rng);
}

std::vector<uint8_t> I420Planes::Bytes() const {
    std::vector<uint8_t> bytes;
    for (const GuardedPlane *plane : {&y, &u, &v}) {
        const std::vector<uint8_t> rows = plane->Rows();
        bytes.insert(bytes.end(), rows.begin(), rows.end());
    }
    return bytes;
}

std::vector<uint8_t> I420Planes::Padding() const {
    std::vector<uint8_t> padding;
    for (const GuardedPlane *plane : {&y, &u, &v}) {
        const std::vector<uint8_t> bytes = plane->Padding();
        padding.insert(padding.end(), bytes.begin(), bytes.end());
    }
    return padding;
}

bool I420Planes::GuardsIntact() {
    return y.GuardsIntact() && u.GuardsIntact() && v.GuardsIntact();
}

TwoVuyPicture::TwoVuyPicture(uint32_t width, uint32_t height, size_t extra, bool halfLastPair)
    : pixels(RowBytes(width, halfLastPair), height, RowBytes(width, halfLastPair) + extra) {}

size_t TwoVuyPicture::RowBytes(uint32_t width, bool halfLastPair) {
    return halfLastPair ? 2 * size_t{width} : 4 * ((size_t{width} + 1) / 2);
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t> &expected,
                                     const std::vector<uint8_t> &actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << "sizes differ: " << expected.size() << " vs " << actual.size();
    }
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (mismatch.first == expected.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "first difference at byte " << (mismatch.first - expected.begin()) << " of "
           << expected.size() << ": expected " << int{*mismatch.first} << ", got "
           << int{*mismatch.second};
}

}  // namespace guarded
