// GetTrackID and GetTrackReference of a movie file's tracks: the IDs its
// track headers hold, and the chapter references ffmpeg's -map_chapters
// writes, from each other track to the text track holding the titles
// (beside a text track of subtitles, to which nothing refers).
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qtmlread::OpenMovie;

std::string PicturesSubtitlesAndChapters() {
    const std::string srt = testsupport::FixturePath("refs_subtitles.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,500\nhello\n\n";
    const std::string chapters = testsupport::FixturePath("refs_chapters.txt");
    std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n";
    return testsupport::MakeFixture(
        "refs_chapters.mov", "-f lavfi -i testsrc2=size=64x48:d=1 -i " + testsupport::ShellQuote(srt) +
                                 " -i " + testsupport::ShellQuote(chapters) +
                                 " -map 0 -map 1 -map_chapters 2 -c:v mpeg4 -c:s mov_text");
}

TEST(TrackReferences, ThePicturesReferToTheirChapterTrack) {
    OpenMovie m(PicturesSubtitlesAndChapters());
    ASSERT_EQ(m.error(), noErr);
    ASSERT_EQ(GetMovieTrackCount(m.movie()), 3);
    Track pictures = GetMovieIndTrack(m.movie(), 1);
    Track subtitles = GetMovieIndTrack(m.movie(), 2);
    Track chapters = GetMovieIndTrack(m.movie(), 3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(GetTrackID(GetMovieIndTrack(m.movie(), i)), i);
    // Both text tracks are text, whatever libavformat makes of the chapters.
    OSType type = 0;
    GetMediaHandlerDescription(GetTrackMedia(subtitles), &type, nullptr, nullptr);
    EXPECT_EQ(type, OSType(TextMediaType));
    GetMediaHandlerDescription(GetTrackMedia(chapters), &type, nullptr, nullptr);
    EXPECT_EQ(type, OSType(TextMediaType));

    EXPECT_EQ(GetTrackReference(pictures, kTrackReferenceChapterList, 1), chapters);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(GetTrackReference(subtitles, kTrackReferenceChapterList, 1), chapters);
    // One reference each, of that kind only; the chapters refer to none.
    EXPECT_EQ(GetTrackReference(pictures, kTrackReferenceChapterList, 2), nullptr);
    EXPECT_EQ(GetTrackReference(pictures, kTrackReferenceChapterList, 0), nullptr);
    EXPECT_EQ(GetTrackReference(pictures, QT_FOURCC('t', 'm', 'c', 'd'), 1), nullptr);
    EXPECT_EQ(GetTrackReference(chapters, kTrackReferenceChapterList, 1), nullptr);
    EXPECT_EQ(GetTrackReference(nullptr, kTrackReferenceChapterList, 1), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
}

}  // namespace
