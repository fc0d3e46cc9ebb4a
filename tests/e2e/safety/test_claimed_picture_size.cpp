// Movies whose index claims a picture size their samples do not hold,
// through `mediahost probe` and `mediahost convert`: each row says how
// each run ends.
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/child_process.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

const char kPictures[] = "-f lavfi -i testsrc=size=32x24:rate=10 ";
const char kSound[] = "-f lavfi -i sine=frequency=440:sample_rate=8000 ";

// Sets the picture size that a movie's index claims (the first sample
// description of `format` and the track header), as a broken or hostile
// file may claim any size whatever its samples hold.
bool ClaimPictureSize(std::vector<uint8_t> &file, const char *format, uint16_t width,
                      uint16_t height) {
    const auto find = [&](const char *tag, size_t from) {
        for (size_t at = from; at + 4 <= file.size(); ++at)
            if (memcmp(&file[at], tag, 4) == 0) return at;
        return file.size();
    };
    // Sample entry: size, format, 6 reserved, data reference, version,
    // revision, vendor, temporal and spatial quality, then width and height.
    const size_t entry = find(format, find("stsd", 0));
    const size_t sizeAt = entry + 4 + 6 + 2 + 2 + 2 + 4 + 4 + 4;
    const size_t header = find("tkhd", 0);
    if (sizeAt + 4 > file.size() || header < 4 || header >= file.size()) return false;
    const size_t headerEnd = header - 4 + (size_t(file[header - 4]) << 24 |
                                           size_t(file[header - 3]) << 16 |
                                           size_t(file[header - 2]) << 8 | file[header - 1]);
    if (headerEnd > file.size()) return false;
    const uint8_t claimed[4] = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8),
                                uint8_t(height)};
    memcpy(&file[sizeAt], claimed, 4);
    // The track header's width and height are 16.16 fixed-point numbers.
    const uint8_t fixed[8] = {claimed[0], claimed[1], 0, 0, claimed[2], claimed[3], 0, 0};
    memcpy(&file[headerEnd - 8], fixed, 8);
    return true;
}

// Uncompressed pictures take their size from the index alone: a claimed size
// that the samples do not hold must not make the reader read or write past
// them, nor allocate without bound.
TEST(ClaimedPictureSize, SizesTheSamplesDoNotHoldEndAsEachRowSays) {
    const std::vector<uint8_t> original = testsupport::ReadFile(
        MakeFixture("z_raw_ulaw.mov", std::string(kPictures) + kSound +
                                          "-t 0.3 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_mulaw"));
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    using hostile::Ending;
    const std::string sound = "audio 1 x 8000 Hz, 2400 samples";
    const char tooLarge[] = "QuickTime draws pictures up to 8191x32767";
    const struct {
        uint16_t width, height;
        Ending probe, convert;
    } claims[] = {
        // No picture of no size can be drawn: the track is left out, with a line.
        {0, 0, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
        {0, 24, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
        // Samples larger than the claim: each picture is read from its start.
        {1, 1, {0, "1x1 [SAR 1:1"}, {0, "video 1x1, 3 pictures over 180 of 1/600; " + sound}},
        {33, 17, {0, "33x17 [SAR 1:1"},
         {0, "video 33x17, 3 pictures over 180 of 1/600; " + sound}},
        // Samples smaller than the claim decode to nothing; the sound is kept,
        // and the pictures lost are said.
        {64, 48, {0, "64x48 [SAR 1:1"}, {0, sound, "Track 1 (video): 3 pictures could not be decoded"}},
        {16000, 16000, {0, "not read: QuickTime draws pictures up to 8191 wide"},
         {0, sound, "QuickTime draws pictures up to 8191 wide"}},
        {65535, 65535, {0, "not read: "}, {0, sound, "cannot be decoded: it is left out"}},
        {65535, 1, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
    };
    for (const auto &c : claims) {
        std::vector<uint8_t> file = original;
        ASSERT_TRUE(ClaimPictureSize(file, "raw ", c.width, c.height));
        SCOPED_TRACE("claims " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = scratch + "/input.mov";
        movies::WriteBytes(path, file);
        hostile::ExpectEndings(path, scratch, {}, c.probe, c.convert);
    }
}

// Pictures whose samples hold less than the claimed size are lost as
// ffmpeg loses them, and never without a word: through either reader, into
// either output, the line names the track and how many; -xerror fails on
// them. The movie as made, of its true size, says nothing of the kind.
TEST(ClaimedPictureSize, PicturesLostToShortSamplesAreSaid) {
    const std::string rgb = MakeFixture(
        "z_raw_ulaw.mov",
        std::string(kPictures) + kSound + "-t 0.3 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_mulaw");
    const std::string uyvy = MakeFixture(
        "z_2vuy_ulaw.mov", std::string(kPictures) + kSound +
                               "-t 0.3 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -c:a pcm_mulaw");
    const std::string scratch = scratch::FolderOfThisTest("lost_");
    const std::string sound = "audio 1 x 8000 Hz, 2400 samples";
    const std::string lost = "Track 1 (video): 3 pictures could not be decoded";
    const std::vector<std::string> host = {"--input-format", "host"};
    const std::vector<std::string> hostXerror = {"--input-format", "host", "-xerror"};
    const struct {
        const std::string &movie;
        const char *format;
        uint16_t width, height;
        std::vector<std::string> options;
        const char *output;
        int status;
        std::string summary;  // of the output written; "no file" when none is left
        std::string says;     // on standard error; "" where nothing may be said of lost pictures
    } cases[] = {
        {rgb, "raw ", 32, 24, {}, "out.mov", 0, "video 32x24, 3 pictures over 180 of 1/600; " + sound, ""},
        {rgb, "raw ", 32, 24, host, "out.mov", 0, "video 32x24, 3 pictures over 180 of 1/600; " + sound, ""},
        {rgb, "raw ", 64, 48, {}, "out.mov", 0, sound, lost},
        {rgb, "raw ", 64, 48, host, "out.mov", 0, sound, lost},
        {uyvy, "2vuy", 64, 48, {}, "out.mov", 0, sound, lost},
        {uyvy, "2vuy", 64, 48, host, "out.mov", 0, sound, lost},
        // With -xerror a picture lost fails the conversion, and nothing is left.
        {rgb, "raw ", 64, 48, {"-xerror"}, "out.mov", 1, "no file", lost},
        {rgb, "raw ", 64, 48, hostXerror, "out.mov", 1, "no file", lost},
        // Pictures alone: nothing is left to convert, and the line says why.
        {rgb, "raw ", 64, 48, {}, "out.y4m", 1, "no file", "no pictures or sound could be read (" + lost + ")"},
        {rgb, "raw ", 64, 48, host, "out.y4m", 1, "no file", "no pictures or sound could be read (" + lost + ")"},
    };
    for (const auto &c : cases) {
        std::string label = std::string(c.format) + " " + std::to_string(c.width) + "x" +
                            std::to_string(c.height) + " into " + c.output;
        for (const auto &o : c.options) label += " " + o;
        SCOPED_TRACE(label);
        std::vector<uint8_t> file = testsupport::ReadFile(c.movie);
        ASSERT_TRUE(ClaimPictureSize(file, c.format, c.width, c.height));
        const std::string input = scratch + "/input.mov";
        const std::string output = scratch + "/" + c.output;
        movies::WriteBytes(input, file);
        unlink(output.c_str());
        std::vector<std::string> args = {testsupport::BinPath("mediahost"), "convert", "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {input, output});
        const child::Outcome o = child::Run(args, hostile::kTimeLimitSeconds);
        EXPECT_TRUE(o.exited && !child::SanitizerReported(o)) << child::Describe(o) << o.err;
        EXPECT_EQ(o.exitCode, c.status) << o.err;
        EXPECT_EQ(ffref::StreamSummary(output), c.summary);
        if (c.says.empty())
            EXPECT_EQ(o.err.find("could not be decoded"), std::string::npos) << o.err;
        else
            EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        unlink(output.c_str());
    }
}

}  // namespace
