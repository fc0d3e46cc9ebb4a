// The host's byte stream: small writes are gathered in its buffer, blocks as
// large as the buffer go to the file directly; either way the file holds the
// bytes in the order written and `pos` counts them all.
#include "platform/host/mediahost/formats/byte_io.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace mediahost {
namespace {

std::vector<uint8_t> Numbered(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// Sizes relative to the buffer: negative counts bytes below it, so -1 is one
// byte short of the buffer, 0 is exactly the buffer, and small positive
// values below 1000 are plain byte counts; 1000 + k is the buffer plus k.
size_t Resolve(long size_code, size_t buffer) {
    if (size_code <= 0) return buffer - static_cast<size_t>(-size_code);
    if (size_code >= 1000) return buffer + static_cast<size_t>(size_code - 1000);
    return static_cast<size_t>(size_code);
}

class ByteIOOrder : public testing::TestWithParam<std::vector<long>> {};

TEST_P(ByteIOOrder, FileHoldsEveryByteInOrderAndPosCountsThem) {
    char path[] = "/tmp/mediahost-byteio-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ByteIOContext pb{};
    ASSERT_TRUE(ByteIOOpen(&pb, fd));
    const size_t buffer = static_cast<size_t>(pb.buffer_size);

    std::vector<uint8_t> expected;
    uint8_t seed = 1;
    for (long size_code : GetParam()) {
        const std::vector<uint8_t> block = Numbered(Resolve(size_code, buffer), seed++);
        ByteIOWrite(&pb, block.data(), block.size());
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(pb.pos, static_cast<int64_t>(expected.size()));
    }
    EXPECT_TRUE(ByteIOClose(&pb));
    close(fd);
    EXPECT_EQ(testsupport::ReadFile(path), expected);
    unlink(path);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ByteIOOrder,
    testing::Values(std::vector<long>{6, 1000 + 3, 6},          // header, picture, header
                    std::vector<long>{0, 0, 0},                 // exactly the buffer, thrice
                    std::vector<long>{-1, 1, 1000 + 5000, -1},  // a full buffer, then a block
                    std::vector<long>{1000 + 300000, 10, 1000 + 1, 2}),
    [](const testing::TestParamInfo<std::vector<long>> &info) {
        return "case" + std::to_string(info.index);
    });

TEST(ByteIO, AFailedDirectWriteIsRemembered) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    ByteIOContext pb{};
    ASSERT_TRUE(ByteIOOpen(&pb, fd));
    const std::vector<uint8_t> block(static_cast<size_t>(pb.buffer_size) * 2, 7);
    ByteIOWrite(&pb, block.data(), block.size());
    EXPECT_FALSE(ByteIOOk(&pb));
    ByteIOWrite(&pb, block.data(), 3);  // later small writes do not clear it
    EXPECT_FALSE(ByteIOOk(&pb));
    EXPECT_FALSE(ByteIOClose(&pb));
    close(fd);
}

// A pipe to the reader is made to hold a megabyte (or what the system allows
// at most), so that a whole picture passes in a few rounds with the reader.
TEST(ByteIO, APipeIsWidenedForWholePictures) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int before = fcntl(fds[1], F_GETPIPE_SZ);
    int allowed = 1 << 20;
    const std::vector<uint8_t> max_text = testsupport::ReadFile("/proc/sys/fs/pipe-max-size");
    if (!max_text.empty())
        allowed = std::min(allowed, std::atoi(std::string(max_text.begin(), max_text.end()).c_str()));
    ByteIOContext pb{};
    ASSERT_TRUE(ByteIOOpen(&pb, fds[1]));
    ASSERT_GE(fcntl(fds[1], F_GETPIPE_SZ), std::max(before, allowed));
    // The bytes still pass in order.
    const std::vector<uint8_t> block = Numbered(60000, 3);  // what any pipe holds
    ByteIOWrite(&pb, block.data(), block.size());
    EXPECT_TRUE(ByteIOClose(&pb));
    close(fds[1]);
    std::vector<uint8_t> got(block.size() + 1);
    size_t have = 0;
    for (ssize_t n; (n = read(fds[0], got.data() + have, got.size() - have)) > 0;)
        have += static_cast<size_t>(n);
    close(fds[0]);
    got.resize(have);
    EXPECT_EQ(got, block);
}

}  // namespace
}  // namespace mediahost
