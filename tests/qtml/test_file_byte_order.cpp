// Where QuickTime hands over bytes as the file holds them, the services do
// too: a sound description's 'enda' extension is one big-endian 16-bit flag,
// a picture description's 'colr' holds its codes big-endian, and a user data
// item added through the metadata calls is keyed by its type as the file
// spells it.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

// The bytes of the first sound description's extension of `type`, or "none".
std::string SoundExtensionBytes(Movie movie, OSType type) {
    Track track = GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType);
    Handle desc = NewHandle(0);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(desc));
    Handle ext = nullptr;
    std::string bytes = "none";
    if (GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(desc), &ext, type) ==
        noErr) {
        bytes.assign(*ext, size_t(GetHandleSize(ext)));
        DisposeHandle(ext);
    }
    DisposeHandle(desc);
    return bytes;
}

TEST(FileByteOrder, LittleEndianSoundIsMarkedWithTheFilesEndaBytes) {
    const struct {
        const char *name;
        const char *codec;
        std::string enda;  // the extension's bytes
    } cases[] = {
        {"bo-s24le.mov", "pcm_s24le", std::string("\x00\x01", 2)},
        {"bo-f32le.mov", "pcm_f32le", std::string("\x00\x01", 2)},
        {"bo-s24be.mov", "pcm_s24be", "none"},
        {"bo-s16le.mov", "pcm_s16le", "none"},  // 'sowt' names its order itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            MakeFixture(c.name, std::string("-f lavfi -i sine=r=8000 -t 0.2 -c:a ") + c.codec);
        qtmlread::OpenMovie open(path);
        ASSERT_EQ(open.error(), noErr);
        EXPECT_EQ(SoundExtensionBytes(open.movie(), QT_FOURCC('e', 'n', 'd', 'a')), c.enda);
    }
}

// The bytes of the first picture description's 'colr' extension, or "none".
std::string ColourExtensionBytes(Movie movie) {
    Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    Handle desc = NewHandle(0);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(desc));
    Handle ext = nullptr;
    std::string bytes = "none";
    if (GetImageDescriptionExtension(reinterpret_cast<ImageDescriptionHandle>(desc), &ext,
                                     kColorInfoImageDescriptionExtension, 1) == noErr) {
        bytes.assign(*ext, size_t(GetHandleSize(ext)));
        DisposeHandle(ext);
    }
    DisposeHandle(desc);
    return bytes;
}

// A picture description's colours: the 'colr' atom's data, its type 'nclc'
// and the three codes big-endian, whether the file stores the atom (a
// movie) or names the colours otherwise (Matroska's Colour element). Codes
// past 255 show which byte comes first.
TEST(FileByteOrder, ColoursAreHandedOutAsTheFilesColrBytes) {
    const struct {
        const char *name;
        const char *args;
        std::string colr;  // the extension's bytes
    } cases[] = {
        {"bo-709.mov", "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -c:v mpeg4",
         std::string("nclc\x00\x01\x00\x01\x00\x01", 10)},
        {"bo-2020.mkv",
         "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:v rawvideo "
         "-pix_fmt yuv420p",
         std::string("nclc\x00\x09\x00\x10\x00\x09", 10)},
        {"bo-untagged.mov", "-c:v mpeg4", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeFixture(
            c.name, std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 ") + c.args);
        qtmlread::OpenMovie open(path);
        ASSERT_EQ(open.error(), noErr);
        EXPECT_EQ(ColourExtensionBytes(open.movie()), c.colr);
    }
}

class MetaData : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(wtest::CreateMovie(wtest::OutputPath("meta-" + name + ".mov"), movie_), noErr);
    }
    void TearDown() override { wtest::FinishMovie(movie_); }

    OSStatus Add(const std::vector<uint8_t> &key, const std::string &value,
                 UInt32 dataType = kQTMetaDataTypeUTF8,
                 QTMetaDataStorageFormat storage = kQTMetaDataStorageFormatUserData) {
        QTMetaDataRef metaData = nullptr;
        OSStatus status = QTCopyMovieMetaData(movie_.movie, &metaData);
        if (status != noErr) return status;
        QTMetaDataItem item = 0;
        status = QTMetaDataAddItem(metaData, storage, kQTMetaDataKeyFormatUserData, key.data(),
                                   ByteCount(key.size()),
                                   reinterpret_cast<const UInt8 *>(value.data()),
                                   ByteCount(value.size()), dataType, &item);
        QTMetaDataRelease(metaData);
        return status;
    }

    // The text of user data item 1 of `type`, or "none".
    std::string Text(OSType type) {
        UserData userData = GetMovieUserData(movie_.movie);
        if (CountUserDataType(userData, type) != 1) return "none";
        Handle h = NewHandle(0);
        std::string text = "none";
        if (GetUserDataText(userData, h, type, 1, 0) == noErr)
            text.assign(*h, size_t(GetHandleSize(h)));
        DisposeHandle(h);
        return text;
    }

    wtest::QuickTimeStarted started_;
    wtest::NewMovie movie_;
};

TEST_F(MetaData, AUserDataItemIsKeyedByItsTypeAsTheFileSpellsIt) {
    const std::string title = "Caf\xc3\xa9 \xe2\x98\x95";  // UTF-8, as handed over
    ASSERT_EQ(Add({0xA9, 'n', 'a', 'm'}, title), noErr);
    EXPECT_EQ(Text(kUserDataTextFullName), title);
    // The type's bytes in the other order name another item.
    ASSERT_EQ(Add({'t', 'r', 'A', 0xA9}, "Someone"), noErr);
    EXPECT_EQ(Text(kUserDataTextArtist), "none");
    EXPECT_EQ(Text(QT_FOURCC('t', 'r', 'A', 0xA9)), "Someone");
}

TEST_F(MetaData, OnlyUtf8TextKeyedAsUserDataIsTaken) {
    EXPECT_EQ(Add({0xA9, 'n', 'a', 'm'}, "x", /*dataType=*/0), paramErr);
    EXPECT_EQ(Add({0xA9, 'n', 'a', 'm'}, "x", kQTMetaDataTypeUTF8, QT_FOURCC('m', 'd', 't', 'a')),
              paramErr);
    EXPECT_EQ(Add({0xA9, 'n', 'a'}, "x"), paramErr) << "a user data key has four bytes";
    EXPECT_EQ(Text(kUserDataTextFullName), "none");
    QTMetaDataRef none = nullptr;
    EXPECT_EQ(QTCopyMovieMetaData(nullptr, &none), paramErr);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
