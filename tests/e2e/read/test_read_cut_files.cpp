// Movies cut short (a download that stopped: the sample tables promise more
// than the file holds), read through either reader. convert writes every
// picture and sound that is there, as ffmpeg does, and one line says how
// much of the whole that was, with exit 0; with -xerror it fails and leaves
// nothing. probe describes the file, lists every picture and sound block
// before the cut, and says on standard error that it is cut short. A file cut
// while it is being read is told as cut the same way, not ended as if whole.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/child_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace {

using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

constexpr const char *kReaders[] = {"", "--input-format host "};

std::string ReaderName(const char *reader) { return *reader ? reader : "--input-format qt"; }

// A copy of the first `bytes` of `path` (all but what a share cuts off when
// `bytes` is 0), named for the test that asks, since tests run in parallel.
std::string FirstPart(const std::string &path, const std::string &name, size_t bytes, double share = 0) {
    const std::vector<uint8_t> whole = testsupport::ReadFile(path);
    const size_t keep = bytes > 0 ? bytes : size_t(double(whole.size()) * share);
    EXPECT_LT(keep, whole.size());
    const std::string cut = FixturePath(name);
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char *>(whole.data()), std::streamsize(keep));
    return cut;
}

// Seconds as the lines give them, to a tenth.
std::string Tenths(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The pictures of `path`'s first video stream that ffmpeg cannot decode: the
// decoding errors it reports.
int FfmpegDecodingErrors(const std::string &path) {
    const child::Outcome o =
        child::Run({"/bin/sh", "-c", "exec ffmpeg -nostdin -v error -i \"$0\" -map 0:v:0 -f null -", path}, 60);
    int errors = 0;
    for (size_t at = o.err.find("Error while decoding stream"); at != std::string::npos;
         at = o.err.find("Error while decoding stream", at + 1))
        ++errors;
    return errors;
}

double FfprobeDuration(const std::string &path) { return std::stod(ffref::Ffprobe(path, "format=duration")); }

struct CutCase {
    const char *name;
    const char *fixture;
    const char *args;  // ffmpeg's arguments for the whole file, header first
    size_t bytes;      // how much of it the download kept; 0: half
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

std::string CutFile(const CutCase &c, const std::string &use) {
    const std::string fixture = c.fixture;
    return FirstPart(MakeFixture(fixture, c.args),
                     std::string("cut_") + c.name + "_" + use + fixture.substr(fixture.rfind('.')), c.bytes, 0.5);
}

class CutDownload : public testing::TestWithParam<CutCase> {};

// The pictures and the sound are ffmpeg's for the same file; the one line
// says how much was converted of the whole.
TEST_P(CutDownload, ConvertWritesWhatIsThereAndSaysHowMuch) {
    const std::string in = CutFile(GetParam(), "convert");
    scratch::Folder dir("cut_convert");
    const std::vector<std::string> pictures = ffref::FrameChecksums(in, "-map 0:v:0 -pix_fmt yuv420p");
    const std::string sound = ffref::FfmpegBytes(in, "-map 0:a:0 -f s16le");
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(sound.empty());
    const std::string whole = Tenths(FfprobeDuration(in));
    // The host's reader decodes a sample the cut leaves partly there, as
    // ffmpeg does, and loses its picture as ffmpeg's decoder does, saying so;
    // through "qt" such a sample lies past the cut.
    const int lost = FfmpegDecodingErrors(in);
    for (const char *reader : kReaders) {
        SCOPED_TRACE(ReaderName(reader));
        struct Output {
            const char *name;
            double seconds;  // what ffmpeg made of the cut file
        };
        const double soundSeconds = double(sound.size()) / 2 / 44100;
        for (const Output &o : {Output{"o.y4m", double(pictures.size()) / 25}, Output{"o.wav", soundSeconds}}) {
            SCOPED_TRACE(o.name);
            const std::string out = dir.File(o.name);
            const auto r = hostrun::Mediahost(std::string("convert --quiet -y ") + reader + ShellQuote(in) + " " +
                                              ShellQuote(out));
            ASSERT_EQ(r.status, 0) << r.err;
            const bool saysLost = lost > 0 && *reader && std::string(o.name) == "o.y4m";
            const std::string lostLine =
                saysLost ? "mediahost: " + in + ": Track 1 (video): " + std::to_string(lost) +
                               (lost == 1 ? " picture" : " pictures") + " could not be decoded\n"
                         : "";
            EXPECT_EQ(r.err, lostLine + "mediahost: " + in + ": the file is cut short: converted " +
                                 Tenths(o.seconds) + " s of " + whole + " s\n");
            if (std::string(o.name) == "o.y4m") EXPECT_EQ(ffref::FrameChecksums(out), pictures);
            else EXPECT_TRUE(ffref::FfmpegBytes(out, "-f s16le") == sound) << "the sound is not ffmpeg's";
        }
    }
}

// A QuickTime movie of what is there, as ffmpeg would write one.
TEST_P(CutDownload, ConvertToAMovieTakesWhatIsThere) {
    const std::string in = CutFile(GetParam(), "movie");
    scratch::Folder dir("cut_movie");
    const std::string out = dir.File("o.mov");
    const auto r = hostrun::Mediahost("convert --quiet -y " + ShellQuote(in) + " " + ShellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the file is cut short: converted "), std::string::npos) << r.err;
    EXPECT_EQ(ffref::FrameChecksums(out, "-map 0:v:0").size(),
              ffref::FrameChecksums(in, "-map 0:v:0").size());
}

// -xerror, as with ffmpeg: the cut is a failure, and nothing is left.
TEST_P(CutDownload, XerrorFailsAndLeavesNothing) {
    const std::string in = CutFile(GetParam(), "xerror");
    for (const char *reader : kReaders) {
        SCOPED_TRACE(ReaderName(reader));
        for (const char *name : {"o.y4m", "o.wav", "o.mov"}) {
            SCOPED_TRACE(name);
            scratch::Folder dir("cut_xerror");
            const auto r = hostrun::Mediahost(std::string("convert --quiet -xerror ") + reader + ShellQuote(in) +
                                              " " + ShellQuote(dir.File(name)));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "mediahost: " + in + ": the file is cut short (a sample it lists lies past its end)\n");
            EXPECT_TRUE(scratch::ListDir(dir.path()).empty()) << "a partial output was left";
        }
    }
}

// probe: the whole report, every picture and sound block before the cut,
// and the line on standard error; exit 0.
TEST_P(CutDownload, ProbeListsEverythingBeforeTheCut) {
    const std::string in = CutFile(GetParam(), "probe");
    const std::vector<int64_t> times = ffref::VideoFrameTimes(in);
    const size_t soundBytes = ffref::FfmpegBytes(in, "-map 0:a:0 -f s16le").size();
    ASSERT_FALSE(times.empty());
    for (const char *reader : kReaders) {
        SCOPED_TRACE(ReaderName(reader));
        const auto r = hostrun::Mediahost(std::string("probe --json --packets ") + reader + ShellQuote(in));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.rfind("mediahost: " + in + ": the file is cut short: ", 0), 0u) << r.err;
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        ASSERT_EQ(doc["streams"].size(), 2u);
        std::vector<int64_t> pictures;
        size_t sound = 0;
        for (const auto &p : doc["packets"]) {
            if (p["codec_type"] == "video") pictures.push_back(p["pts"].get<int64_t>());
            else sound += std::stoul(p["size"].get<std::string>());
        }
        ASSERT_EQ(pictures.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(pictures[i], times[i], 1) << "picture " << i;
        EXPECT_EQ(sound, soundBytes);
        // Plain probe says it too.
        const auto plain = hostrun::Mediahost(std::string("probe ") + reader + ShellQuote(in));
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(plain.err, r.err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, CutDownload,
    testing::Values(
        // The report's recipe: ffmpeg recovers 6144 samples and 4 pictures.
        CutCase{"AacMpeg4At20000Bytes", "cut_whole_aac_mpeg4.mp4",
                "-f lavfi -i sine=d=0.3 -f lavfi -i testsrc2=size=160x120:d=0.3 -c:a aac -c:v mpeg4 "
                "-movflags +faststart",
                20000},
        // H.264 with pictures out of display order, cut at half.
        CutCase{"H264AacAtHalf", "cut_whole_h264_aac.mp4",
                "-f lavfi -i testsrc2=size=160x120:rate=25:d=2 -f lavfi -i sine=d=2 -c:v libx264 "
                "-pix_fmt yuv420p -c:a aac -movflags +faststart",
                0},
        CutCase{"Mpeg4PcmAtHalf", "cut_whole_mpeg4_pcm.mov",
                "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i sine=r=44100:d=2 "
                "-c:v mpeg4 -c:a pcm_s16le -movflags +faststart",
                0}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// The header's facts, as ffprobe gives them for the same cut file.
TEST(CutDownloadDescribed, AsFfprobeDescribesIt) {
    const std::string in = FirstPart(
        MakeFixture("cut_whole_faststart.mov",
                    "-f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -f lavfi -i sine=r=8000:d=4 "
                    "-c:v mpeg4 -c:a pcm_s16le -metadata title=Halfway -movflags +faststart"),
        "cut_download_probed.mov", 0, 0.5);
    const auto r = hostrun::Mediahost("probe --json " + ShellQuote(in));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the file is cut short: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"title\": \"Halfway\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"codec_type\": \"video\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"codec_type\": \"audio\""), std::string::npos) << r.out;
    // The duration the header gives, as ffprobe reports it.
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_NEAR(std::stod(doc["format"]["duration"].get<std::string>()), FfprobeDuration(in), 0.04);
}

// Cut inside the first picture (the report's 6000 bytes): probe describes
// the file and says it is cut; there are no pictures the QuickTime services
// can read, so converting them fails with that line and leaves nothing.
TEST(CutDownloadBeforeAnyPicture, IsCutShortAndConvertsNothing) {
    const std::string in = FirstPart(
        MakeFixture("cut_whole_aac_mpeg4.mp4",
                    "-f lavfi -i sine=d=0.3 -f lavfi -i testsrc2=size=160x120:d=0.3 -c:a aac -c:v mpeg4 "
                    "-movflags +faststart"),
        "cut_at_6000.mp4", 6000);
    const auto p = hostrun::Mediahost("probe " + ShellQuote(in));
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("stream 0 (id 1): video, mpeg4"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("stream 1 (id 2): audio, aac"), std::string::npos) << p.out;
    EXPECT_EQ(p.err, "mediahost: " + in + ": the file is cut short: 0.0 s of 0.3 s is there\n");
    scratch::Folder dir("cut_6000");
    const auto v = hostrun::Mediahost("convert --quiet " + ShellQuote(in) + " " + ShellQuote(dir.File("o.y4m")));
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, "mediahost: " + in + ": the file is cut short, and nothing before the cut can be read\n");
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

// A chunk offset of 0xFFFFFFFF puts pictures past the file's end. The
// pictures keep the size their description gives (libavformat leaves an
// MPEG-4 picture's size to its decoder, which never sees the first one): a
// first chunk outside the file costs its picture, as in ffmpeg's output;
// every chunk outside leaves nothing before the "cut" to read, and the line
// says so, not that the pictures are too large to draw.
TEST(ChunkOutsideTheFile, IsReadAsACutNotAsAPictureSize) {
    const std::vector<uint8_t> whole = testsupport::ReadFile(
        MakeFixture("cut_offsets_mpeg4.mov", "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=r=8000 "
                                             "-t 0.5 -c:v mpeg4 -c:a pcm_s16be"));
    const std::string text(whole.begin(), whole.end());
    // The first track's chunk offsets: the list's version, its count, the offsets.
    const size_t stco = text.find("stco");
    ASSERT_NE(stco, std::string::npos);
    const size_t count = size_t(whole[stco + 8]) << 24 | size_t(whole[stco + 9]) << 16 |
                         size_t(whole[stco + 10]) << 8 | whole[stco + 11];
    ASSERT_GE(count, 2u);
    const struct {
        const char *name;
        size_t chunks;  // how many, from the first, point outside
        int status;
        const char *said;  // convert's standard error, after "mediahost: IN: "
    } cases[] = {
        {"first_chunk", 1, 0, ""},
        {"every_chunk", count, 1, "the file is cut short, and nothing before the cut can be read\n"},
    };
    scratch::Folder dir("chunk_offsets");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        for (size_t k = 0; k < c.chunks; ++k)
            for (size_t b = 0; b < 4; ++b) bytes[stco + 12 + 4 * k + b] = 0xFF;
        const std::string in = dir.File(std::string(c.name) + ".mov");
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        const auto p = hostrun::Mediahost("probe " + ShellQuote(in));
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_NE(p.out.find("video, mpeg4 'mp4v' (Lavc"), std::string::npos) << p.out;
        EXPECT_NE(p.out.find(", 32x24"), std::string::npos) << p.out;
        EXPECT_EQ(p.out.find("not read"), std::string::npos) << p.out;
        const std::string out = dir.File(std::string(c.name) + ".y4m");
        const auto v = hostrun::Mediahost("convert --quiet " + ShellQuote(in) + " " + ShellQuote(out));
        EXPECT_EQ(v.status, c.status) << v.err;
        EXPECT_EQ(v.err.find("draws pictures"), std::string::npos) << v.err;
        if (c.status == 0) {
            EXPECT_EQ(v.err, "");
            const auto y4m = testsupport::ReadFile(out);
            const std::string pictures(y4m.begin(), y4m.end());
            size_t frames = 0;
            for (size_t at = 0; (at = pictures.find("FRAME", at)) != std::string::npos; ++at) ++frames;
            EXPECT_EQ(frames, 5u);
        } else {
            EXPECT_EQ(v.err, "mediahost: " + in + ": " + c.said);
        }
    }
}

struct CutWhileReadingCase {
    const char *name;
    const char *fixture;
    const char *args;
};

void PrintTo(const CutWhileReadingCase &c, std::ostream *os) { *os << c.name; }

class CutWhileReading : public ::testing::TestWithParam<CutWhileReadingCase> {};

// The conversion writes to a pipe whose reader, after the first pictures,
// cuts the input file to half its length and then reads on: mediahost is
// then still reading the first half and meets the cut later. It is told as
// a cut, not ended as if the file were whole; -xerror makes it a failure.
TEST_P(CutWhileReading, IsToldAsCutShort) {
    const CutWhileReadingCase &c = GetParam();
    const std::string whole = MakeFixture(c.fixture, c.args);
    const std::vector<uint8_t> bytes = testsupport::ReadFile(whole);
    for (const char *options : {"", "-xerror "}) {
        SCOPED_TRACE(*options ? options : "without -xerror");
        const std::string in = FixturePath(std::string("cut_while_reading_") + (*options ? "x_" : "") + c.fixture);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        const std::string err = in + ".stderr";
        const std::string script =
            ShellQuote(testsupport::BinPath("mediahost")) + " convert --quiet " + options + ShellQuote(in) +
            " -f y4m - 2>" + ShellQuote(err) + " | { head -c 150000 >/dev/null; truncate -s " +
            std::to_string(bytes.size() / 2) + " " + ShellQuote(in) + "; cat >/dev/null; }; exit ${PIPESTATUS[0]}";
        const int status = testsupport::Run("bash -c " + ShellQuote(script));
        const std::vector<uint8_t> text = testsupport::ReadFile(err);
        const std::string said(text.begin(), text.end());
        unlink(err.c_str());
        EXPECT_EQ(hostrun::CountLines(said), 1) << said;
        if (*options) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(said, "mediahost: " + in + ": the file is cut short (a sample it lists lies past its end)\n");
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(said.rfind("mediahost: " + in + ": the file is cut short: converted ", 0), 0u) << said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, CutWhileReading,
    testing::Values(
        CutWhileReadingCase{"quicktime", "cut_live.mov",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=12 -f lavfi -i sine=r=8000:d=12 "
                            "-c:v mpeg4 -c:a pcm_s16le"},
        CutWhileReadingCase{"matroska", "cut_live.mkv",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=12 -f lavfi -i sine=r=8000:d=12 "
                            "-c:v libx264 -preset ultrafast -c:a aac"}),
    [](const testing::TestParamInfo<CutWhileReadingCase> &info) { return std::string(info.param.name); });

}  // namespace
