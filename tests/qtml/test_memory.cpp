// Memory Manager: sizes are kept, handles keep their data across resizing,
// locked handles do not move, and MemError reports the latest call.
#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Memory, PtrBlocksKeepTheirSizeAndClear) {
    Ptr p = NewPtrClear(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    DisposePtr(p);
    EXPECT_EQ(MemError(), noErr);

    // A negative size is refused with a null pointer and an error. Disposing of null then counts
    // as success and must replace that error.
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_NE(MemError(), noErr);
    DisposePtr(nullptr);
    EXPECT_EQ(MemError(), noErr);
}

TEST(Memory, HandlesResizeAndKeepData) {
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 1 << 20);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    // The data is read through *h again because growing may have moved the block; the handle
    // itself stays valid.
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);

    Handle empty = NewHandleClear(0);
    ASSERT_NE(empty, nullptr);
    // An empty handle still has a block behind it, so a null master pointer does not mean size
    // zero.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    DisposeHandle(empty);
}

TEST(Memory, LockedHandleDoesNotMove) {
    Handle h = NewHandle(16);
    ASSERT_NE(h, nullptr);
    MoveHHi(h);
    EXPECT_EQ(MemError(), noErr);
    HLock(h);
    Ptr before = *h;
    SetHandleSize(h, 8);  // shrinking stays in place
    EXPECT_EQ(MemError(), noErr);
    SetHandleSize(h, 16);  // and so does growing back within the block
    EXPECT_EQ(MemError(), noErr);
    // A megabyte cannot fit in the 16-byte block and a locked block may not move, so the call
    // fails and leaves pointer and size as they were.
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), 16);
    HUnlock(h);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(Memory, PtrToXHandAndBlockMove) {
    Handle h = NewHandle(0);
    ASSERT_EQ(PtrToXHand("hello", h, 5), noErr);
    EXPECT_EQ(GetHandleSize(h), 5);
    EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);
    char overlap[8] = "abcdefg";
    // The ranges overlap by five bytes; a plain forward copy would smear the first letter into
    // "aaaaaaa".
    BlockMoveData(overlap, overlap + 1, 6);
    EXPECT_STREQ(overlap, "aabcdef");
    DisposeHandle(h);

    EXPECT_EQ(PtrToXHand("x", nullptr, 1), nilHandleErr);
    // Zero is also the size of a valid empty handle, so only MemError tells the two apart.
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
}

}  // namespace
