// mediahost convert reading through the format "qt": pictures and sound
// against ffmpeg's own decode, and bad input reported in one line.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <sstream>
#include <fstream>
#include <unistd.h>

namespace {

using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

struct Result {
    int status;
    std::string stderrText;
};

Result Convert(const std::string &options, const std::string &in, const std::string &out) {
    const std::string errFile = out + ".stderr";
    const int status = testsupport::Run(testsupport::BinPath("mediahost") + " convert -y " +
                                        options + " " + ShellQuote(in) + " " + ShellQuote(out) +
                                        " 2>" + ShellQuote(errFile) + " >/dev/null");
    std::string text;
    for (uint8_t c : testsupport::ReadFile(errFile)) text += char(c);
    unlink(errFile.c_str());
    return {status, text};
}

using ffref::FrameChecksums;

struct PictureCase {
    std::string name, fixture, ffmpegArgs;

    friend void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }
};

class ConvertPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ConvertPictures, Y4mPicturesAreFfmpegsOwn) {
    const PictureCase &c = GetParam();
    const std::string in = MakeFixture(c.fixture, c.ffmpegArgs);
    const std::string out = FixturePath(c.name + "_converted.y4m");
    const Result result = Convert("--no-audio --quiet", in, out);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto expected = FrameChecksums(in, "-pix_fmt yuv420p");
    const auto got = FrameChecksums(out, "-pix_fmt yuv420p");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
    unlink(out.c_str());
}

// The whole file, header included: its chroma siting is asked of the system
// FFmpeg beside the module's reading, and must still be what ffmpeg writes.
TEST_P(ConvertPictures, Y4mFileIsFfmpegsByteForByte) {
    const PictureCase &c = GetParam();
    const std::string in = MakeFixture(c.fixture, c.ffmpegArgs);
    const std::string out = FixturePath(c.name + "_whole_converted.y4m");
    const Result result = Convert("--no-audio --quiet", in, out);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::vector<uint8_t> expected = ffref::FfmpegOutput(in, "-an -f yuv4mpegpipe");
    const std::vector<uint8_t> got = testsupport::ReadFile(out);
    ASSERT_FALSE(expected.empty());
    const auto headerOf = [](const std::vector<uint8_t> &y4m) {
        return std::string(y4m.begin(), std::find(y4m.begin(), y4m.end(), uint8_t('\n')));
    };
    EXPECT_EQ(headerOf(got), headerOf(expected));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    unlink(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, ConvertPictures,
    ::testing::Values(
        PictureCase{"h264_ntsc", "read_h264_ntsc.mov",
                    "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -frames:v 20 -c:v libx264 "
                    "-preset ultrafast -pix_fmt yuv420p -bf 2"},
        PictureCase{"mpeg4", "read_mpeg4.mp4",
                    "-f lavfi -i testsrc=size=96x64:rate=25 -t 0.6 -c:v mpeg4 -q:v 3"}),
    [](const auto &info) { return info.param.name; });

// The widest and tallest pictures the module draws, and the first beyond
// them: 8191 pixels wide (the drawing world's row bytes hold 14 bits) and
// 32767 high (a movie box has 16-bit edges). Those beyond are left out with
// one line that says why, never read squeezed or cut into the box; with
// nothing else to convert, the conversion fails.
struct SizeLimitCase {
    std::string name, size;
    bool reads;
    friend void PrintTo(const SizeLimitCase &c, std::ostream *os) { *os << c.name; }
};

class PictureSizeLimits : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(PictureSizeLimits, ReadAsFfmpegReadsThemOrRefusedInOneLine) {
    const SizeLimitCase &c = GetParam();
    const std::string in = MakeFixture("size_limit_" + c.name + ".mkv",
                                       "-f lavfi -i testsrc=size=" + c.size +
                                           ":rate=5 -frames:v 2 -c:v ffv1 -pix_fmt yuv420p");
    const std::string out = FixturePath("size_limit_" + c.name + "_out.y4m");
    unlink(out.c_str());
    const Result result = Convert("--no-audio --quiet", in, out);
    if (c.reads) {
        ASSERT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(FrameChecksums(out, "-pix_fmt yuv420p"), FrameChecksums(in, "-pix_fmt yuv420p"));
    } else {
        // The reader's line on the track left out, then the one failure.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 2)
            << result.stderrText;
        EXPECT_EQ(result.stderrText.rfind("Track 1 (video, format 'FFV1') cannot be drawn (QuickTime "
                                          "draws pictures up to 8191",
                                          0),
                  0u)
            << result.stderrText;
        EXPECT_NE(result.stderrText.find("\nmediahost: "), std::string::npos) << result.stderrText;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "a refused conversion left its output";
    }
    unlink(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, PictureSizeLimits,
    ::testing::Values(SizeLimitCase{"widest", "8190x2", true},
                      SizeLimitCase{"too_wide", "8192x2", false},
                      SizeLimitCase{"tallest", "2x32766", true},
                      SizeLimitCase{"too_tall", "2x32768", false}),
    [](const auto &info) { return info.param.name; });

// Pictures of other layouts than planar 4:2:0: colour tables (8-bit RLE
// and raw pictures, grey ones included; the demuxer gives the table once,
// with the first packet), grey pictures (full range unless flagged), deep
// and 4:2:2 pictures. The y4m header is ffmpeg's for -pix_fmt yuv420p: its
// scaler names the range it converts to. Where ffmpeg's conversion to 4:2:0
// keeps the pictures as they are (grey), they are ffmpeg's byte for byte;
// colour goes through the module's 4:2:2 pictures, so its chroma is not
// ffmpeg's, but its luma is.
enum class Same { Whole, Luma, Header };

struct LayoutCase {
    std::string name, fixture, ffmpegArgs;
    Same same;
    friend void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }
};

class ConvertLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ConvertLayouts, Y4mIsFfmpegsAsFarAsTheLayoutAllows) {
    const LayoutCase &c = GetParam();
    const std::string in =
        MakeFixture(c.fixture, "-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 " + c.ffmpegArgs);
    const std::string out = FixturePath(c.name + "_layout_out.y4m");
    const Result result = Convert("--no-audio --quiet", in, out);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::vector<uint8_t> expected = ffref::FfmpegOutput(in, "-pix_fmt yuv420p -f yuv4mpegpipe");
    const std::vector<uint8_t> got = testsupport::ReadFile(out);
    ASSERT_FALSE(expected.empty());
    const auto headerOf = [](const std::vector<uint8_t> &y4m) {
        return std::string(y4m.begin(), std::find(y4m.begin(), y4m.end(), uint8_t('\n')));
    };
    EXPECT_EQ(headerOf(got), headerOf(expected));
    ASSERT_EQ(got.size(), expected.size());
    if (c.same == Same::Whole) {
        EXPECT_TRUE(got == expected) << "the pictures differ";
    } else if (c.same == Same::Luma) {
        const std::string reference = FixturePath(c.name + "_layout_ffmpeg.y4m");
        std::ofstream(reference, std::ios::binary)
            .write(reinterpret_cast<const char *>(expected.data()), std::streamsize(expected.size()));
        const auto luma = [](const std::string &path) {
            return ffref::FfmpegOutput(path, "-vf extractplanes=y -f rawvideo");
        };
        const auto expectedLuma = luma(reference);
        ASSERT_FALSE(expectedLuma.empty());
        EXPECT_TRUE(luma(out) == expectedLuma) << "the pictures' luma differs";
        unlink(reference.c_str());
    }
    unlink(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, ConvertLayouts,
    ::testing::Values(
        LayoutCase{"rle_grey", "lay_rle_grey.mov", "-c:v qtrle -pix_fmt gray", Same::Whole},
        LayoutCase{"raw_grey_table", "lay_raw_grey.mov", "-c:v rawvideo -pix_fmt gray", Same::Whole},
        LayoutCase{"raw_colour_table", "lay_raw_pal8.mov", "-c:v rawvideo -pix_fmt pal8", Same::Luma},
        LayoutCase{"raw_colour_table_avi", "lay_raw_pal8.avi", "-c:v rawvideo -pix_fmt pal8",
                   Same::Luma},
        LayoutCase{"y800_avi", "lay_y800.avi", "-c:v rawvideo -pix_fmt gray", Same::Whole},
        LayoutCase{"rle_rgb", "lay_rle_rgb.mov", "-c:v qtrle", Same::Luma},
        LayoutCase{"h264_10bit", "lay_h264_10bit.mp4", "-c:v libx264 -pix_fmt yuv420p10le",
                   Same::Header},
        LayoutCase{"h264_422", "lay_h264_422.mp4", "-c:v libx264 -pix_fmt yuv422p", Same::Luma}),
    [](const auto &info) { return info.param.name; });

// A track's display matrix turns or mirrors its pictures, and ffmpeg
// applies each of the eight such matrices of 0s and 1s (phones record
// sideways; editors and front cameras mirror).
struct MatrixCase {
    std::string name;
    int32_t a, b, c, d;  // the matrix's 2x2 part, 16.16
    friend void PrintTo(const MatrixCase &m, std::ostream *os) { *os << m.name; }
};

class DisplayMatrix : public ::testing::TestWithParam<MatrixCase> {};

// `source` with its first track header's matrix replaced.
std::string WithMatrix(const std::string &source, const MatrixCase &m) {
    std::vector<uint8_t> bytes = testsupport::ReadFile(source);
    const std::string tkhd = "tkhd";
    const auto at = std::search(bytes.begin(), bytes.end(), tkhd.begin(), tkhd.end());
    EXPECT_NE(at, bytes.end());
    if (at == bytes.end()) return source;
    // After the version and flags, the times, ids and durations (20 bytes in
    // version 0, 32 in 1), 8 reserved bytes, layer, group, volume, reserved.
    const size_t type = size_t(at - bytes.begin());
    const size_t matrix = type + 4 + 4 + (bytes[type + 4] == 1 ? 32 : 20) + 16;
    const int32_t values[9] = {m.a, m.b, 0, m.c, m.d, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k) bytes[matrix + 4 * i + k] = uint8_t(uint32_t(values[i]) >> (24 - 8 * k));
    const std::string path = FixturePath("matrix_" + m.name + ".mp4");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_P(DisplayMatrix, PicturesAreTurnedAsFfmpegTurnsThem) {
    const std::string source = MakeFixture(
        "matrix_source.mp4", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.4 -c:v libx264 -pix_fmt yuv420p");
    const std::string in = WithMatrix(source, GetParam());
    const auto expected = FrameChecksums(in, "-pix_fmt yuv420p");
    ASSERT_EQ(expected.size(), 10u);
    // Not the pictures as stored, unless the matrix is the identity.
    EXPECT_EQ(expected == FrameChecksums(source, "-pix_fmt yuv420p"), GetParam().name == "identity");
    // Through the module, and through the host's own reader.
    const std::string out = FixturePath("matrix_" + GetParam().name + "_out.y4m");
    for (const std::string reader : {"", " --input-format host"}) {
        const Result result = Convert("--no-audio --quiet" + reader, in, out);
        ASSERT_EQ(result.status, 0) << reader << result.stderrText;
        EXPECT_EQ(FrameChecksums(out, "-pix_fmt yuv420p"), expected) << reader;
    }
    unlink(out.c_str());
    unlink(in.c_str());
}

constexpr int32_t kOne = 0x10000;

INSTANTIATE_TEST_SUITE_P(
    Movies, DisplayMatrix,
    ::testing::Values(MatrixCase{"identity", kOne, 0, 0, kOne},
                      MatrixCase{"right_turn", 0, kOne, -kOne, 0},
                      MatrixCase{"half_turn", -kOne, 0, 0, -kOne},
                      MatrixCase{"left_turn", 0, -kOne, kOne, 0},
                      MatrixCase{"mirrored_left_right", -kOne, 0, 0, kOne},
                      MatrixCase{"mirrored_up_down", kOne, 0, 0, -kOne},
                      MatrixCase{"transposed", 0, kOne, kOne, 0},
                      MatrixCase{"anti_transposed", 0, -kOne, -kOne, 0}),
    [](const auto &info) { return info.param.name; });

struct SoundCase {
    std::string name, fixture, ffmpegArgs;
    bool exact;

    friend void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }
};

class ConvertSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(ConvertSound, WavSamplesAreFfmpegsOwn) {
    const SoundCase &c = GetParam();
    const std::string in = MakeFixture(c.fixture, c.ffmpegArgs);
    const std::string out = FixturePath(c.name + "_converted.wav");
    const Result result = Convert("--no-video --quiet", in, out);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto expected = ffref::FfmpegOutput(in, "-f s16le");
    const auto got = ffref::FfmpegOutput(out, "-f s16le");
    ASSERT_EQ(got.size(), expected.size());
    if (c.exact) {
        EXPECT_TRUE(got == expected);
    } else {
        EXPECT_LE(compare::MaxSampleDifference(got, expected), 1);
    }
    unlink(out.c_str());
}

const std::string kSine = "-f lavfi -i sine=f=330:r=";

INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertSound,
    ::testing::Values(
        SoundCase{"pcm", "read_pcm.mov", kSine + "44100 -ac 2 -t 0.5 -c:a pcm_s16be", true},
        SoundCase{"ulaw", "read_ulaw.mov", kSine + "8000 -t 0.5 -c:a pcm_mulaw", true},
        SoundCase{"alaw", "read_alaw.mov", kSine + "8000 -t 0.5 -c:a pcm_alaw", true},
        SoundCase{"ima4", "read_ima4.mov", kSine + "22050 -ac 2 -t 0.5 -c:a adpcm_ima_qt", true},
        SoundCase{"aac", "read_aac.m4a", kSine + "44100 -t 0.5 -c:a aac", false},
        SoundCase{"mp3", "read_mp3.mov", kSine + "44100 -t 0.5 -c:a libmp3lame", false}),
    [](const auto &info) { return info.param.name; });

std::string Truncated() {
    const std::string path = FixturePath("read_truncated.mov");
    const std::vector<uint8_t> whole = testsupport::ReadFile(MakeFixture(
        "read_whole.mov", "-f lavfi -i testsrc=size=32x32:rate=10 -t 1 -c:v mpeg4"));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(whole.data()), std::streamsize(whole.size() / 2));
    return path;
}

// Cut in half with its movie header first: the header promises samples the
// file no longer holds.
std::string TruncatedAfterHeader() {
    const std::string path = FixturePath("read_truncated_faststart.mov");
    const std::vector<uint8_t> whole = testsupport::ReadFile(
        MakeFixture("read_whole_faststart.mov",
                    "-f lavfi -i testsrc=size=32x32:rate=10 -f lavfi -i sine=r=8000 -t 1 "
                    "-c:v mpeg4 -c:a pcm_s16le -movflags +faststart"));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(whole.data()), std::streamsize(whole.size() / 2));
    return path;
}

std::string TextFile() {
    const std::string path = FixturePath("read_text.mov");
    std::ofstream(path) << "no movie here\n";
    return path;
}

struct BadInputCase {
    std::string name;
    std::string (*make)();
    const char *options = "";  // beside --quiet

    friend void PrintTo(const BadInputCase &c, std::ostream *os) { *os << c.name; }
};

class ConvertBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(ConvertBadInput, OneLineOnStandardErrorAndExitOne) {
    const std::string in = GetParam().make();
    const std::string out = FixturePath("read_bad_out_" + GetParam().name + ".y4m");
    const Result result = Convert(std::string("--quiet ") + GetParam().options, in, out);
    EXPECT_EQ(result.status, 1);
    ASSERT_FALSE(result.stderrText.empty());
    EXPECT_EQ(result.stderrText.find('\n'), result.stderrText.size() - 1) << result.stderrText;
    unlink(out.c_str());
}

std::string Missing() { return FixturePath("read_missing.mov"); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertBadInput,
    ::testing::Values(BadInputCase{"missing", Missing}, BadInputCase{"text", TextFile},
                      BadInputCase{"truncated", Truncated},
                      // What is there converts, unless -xerror makes the cut a failure.
                      BadInputCase{"truncated_after_header", TruncatedAfterHeader, "-xerror"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
