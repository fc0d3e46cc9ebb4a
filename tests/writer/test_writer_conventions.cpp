// What the writer hands QuickTime where QuickTime 7 takes the file's bytes:
// the 'pasp' extension's spacings and the 'colr' codes big-endian, and each
// tag as a user data
// item keyed by its type as the file spells it, with UTF-8 text. And the
// sound compressor's bit rate, through a selector of the QuickTime services
// here that QuickTime 7's converters do not know: without it the
// compressor keeps its default.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/writer/writer_movies.h"

#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include "platform/qtml/qtml_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bytes in hexadecimal, a space after every four.
std::string Hex(const uint8_t *bytes, size_t size) {
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", bytes[i]);
        if (i > 0 && i % 4 == 0) hex += ' ';
        hex += digits;
    }
    return hex;
}

// The 16 bytes from the first 'pasp' atom's size on, or "" for none.
std::string PaspAtom(const uint8_t *bytes, size_t size) {
    const uint8_t type[] = {'p', 'a', 's', 'p'};
    const uint8_t *at = std::search(bytes, bytes + size, type, type + 4);
    if (at - bytes < 4 || bytes + size - at < 12) return "";
    return Hex(at - 4, 16);
}

TEST(WriterConventions, ThePixelAspectGoesToQuickTimeAsTheFilesBytes) {
    const struct {
        uint32_t h, v;
        const char *atom;    // in the description handed over and in the file
        const char *probed;  // ffprobe keeps both terms below 32768
    } cases[] = {
        {40, 33, "00000010 70617370 00000028 00000021", "40:33"},
        {16, 15, "00000010 70617370 00000010 0000000f", "16:15"},
        {65536, 65535, "00000010 70617370 00010000 0000ffff", "1:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.atom);
        scratch::Folder dir("wconv");
        const std::string path = dir.File("aspect.mov");
        CQTWriter writer;
        writertest::DescribeVideo(writer, writertest::VideoSetup{});
        writer.SetPixelAspect(c.h, c.v);
        ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
        ASSERT_EQ(writer.BeginVideoSequence(), 0);
        // The description the sequence's samples carry, after the record.
        const Handle desc = reinterpret_cast<Handle>(writer.imageDesc);
        ASSERT_NE(desc, nullptr);
        const Size size = GetHandleSize(desc);
        ASSERT_GT(size, Size(sizeof(ImageDescription)));
        EXPECT_EQ(PaspAtom(reinterpret_cast<const uint8_t *>(*desc) + sizeof(ImageDescription),
                           size_t(size) - sizeof(ImageDescription)),
                  c.atom);
        EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
        EXPECT_EQ(writer.EndVideoSequence(), 0);
        EXPECT_EQ(writer.FinishMovie(), 0);

        const std::vector<uint8_t> file = testsupport::ReadFile(path);
        EXPECT_EQ(PaspAtom(file.data(), file.size()), c.atom);
        EXPECT_EQ(ffref::Ffprobe(path, "stream=sample_aspect_ratio -select_streams v"), c.probed);
    }
}

// The 18 bytes from the first 'colr' atom's size on, or "" for none.
std::string ColrAtom(const uint8_t *bytes, size_t size) {
    const uint8_t type[] = {'c', 'o', 'l', 'r'};
    const uint8_t *at = std::search(bytes, bytes + size, type, type + 4);
    if (at - bytes < 4 || bytes + size - at < 14) return "";
    return Hex(at - 4, 18);
}

// The colours go with the pictures' description as a 'colr' extension of
// type 'nclc', its codes big-endian; only colours known in full, and RGB's
// matrix for a format that stores RGB.
TEST(WriterConventions, TheColoursGoToQuickTimeAsTheFilesBytesWhenKnown) {
    const struct {
        OSType codec;
        int32_t primaries, transfer, matrix;
        const char *atom;  // in the description handed over and in the file; "" none
    } cases[] = {
        {kJPEGCodecType, 1, 1, 1, "00000012 636f6c72 6e636c63 00010001 0001"},
        // BT.2020 with the PQ transfer: codes past a byte's first nibble.
        {kJPEGCodecType, 9, 16, 9, "00000012 636f6c72 6e636c63 00090010 0009"},
        {kJPEGCodecType, 1, 1, 2, ""},
        {kJPEGCodecType, 2, 2, 2, ""},
        {kJPEGCodecType, 0, 0, 0, ""},  // zeroes are reserved codes, not colours
        {kRawCodecType, 6, 6, 2, "00000012 636f6c72 6e636c63 00060006 0000"},
        {kRawCodecType, 6, 2, 6, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.primaries) + "," + std::to_string(c.transfer) + "," +
                     std::to_string(c.matrix));
        scratch::Folder dir("wconv");
        const std::string path = dir.File("colr.mov");
        CQTWriter writer;
        writertest::VideoSetup setup;
        setup.codec = c.codec;
        writertest::DescribeVideo(writer, setup);
        writer.SetColors(c.primaries, c.transfer, c.matrix);
        ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
        ASSERT_EQ(writer.BeginVideoSequence(), 0);
        const Handle desc = reinterpret_cast<Handle>(writer.imageDesc);
        ASSERT_NE(desc, nullptr);
        const Size size = GetHandleSize(desc);
        EXPECT_EQ(ColrAtom(reinterpret_cast<const uint8_t *>(*desc) + sizeof(ImageDescription),
                           size_t(size) - sizeof(ImageDescription)),
                  c.atom);
        EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
        EXPECT_EQ(writer.EndVideoSequence(), 0);
        EXPECT_EQ(writer.FinishMovie(), 0);
        const std::vector<uint8_t> file = testsupport::ReadFile(path);
        EXPECT_EQ(ColrAtom(file.data(), file.size()), c.atom);
    }
}

TEST(WriterConventions, TagsBecomeUserDataItemsOfTheirTypeWithUtf8Text) {
    scratch::Folder dir("wconv");
    const std::string path = dir.File("tags.mov");
    const std::string title = "Caf\xc3\xa9 \xe2\x98\x95", artist = "\xc3\x85sa";
    CQTWriter writer;
    writertest::DescribeVideo(writer, writertest::VideoSetup{});
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.AddTextTag(kUserDataTextFullName, title.c_str()), 0);
    ASSERT_EQ(writer.AddTextTag(kUserDataTextArtist, artist.c_str()), 0);
    const struct {
        OSType type;
        std::string text;
    } items[] = {{kUserDataTextFullName, title}, {kUserDataTextArtist, artist}};
    UserData userData = GetMovieUserData(writer.movie);
    for (const auto &item : items) {
        SCOPED_TRACE(item.text);
        ASSERT_EQ(CountUserDataType(userData, item.type), 1);
        Handle h = NewHandle(0);
        ASSERT_EQ(GetUserDataText(userData, h, item.type, 1, 0), noErr);
        EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), item.text);
        DisposeHandle(h);
    }
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    ASSERT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(ffref::Ffprobe(path, "format_tags=title"), title);
    EXPECT_EQ(ffref::Ffprobe(path, "format_tags=artist"), artist);
}

// The bit rate a QDesign Music 2 track's description states in its 'QDCA'
// atom, or 0 when it has none.
int64_t StatedBitRate(SoundDescriptionHandle desc) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*desc);
    const size_t size = size_t(GetHandleSize(reinterpret_cast<Handle>(desc)));
    const uint8_t tag[] = {'Q', 'D', 'C', 'A'};
    const uint8_t *at = std::search(bytes, bytes + size, tag, tag + 4);
    // Size, 'QDCA', then version, channels, rate and bit rate (big-endian).
    if (bytes + size - at < 20) return 0;
    const uint8_t *p = at + 16;
    return int64_t(p[0]) << 24 | int64_t(p[1]) << 16 | int64_t(p[2]) << 8 | p[3];
}

TEST(WriterConventions, TheBitRateAskedForReachesTheSoundCompressor) {
    // One packet of 44,100 Hz stereo holds 4096 frames: its byte is 86 bit/s.
    // PCM has no bit rate to choose: its converter does not take one.
    const struct {
        OSType format;
        bool asQuickTime7;
        uint32_t asked;
        int64_t stated;  // 0: no 'QDCA' atom
        uint32_t frames;
    } cases[] = {{kQDesign2Compression, false, 96000, 96000, 4096},
                 {kQDesign2Compression, false, 0, 64000, 4096},
                 {kQDesign2Compression, true, 96000, 64000, 4096},
                 {k16BitBigEndianFormat, false, 96000, 0, 1024}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + (c.asQuickTime7 ? " to QuickTime 7" : ""));
        QTMLTestSetQuickTime7SoundConverters(c.asQuickTime7);
        scratch::Folder dir("wconv");
        CQTWriter writer;
        writertest::DescribeSound(writer, writertest::SoundSetup{2, 44100, c.format});
        writer.SetAudioBitRate(c.asked);
        ASSERT_EQ(writer.CreateMovie(dir.File("qdm2.mov").c_str()), 0);
        uint32_t frames = 0;
        int32_t accepted = 0;
        ASSERT_EQ(writer.BeginAudioTrack(&frames, &accepted, 4096), 0);
        EXPECT_EQ(frames, c.frames);
        EXPECT_NEAR(double(StatedBitRate(writer.soundDesc)), double(c.stated), 2 * 86.2);
        EXPECT_EQ(writer.EndAudioTrack(), 0);
        EXPECT_EQ(writer.FinishMovie(), 0);
        QTMLTestSetQuickTime7SoundConverters(0);
    }
}

}  // namespace
