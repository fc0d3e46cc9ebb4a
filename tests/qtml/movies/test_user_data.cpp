// Movie user data: text items by type and number, and the text items of a
// written movie stored as the file's tags, read back by ffprobe.
#include "tests/qtml/support/write_support.h"
#include "tests/common/running/test_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks movie user data at two levels: the text items as they stand in memory, and the tags that
// reach the finished file. Both tests create a movie, fetch its UserData and use the fixture's
// helpers, which wrap the text in a Handle for the length of one call. The first test works on the
// items alone. The second also writes a one-frame video track, and runs ffprobe only once
// FinishMovie has returned.
class UserDataTest : public ::testing::Test {
protected:
    // A member, so it is constructed before the test body and destroyed after it; the movies and
    // handles made in a body live inside its lifetime.
    wtest::QuickTimeStarted started_;

    // The handle's size is the only record of the length, as no terminating zero is copied:
    // "first" gives 5 bytes. The caller disposes of it.
    static Handle Text(const std::string &text) {
        Handle h = NewHandle(Size(text.size()));
        if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
        return h;
    }
    // A failed read and an empty item both return "", so a caller that cares has to look at err.
    static std::string TextOf(UserData ud, OSType type, int32_t index, OSErr *err) {
        Handle h = NewHandle(0);
        *err = GetUserDataText(ud, h, type, index, 0);
        // An empty handle may point at null, which std::string must not be given. The bytes are
        // copied before the handle goes.
        std::string text(*h ? *h : "", size_t(GetHandleSize(h)));
        DisposeHandle(h);
        return *err == noErr ? text : "";
    }
    // The handle is disposed of as soon as the call returns, so text read back later cannot depend
    // on it.
    static OSErr Add(UserData ud, OSType type, int32_t index, const std::string &text) {
        Handle h = Text(text);
        const OSErr err = AddUserDataText(ud, h, type, index, 0);
        DisposeHandle(h);
        return err;
    }
};

TEST_F(UserDataTest, ItemsAreAddedReplacedReadAndRemovedByNumber) {
    const std::string path = wtest::OutputPath("user_data_items.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    UserData ud = GetMovieUserData(movie.movie);
    ASSERT_NE(ud, nullptr);
    EXPECT_EQ(GetMovieUserData(movie.movie), ud);  // the movie's own, every time
    EXPECT_EQ(CountUserDataType(ud, kUserDataTextFullName), 0);

    EXPECT_EQ(Add(ud, kUserDataTextFullName, 1, "first"), noErr);
    EXPECT_EQ(Add(ud, kUserDataTextFullName, 2, "second"), noErr);
    EXPECT_EQ(Add(ud, kUserDataTextFullName, 1, "first again"), noErr);  // replaces
    // With two items stored, 3 is the next number that could be added; 4 would leave a hole. The
    // count of 2 below shows that the refusal added nothing.
    EXPECT_EQ(Add(ud, kUserDataTextFullName, 4, "gap"), userDataItemNotFound);
    EXPECT_EQ(Add(ud, kUserDataTextFullName, 0, "zero"), paramErr);
    EXPECT_EQ(Add(ud, kUserDataTextAlbum, 1, "album"), noErr);
    EXPECT_EQ(CountUserDataType(ud, kUserDataTextFullName), 2);
    EXPECT_EQ(CountUserDataType(ud, kUserDataTextAlbum), 1);

    OSErr err;
    EXPECT_EQ(TextOf(ud, kUserDataTextFullName, 1, &err), "first again");
    EXPECT_EQ(TextOf(ud, kUserDataTextFullName, 2, &err), "second");
    EXPECT_EQ(TextOf(ud, kUserDataTextAlbum, 1, &err), "album");
    TextOf(ud, kUserDataTextGenre, 1, &err);
    EXPECT_EQ(err, userDataItemNotFound);

    // Removing number 1 moves "second" from 2 down to 1, so number 2 no longer exists.
    EXPECT_EQ(RemoveUserData(ud, kUserDataTextFullName, 1), noErr);
    EXPECT_EQ(TextOf(ud, kUserDataTextFullName, 1, &err), "second");  // renumbered
    EXPECT_EQ(RemoveUserData(ud, kUserDataTextFullName, 2), userDataItemNotFound);

    EXPECT_EQ(GetMovieUserData(nullptr), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(AddUserDataText(nullptr, nullptr, kUserDataTextAlbum, 1, 0), paramErr);
    EXPECT_EQ(CountUserDataType(nullptr, kUserDataTextAlbum), 0);
    EXPECT_EQ(wtest::FinishMovie(movie), noErr);
}

// The first item of each text type becomes the file's tag, as ffprobe shows
// it. (An author is stored too, but ffprobe shows it as the artist.)
TEST_F(UserDataTest, AWrittenMovieKeepsItsTextItemsAsTags) {
    const std::string path = wtest::OutputPath("user_data_tags.mov");
    wtest::NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    UserData ud = GetMovieUserData(movie.movie);
    const struct {
        OSType type;
        const char *text;
        const char *key;
    } tags[] = {
        {kUserDataTextFullName, "Grüße aus Köln", "title"},
        {kUserDataTextArtist, "An Artist", "artist"},
        {kUserDataTextAlbum, "The Album", "album"},
        {kUserDataTextGenre, "Documentary", "genre"},
        {kUserDataTextComment, "said twice", "comment"},
        {kUserDataTextCopyright, "(c) nobody", "copyright"},
    };
    for (const auto &t : tags) ASSERT_EQ(Add(ud, t.type, 1, t.text), noErr);
    ASSERT_EQ(Add(ud, kUserDataTextFullName, 2, "a second title"), noErr);  // not stored
    ASSERT_EQ(Add(ud, QT_FOURCC('x', 'y', 'z', 'w'), 1, "no such tag"), noErr);

    wtest::VideoTrack video;
    ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, 32, 16, 600, 24), noErr);
    // Two bytes a pixel, 32 * 16 * 2 = 1024. The vector is a temporary and lives only until this
    // statement ends.
    ASSERT_EQ(video.Write(std::vector<uint8_t>(32 * 16 * 2, 0x80).data()), noErr);
    ASSERT_EQ(video.End(), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);

    // nw=1 and nk=1 leave the bare value and a newline, hence the "\n" in the comparison.
    for (const auto &t : tags) {
        std::string value;
        testsupport::Run("ffprobe -v error -show_entries format_tags=" + std::string(t.key) +
                             " -of default=nw=1:nk=1 " + testsupport::ShellQuote(path),
                         &value);
        EXPECT_EQ(value, std::string(t.text) + "\n") << t.key;
    }
    // All tags at once, so an unwanted text is found under whatever key it might have.
    std::string all;
    testsupport::Run("ffprobe -v error -show_entries format_tags -of flat " +
                         testsupport::ShellQuote(path),
                     &all);
    EXPECT_EQ(all.find("a second title"), std::string::npos) << all;
    EXPECT_EQ(all.find("no such tag"), std::string::npos) << all;
}

}  // namespace
