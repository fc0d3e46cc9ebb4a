// -movflags +faststart: the qt output's movie resource (its index) comes
// before the media data, so that a reader given the file's start sees every
// stream; the pictures and sound are those of the movie without it, and
// nothing is left beside OUT. Without it the movie resource comes last, as
// ffmpeg's default has it.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::ShellQuote;

std::string Source() {
    return testsupport::MakeFixture(
        "fs-176x144.mkv",
        "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=500:sample_rate=22050 "
        "-t 1 -ac 2 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// The file's top-level atoms, in order.
std::vector<std::string> TopAtoms(const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    std::vector<std::string> atoms;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 |
                        uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | bytes[at + 8 + size_t(i)];
        }
        atoms.emplace_back(reinterpret_cast<const char *>(&bytes[at + 4]), 4);
        if (size < 8) break;
        at += size_t(size);
    }
    return atoms;
}

// What ffprobe finds in the first 64 KiB of the file alone.
std::string StreamsOfTheStart(const std::string &path) {
    std::string out;
    testsupport::Run("head -c 65536 " + ShellQuote(path) +
                         " | ffprobe -v quiet -show_entries stream=codec_type,codec_tag_string "
                         "-of csv=p=0 -",
                     &out);
    return out;
}

TEST(WriteFaststart, TheMovieResourceComesFirstAndThePicturesAndSoundAreTheSame) {
    const struct {
        const char *options;
        const char *streams;  // what a reader finds in the file's start
    } rows[] = {
        {"", "video,mp4v\naudio,twos\n"},
        {"-c:v jpeg -c:a mac3", "video,jpeg\naudio,MAC3\n"},
        {"-c:v svq1 -c:a sowt", "video,SVQ1\naudio,sowt\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.options);
        scratch::Folder dir("fs");
        const std::string fast = dir.File("fast.mov"), plain = dir.File("plain.mov");
        ASSERT_EQ(hostrun::Convert(std::string("--quiet -movflags +faststart ") + row.options,
                                   Source(), fast)
                      .status,
                  0);
        ASSERT_EQ(hostrun::Convert(std::string("--quiet ") + row.options, Source(), plain).status, 0);
        EXPECT_EQ(StreamsOfTheStart(fast), row.streams);
        EXPECT_EQ(StreamsOfTheStart(plain), "") << "the default keeps the index last";
        const std::vector<std::string> fastAtoms = TopAtoms(fast);
        ASSERT_GE(fastAtoms.size(), 3u);
        EXPECT_EQ(fastAtoms[0], "ftyp");
        EXPECT_EQ(fastAtoms[1], "moov");
        EXPECT_EQ(TopAtoms(plain).back(), "moov");
        EXPECT_EQ(ffref::FrameChecksums(fast, "-map 0"), ffref::FrameChecksums(plain, "-map 0"));
        EXPECT_EQ(ffref::FrameChecksums(fast, "-map 0 -c copy"),
                  ffref::FrameChecksums(plain, "-map 0 -c copy"));
        // Read back through the module: the same.
        ASSERT_EQ(hostrun::Convert("--quiet", fast, dir.File("fast.y4m")).status, 0);
        ASSERT_EQ(hostrun::Convert("--quiet", plain, dir.File("plain.y4m")).status, 0);
        EXPECT_TRUE(testsupport::ReadFile(dir.File("fast.y4m")) ==
                    testsupport::ReadFile(dir.File("plain.y4m")));
        // Only what was asked for is left in the folder.
        std::vector<std::string> left = scratch::ListDir(dir.path());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"fast.mov", "fast.y4m", "plain.mov", "plain.y4m"}));
    }
}

// ffmpeg's spellings of the flag, and the movie on standard output.
TEST(WriteFaststart, SpellingsAndStandardOutput) {
    scratch::Folder dir("fs-spell");
    const auto write = [&](const std::string &options, const std::string &name) {
        const std::string out = dir.File(name);
        EXPECT_EQ(hostrun::Convert("--quiet " + options, Source(), out).status, 0) << options;
        return testsupport::ReadFile(out);
    };
    const auto fast = write("-movflags +faststart", "a.mov");
    EXPECT_TRUE(write("-movflags faststart", "b.mov") == fast);
    EXPECT_TRUE(write("-movflags -faststart", "c.mov") == write("", "d.mov"));
    EXPECT_FALSE(write("", "e.mov") == fast);
    std::string piped;
    ASSERT_EQ(testsupport::Run(ShellQuote(testsupport::BinPath("mediahost")) +
                                   " convert --quiet -f qt -movflags +faststart " +
                                   ShellQuote(Source()) + " - > " + ShellQuote(dir.File("p.mov"))),
              0);
    EXPECT_TRUE(testsupport::ReadFile(dir.File("p.mov")) == fast);
}

// An existing OUT: replaced with -y, keeping its permission bits; refused
// without it. Either way no folder is left beside it.
TEST(WriteFaststart, AnExistingOutIsReplacedOnlyWithOverwrite) {
    scratch::Folder dir("fs-existing");
    const std::string out = dir.File("out.mov");
    testsupport::Run("printf old > " + ShellQuote(out) + " && chmod 640 " + ShellQuote(out));
    const auto refused = hostrun::Convert("--quiet -movflags +faststart", Source(), out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "mediahost: " + out + ": exists already (use -y to replace it)\n");
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    ASSERT_EQ(hostrun::Convert("--quiet -y -movflags +faststart", Source(), out).status, 0);
    EXPECT_EQ(TopAtoms(out).at(1), "moov");
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(scratch::ListDir(dir.path()), std::vector<std::string>{"out.mov"});
}

}  // namespace
