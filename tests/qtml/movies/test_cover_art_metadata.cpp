// Cover art through QuickTime 7's metadata calls: a movie's picture kept
// with its tags is its iTunes 'covr' item, whose value is the file's picture
// byte for byte and whose data type names its image format; it is no track.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using qtmlread::OpenMovie;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Four characters without a terminator, so the key's length is passed along as sizeof.
const UInt8 kCover[4] = {'c', 'o', 'v', 'r'};

// Finds the next 'covr' item after `after`; kQTMetaDataItemUninitialized starts the search from
// the beginning.
QTMetaDataItem NextCover(QTMetaDataRef metadata, QTMetaDataItem after, OSStatus *status) {
    // A value that is neither an item nor "uninitialized", so a call that leaves the output
    // untouched shows up in the tests.
    QTMetaDataItem next = 12345;
    *status = QTMetaDataGetNextItem(metadata, kQTMetaDataStorageFormatiTunes, after,
                                    kQTMetaDataKeyFormatiTunesShortForm, kCover, sizeof kCover, &next);
    return next;
}

struct CoverCase {
    const char *name;
    const char *fixture;
    const char *codec;   // ffmpeg's, for the picture
    UInt32 dataType;
    // Lets gtest print the case's name in its messages instead of the bytes of the struct.
    friend void PrintTo(const CoverCase &c, std::ostream *os) { *os << c.name; }
};

class CoverArt : public testing::TestWithParam<CoverCase> {};

// Extracts the picture with ffmpeg, then reads the same one through the metadata calls: find the
// item, check its data type, ask for the size, fetch the value and compare.
TEST_P(CoverArt, IsTheMoviesCoverItemWithTheFilesBytes) {
    const CoverCase &c = GetParam();
    // Half a second of sound plus a single 16x16 picture; the attached_pic disposition makes
    // ffmpeg store the picture as cover art and not as a video track.
    const std::string path = MakeFixture(
        c.fixture, std::string("-f lavfi -i sine=r=22050:d=0.5 -f lavfi -i color=red:size=16x16:d=0.04 "
                               "-map 0 -map 1 -frames:v 1 -c:a aac -c:v ") +
                       c.codec + " -disposition:v:0 attached_pic");
    // The picture as the file holds it.
    std::string picture;
    // Stream copy writes the picture's bytes without encoding them again, which the exact
    // comparison below depends on.
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                   " -map 0:v -c copy -f data -",
                               &picture),
              0);
    ASSERT_FALSE(picture.empty());

    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    EXPECT_EQ(GetMovieTrackCount(m.movie()), 1) << "cover art is no track";
    QTMetaDataRef metadata = nullptr;
    ASSERT_EQ(QTCopyMovieMetaData(m.movie(), &metadata), noErr);
    OSStatus status = 0;
    const QTMetaDataItem item = NextCover(metadata, kQTMetaDataItemUninitialized, &status);
    ASSERT_EQ(status, noErr);
    ASSERT_NE(item, kQTMetaDataItemUninitialized);

    UInt32 type = 0;
    ByteCount used = 0;
    EXPECT_EQ(QTMetaDataGetItemProperty(metadata, item, kPropertyClass_MetaDataItem,
                                        kQTMetaDataItemPropertyID_DataType, sizeof type, &type, &used),
              noErr);
    EXPECT_EQ(type, c.dataType);
    EXPECT_EQ(used, sizeof type);

    ByteCount size = 0;
    // Without a buffer the call only reports the size needed.
    ASSERT_EQ(QTMetaDataGetItemValue(metadata, item, nullptr, 0, &size), noErr);
    ASSERT_EQ(size, picture.size());
    std::vector<UInt8> value(size);
    EXPECT_EQ(QTMetaDataGetItemValue(metadata, item, value.data(), size - 1, &size), paramErr)
        << "a buffer too small is refused";
    // Takes the capacity from the vector, since `size` was also the output of the refused call.
    ASSERT_EQ(QTMetaDataGetItemValue(metadata, item, value.data(), value.size(), &size), noErr);
    // Compared as a plain condition, so a mismatch does not print the binary picture.
    EXPECT_TRUE(std::string(value.begin(), value.end()) == picture);

    // One picture: then no more, and no item under another key.
    NextCover(metadata, item, &status);
    EXPECT_EQ(status, kQTMetaDataNoMoreItemsErr);
    // Differs from the real key in the last character only, so a match on part of the key would be
    // noticed.
    const UInt8 other[4] = {'c', 'o', 'v', 'x'};
    QTMetaDataItem none = 0;
    EXPECT_EQ(QTMetaDataGetNextItem(metadata, kQTMetaDataStorageFormatiTunes,
                                    kQTMetaDataItemUninitialized, kQTMetaDataKeyFormatiTunesShortForm,
                                    other, sizeof other, &none),
              kQTMetaDataNoMoreItemsErr);
    // QTCopyMovieMetaData handed over a reference, which the caller has to release.
    QTMetaDataRelease(metadata);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CoverArt,
    testing::Values(CoverCase{"Jpeg", "meta_cover_jpeg.m4a", "mjpeg", kQTMetaDataTypeJPEGImage},
                    CoverCase{"Png", "meta_cover_png.m4a", "png", kQTMetaDataTypePNGImage}),
    [](const testing::TestParamInfo<CoverCase> &info) { return std::string(info.param.name); });

TEST(CoverArtNone, AMovieWithoutItHasNoCoverItem) {
    OpenMovie m(qtmlread::Mpeg4TwosMovie());
    ASSERT_EQ(m.error(), noErr);
    QTMetaDataRef metadata = nullptr;
    ASSERT_EQ(QTCopyMovieMetaData(m.movie(), &metadata), noErr);
    OSStatus status = 0;
    // NextCover presets its result to another value, so this holds only if the failed search
    // itself resets the item.
    EXPECT_EQ(NextCover(metadata, kQTMetaDataItemUninitialized, &status), kQTMetaDataItemUninitialized);
    EXPECT_EQ(status, kQTMetaDataNoMoreItemsErr);
    QTMetaDataRelease(metadata);
}

}  // namespace
