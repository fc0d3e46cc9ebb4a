// Opening a recording that lost its index through the repair importer: the
// repaired movie reads as the original does (the same description and the
// same pictures), a repair that cannot be made fails with its line, and
// either way the services' start-up counts are as they were.
#include "tests/reader/reader_movies.h"

#include "platform/qtml/qtml_testing.h"
#include "tests/common/running/scratch_folders.h"

#include <fstream>
#include <iterator>

namespace {

using testsupport::MakeFixture;

// The recording as a recorder that stopped before writing its index leaves
// it: cut where its movie atom begins, its media data's size 0.
std::string WithoutIndex(const std::string &original, const std::string &out) {
    std::ifstream in(original, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t mdat = bytes.find("mdat");
    const size_t moov = bytes.find("moov", mdat);
    EXPECT_NE(mdat, std::string::npos);
    EXPECT_NE(moov, std::string::npos);
    if (mdat == std::string::npos || moov == std::string::npos) return out;
    bytes.resize(moov - 4);
    bytes.replace(mdat - 4, 4, 4, '\0');
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

struct Picture {
    std::vector<uint8_t> bytes;
    int64_t start;
};

std::vector<Picture> Pictures(CQTReader &reader, QTMovieInfo &info) {
    std::vector<Picture> pictures;
    EXPECT_EQ(reader.BeginVideo(&info), 0);
    std::vector<uint8_t> buffer(size_t(info.width) * info.height * 3 / 2);
    for (int32_t index = 0;; ++index) {
        int32_t size = 0;
        int64_t start = 0, duration = 0;
        const int result = reader.ReadVideoFrame(index, buffer.data(), &size, &start, &duration);
        if (result != 0) {
            EXPECT_EQ(result, 1) << "frame " << index;
            break;
        }
        pictures.push_back({std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), start});
    }
    reader.EndVideo();
    return pictures;
}

const char *kCodec = "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1";

TEST(OpenRepairedMovie, ReadsAsTheOriginalDoes) {
    const int32_t initialize = QTMLTestInitializeCount(), enter = QTMLTestEnterCount();
    const std::string original = MakeFixture(
        "m5_repair_original.mov",
        "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 " +
            std::string(kCodec));
    const std::string reference = MakeFixture(
        "m5_repair_reference.mov",
        "-f lavfi -i mandelbrot=size=96x64:rate=25 -f lavfi -i sine=frequency=220:sample_rate=48000 -t 0.5 " +
            std::string(kCodec));
    const std::string broken = WithoutIndex(original, scratch::FolderOfThisTest("reader_") + "/broken.mov");

    CQTReader whole, repaired;
    ASSERT_EQ(whole.OpenMovie(original.c_str()), 0);
    // The file as it is opens as no movie; repaired, it does.
    {
        CQTReader plain;
        EXPECT_NE(plain.OpenMovie(broken.c_str()), 0);
    }
    ASSERT_EQ(repaired.OpenRepairedMovie(broken.c_str(), reference.c_str(), 0, 0), 0);
    QTMovieInfo a{}, b{};
    ASSERT_EQ(whole.GetMovieInfo(&a), 0);
    ASSERT_EQ(repaired.GetMovieInfo(&b), 0);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.trackCount, a.trackCount);
    EXPECT_EQ(b.hasAudio, a.hasAudio);
    // Where the sound ends is the lost index's to say (the encoder's padding
    // in the last AAC frame): the repaired movie may run up to that frame on.
    const double originalSeconds = double(a.duration) / a.timeScale, repairedSeconds = double(b.duration) / b.timeScale;
    EXPECT_GE(repairedSeconds, originalSeconds);
    EXPECT_LT(repairedSeconds, originalSeconds + 1024.0 / 48000);

    const std::vector<Picture> want = Pictures(whole, a), got = Pictures(repaired, b);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.size(), 25u);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << "picture " << i;
        EXPECT_TRUE(got[i].bytes == want[i].bytes) << "picture " << i;
    }
    whole.CloseMovie();
    repaired.CloseMovie();
    EXPECT_EQ(QTMLTestInitializeCount(), initialize);
    EXPECT_EQ(QTMLTestEnterCount(), enter);
}

TEST(OpenRepairedMovie, ARepairThatCannotBeMadeFails) {
    const int32_t initialize = QTMLTestInitializeCount(), enter = QTMLTestEnterCount();
    const std::string original = MakeFixture(
        "m5_repair_original.mov",
        "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 " +
            std::string(kCodec));
    const std::string dir = scratch::FolderOfThisTest("reader_");
    const std::string broken = WithoutIndex(original, dir + "/broken.mov");
    struct Case {
        const char *what;
        std::string path, reference;  // reference "": none
    };
    const Case cases[] = {
        // The parameter sets were only in the lost index.
        {"nothing in it describes itself", broken, ""},
        {"a reference that is not there", broken, dir + "/missing.mov"},
        {"a reference that is no movie", broken, broken},
        {"a recording that is not there", dir + "/missing.mov", original},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CQTReader reader;
        testing::internal::CaptureStdout();
        EXPECT_EQ(reader.OpenRepairedMovie(c.path.c_str(), c.reference.empty() ? nullptr : c.reference.c_str(), 0, 0),
                  -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "MovieImportDataRef error.\n");
        EXPECT_NE(reader.lastError, noErr);
        QTMovieInfo info{};
        EXPECT_EQ(reader.GetMovieInfo(&info), -1);
    }
    EXPECT_EQ(QTMLTestInitializeCount(), initialize);
    EXPECT_EQ(QTMLTestEnterCount(), enter);
}

}  // namespace
