// Reading past damaged pictures and sound, through "qt" and through the
// host's own reader: one H.264 picture whose first NAL length is raised by
// 1000 in place costs that picture only, and the pictures delivered are
// those ffmpeg writes for the same file; a sound packet the decoder refuses
// costs that packet only.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;
using ffref::FrameChecksums;

// Two seconds of H.264 with B-frames and one key frame, so that every later
// picture depends on the ones before it. Small pictures are decoded on the
// reader's thread, larger ones on a thread decoding ahead.
std::string CleanFixture(const std::string &size = "160x120") {
    return MakeFixture("dmg_h264_" + size + ".mp4",
                       "-f lavfi -i testsrc2=size=" + size + ":rate=25:duration=2 -c:v libx264 "
                       "-pix_fmt yuv420p -g 50");
}

// File offsets of the video packets, in decode order.
std::vector<int64_t> PacketPositions(const std::string &path) {
    std::istringstream lines(ffref::Ffprobe(path, "packet=pos"));
    std::vector<int64_t> positions;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) positions.push_back(std::stoll(line));
    return positions;
}

// A copy of `from` whose packet `index` has its leading 4-byte NAL length
// raised by 1000, as a damaged download or disk would leave it.
std::string Damaged(const std::string &from, size_t index, const std::string &to) {
    auto bytes = testsupport::ReadFile(from);
    const auto positions = PacketPositions(from);
    EXPECT_LT(index, positions.size());
    if (index >= positions.size()) return to;
    const size_t at = size_t(positions[index]);
    EXPECT_LE(at + 4, bytes.size());
    if (at + 4 > bytes.size()) return to;
    uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                      uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    length += 1000;
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return to;
}

struct DamageCase {
    const char *name;
    int fromEnd;  // packet counted from the end (1 = last), or 0
    int index;    // packet counted from the start, when fromEnd is 0
    const char *size = "160x120";
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class DamagedPicture : public testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override { dir_ = scratch::NewFolder("e2e"); }
    void TearDown() override { testsupport::Run("rm -rf " + ShellQuote(dir_)); }
    std::string Out(const std::string &name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_P(DamagedPicture, LaterPicturesAreFfmpegsOwn) {
    const DamageCase &c = GetParam();
    const std::string clean = CleanFixture(c.size);
    const size_t count = PacketPositions(clean).size();
    ASSERT_EQ(count, 50u);
    const size_t index = c.fromEnd ? count - size_t(c.fromEnd) : size_t(c.index);
    const std::string in = Damaged(clean, index, Out("bad.mp4"));

    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(Out("ref.y4m"))),
              0);
    const auto expected = FrameChecksums(Out("ref.y4m"));
    ASSERT_GE(expected.size(), 40u);
    // The damage shows: the clean file's pictures are not ffmpeg's here.
    ASSERT_NE(expected, FrameChecksums(clean, "-pix_fmt yuv420p"));

    for (const char *reader : {"qt", "host"}) {
        SCOPED_TRACE(reader);
        const auto r = hostrun::Mediahost("convert --quiet -y --input-format " +
                                          std::string(reader) + " " + ShellQuote(in) + " " +
                                          ShellQuote(Out("got.y4m")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FrameChecksums(Out("got.y4m")), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    H264, DamagedPicture,
    testing::Values(DamageCase{"EarlyPicture", 0, 6}, DamageCase{"MiddlePicture", 0, 21},
                    // Found while the decoder drains at the end.
                    DamageCase{"NearTheEnd", 5, 0}, DamageCase{"LastPicture", 1, 0},
                    DamageCase{"EarlyPicture640x360", 0, 6, "640x360"},
                    DamageCase{"NearTheEnd640x360", 5, 0, "640x360"}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

// An AVI of 16-bit PCM cut in the middle of a sound chunk: its last packet
// holds an odd number of bytes, which the decoder refuses. ffmpeg goes on
// and writes the sound before it; so do both readers, with success.
TEST(DamagedSound, RefusedLastPacketCostsThatPacketOnly) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string whole = MakeFixture(
        "dmg_pcm_whole.avi", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
                             "-f lavfi -i sine=r=8000:d=2 -c:v mpeg4 -c:a pcm_s16le");
    const std::vector<uint8_t> bytes = testsupport::ReadFile(whole);
    // The cut lands one byte into a sound chunk's payload, past its header.
    size_t cut = 0;
    for (size_t at = bytes.size() * 3 / 10; at + 8 < bytes.size() && !cut; ++at)
        if (memcmp(&bytes[at], "01wb", 4) == 0) cut = at + 8 + 1001;
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, bytes.size());
    const std::string in = dir + "/cut.avi";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(cut));
    const std::vector<uint8_t> expected = ffref::Decode(in, "a:0", "s16le");
    ASSERT_GT(expected.size(), 1000u);
    for (const char *reader : {"qt", "host"}) {
        SCOPED_TRACE(reader);
        const auto r = hostrun::Mediahost("convert --quiet -y --input-format " +
                                          std::string(reader) + " " + ShellQuote(in) + " " +
                                          ShellQuote(dir + "/got.wav"));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> wav = testsupport::ReadFile(dir + "/got.wav");
        ASSERT_GT(wav.size(), 44u);
        EXPECT_TRUE(std::vector<uint8_t>(wav.begin() + 44, wav.end()) == expected)
            << (wav.size() - 44) << " bytes of PCM against ffmpeg's " << expected.size();
    }
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

// A WebM whose sound block, at 40 % of the file, claims fixed-size lacing
// that its size does not divide: libavformat's demuxer then skips to the next
// cluster, losing the pictures between, unless the sound is not read at all.
// ffmpeg does not read what it does not convert; no more does the host's
// reader, so its pictures are all of ffmpeg's.
TEST(DamagedSoundBlock, PicturesOnlyAreReadPastIt) {
    const std::string dir = scratch::NewFolder("e2e");
    std::vector<uint8_t> bytes = testsupport::ReadFile(MakeFixture(
        "dmg_vp9_opus.webm", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
                             "-f lavfi -i sine=r=48000:d=2 -c:v libvpx-vp9 -deadline realtime "
                             "-c:a libopus"));
    // A block: 0xA3, a two-byte size, track 2 (the sound), a 16-bit time,
    // the flags, then the lace count where lacing is on.
    size_t at = bytes.size() * 4 / 10;
    for (; at + 8 < bytes.size(); ++at)
        if (bytes[at] == 0xA3 && (bytes[at + 1] & 0xC0) == 0x40 && bytes[at + 3] == 0x82) break;
    ASSERT_LT(at + 8, bytes.size());
    const size_t laced = ((size_t(bytes[at + 1]) & 0x3F) << 8 | bytes[at + 2]) - 4 - 1;
    uint8_t extra = 1;  // frames beyond the first, chosen so they cannot share the bytes
    while (laced % (extra + 1u) == 0) ++extra;
    bytes[at + 6] = uint8_t((bytes[at + 6] & ~0x06) | 0x04);
    bytes[at + 7] = extra;
    const std::string in = dir + "/laced.webm";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(bytes.size()));
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v quiet -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(dir + "/ref.y4m")),
              0);
    const auto expected = FrameChecksums(dir + "/ref.y4m");
    ASSERT_EQ(expected.size(), 50u);
    const auto r = hostrun::Mediahost("convert --quiet -y --input-format host " + ShellQuote(in) +
                                      " " + ShellQuote(dir + "/got.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FrameChecksums(dir + "/got.y4m"), expected);
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

TEST(DamagedKeyFrame, NothingDecodableFailsInOneLine) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string in = Damaged(CleanFixture(), 0, dir + "/bad_key.mp4");
    const auto r = hostrun::Mediahost("convert --quiet -y " + ShellQuote(in) + " " +
                                    ShellQuote(dir + "/got.y4m"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind("mediahost: ", 0), 0u) << r.err;
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

}  // namespace
