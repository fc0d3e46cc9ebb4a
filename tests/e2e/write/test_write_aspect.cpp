// Pictures of non-square pixels keep their shape through mediahost: the qt
// output stores it ('pasp'), and y4m output writes the aspect, chroma
// siting and interlacing fields ffmpeg writes for the same source.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// PAL 4:3 pictures: 720x576 at 16:15, a fifth of a second.
std::string PalSource() {
    return MakeFixture("wa-pal.mov", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 0.2 "
                                     "-vf setsar=16/15 -c:v mpeg4 -q:v 4");
}

// The first line of a y4m stream.
std::string HeaderLine(const std::string &bytes) { return bytes.substr(0, bytes.find('\n')); }

TEST(WriteAspect, TheQtOutputKeepsThePixelAspect) {
    for (const char *vcodec : {"mp4v", "jpeg", "y420"}) {
        SCOPED_TRACE(vcodec);
        scratch::Folder dir(std::string("wa-") + vcodec);
        const std::string out = dir.File("out.mov");
        const auto r = hostrun::Convert(std::string("--quiet --vcodec ") + vcodec, PalSource(), out);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        if (std::string(vcodec) != "y420") {
            EXPECT_EQ(ffref::Ffprobe(out, "stream=sample_aspect_ratio,display_aspect_ratio "
                                          "-select_streams v"),
                      "16:15,4:3");
        }
        // Read back through the module, the shape reaches the y4m header.
        const auto y4m = hostrun::Mediahost("convert --quiet " + ShellQuote(out) + " -");
        ASSERT_EQ(y4m.status, 0) << y4m.err;
        EXPECT_NE(HeaderLine(y4m.out).find(" A16:15 "), std::string::npos) << HeaderLine(y4m.out);
    }
}

// For each source, mediahost's y4m header (read through the module, and
// through the system FFmpeg) is the one ffmpeg writes for I420 output, the
// pictures mediahost delivers: full-range sources are converted to video
// range, and named so.
TEST(WriteAspect, Y4mHeadersAreFfmpegs) {
    const struct {
        const char *name;
        const char *args;
    } sources[] = {
        {"wa-pal.mov", nullptr},                                               // MPEG-4: left
        {"wa-wide.mp4", "-vf setsar=64/45 -c:v libx264 -pix_fmt yuv420p"},     // H.264: left
        {"wa-jpeg.mov", "-vf setsar=1/1 -c:v mjpeg -pix_fmt yuvj420p"},        // JPEG: centre
        // The range ffmpeg names: converted from full range, or as tagged.
        {"wa-h264-full.mov", "-c:v libx264 -pix_fmt yuvj420p"},
        {"wa-h264-tagged.mkv", "-c:v libx264 -pix_fmt yuv420p -colorspace bt709 "
                               "-color_primaries bt709 -color_trc bt709"},
        {"wa-mpeg2-video-range.mov", "-c:v mpeg2video -color_range tv"},
        {"wa-unknown.mkv", "-vf setsar=0 -c:v rawvideo -pix_fmt yuv420p"},     // nothing known
        {"wa-dv.mov", "-vf scale=720:576,setsar=16/15 -c:v dvvideo -pix_fmt yuv420p"},  // DV: Ib
        // Interlaced pictures: ffmpeg names the fields its decoder's first
        // picture shows first.
        {"wa-mpeg4-tff.mov", "-c:v mpeg4 -flags +ildct -top 1"},                       // It
        {"wa-mpeg2-bff.mov", "-c:v mpeg2video -flags +ilme+ildct -top 0"},              // Ib
        {"wa-h264-interlaced.mkv", "-c:v libx264 -x264-params interlaced=1 -pix_fmt yuv420p"},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const std::string in =
            s.args ? MakeFixture(s.name, std::string("-f lavfi -i testsrc2=size=96x64:rate=25 "
                                                     "-t 0.2 ") + s.args)
                   : PalSource();
        const std::string expected_bytes =
            ffref::FfmpegBytes(in, "-pix_fmt yuv420p -f yuv4mpegpipe");
        const std::string expected = HeaderLine(expected_bytes);
        ASSERT_FALSE(expected.empty());
        for (const char *input : {"qt", "host"}) {
            const auto r = hostrun::Mediahost(std::string("convert --quiet --input-format ") +
                                            input + " " + ShellQuote(in) + " -f y4m -");
            ASSERT_EQ(r.status, 0) << input << ": " << r.err;
            EXPECT_EQ(HeaderLine(r.out), expected) << input;
            // The pictures as well: the whole output is ffmpeg's.
            EXPECT_TRUE(r.out == expected_bytes) << input << ": the pictures differ";
        }
    }
}

// Pictures of a plain format flagged full range (ffmpeg's y4m of yuvj
// pictures, full-range VP9) are brought to video range by both readers: the
// pictures `ffmpeg -vf scale=out_range=tv` gives, in y4m and in a movie
// written from them, as the plain `convert IN.y4m OUT.mov` writes it.
TEST(WriteAspect, FlaggedFullRangeSourcesAreBroughtToVideoRange) {
    const struct {
        const char *name;
        const char *args;
    } sources[] = {
        {"wa-full-range.y4m", "-pix_fmt yuvj420p"},
        {"wa-vp9-full-range.mkv",
         "-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -color_range pc"},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const std::string in = MakeFixture(
            s.name, std::string("-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.2 ") + s.args);
        const std::string expected = ffref::FfmpegBytes(
            in, "-vf scale=out_range=tv -pix_fmt yuv420p -f yuv4mpegpipe");
        ASSERT_NE(HeaderLine(expected).find(" XCOLORRANGE=LIMITED"), std::string::npos);
        const std::string expectedPictures = expected.substr(expected.find('\n'));
        for (const char *input : {"qt", "host"}) {
            SCOPED_TRACE(input);
            const std::string reader = std::string(" --input-format ") + input + " ";
            const auto y4m = hostrun::Mediahost("convert --quiet" + reader + ShellQuote(in) +
                                                " -f y4m -");
            ASSERT_EQ(y4m.status, 0) << y4m.err;
            EXPECT_TRUE(y4m.out == expected) << "the pictures differ";

            scratch::Folder dir(std::string("wa-full-range-") + input);
            const std::string movie = dir.File("out.mov");
            const auto written = hostrun::Convert("--quiet --vcodec y420" + reader, in, movie);
            ASSERT_EQ(written.status, 0) << written.out << written.err;
            const auto back = hostrun::Mediahost("convert --quiet " + ShellQuote(movie) +
                                                 " -f y4m -");
            ASSERT_EQ(back.status, 0) << back.err;
            EXPECT_TRUE(back.out.substr(back.out.find('\n')) == expectedPictures)
                << "the movie's pictures differ";
        }
    }
}

// An H.264 elementary stream whose first key picture is cut away: it starts
// with pictures that need it, and is read from the next key picture on.
std::string StreamWithoutItsFirstKeyPicture() {
    const std::string whole = MakeFixture(
        "wa-h264-whole.h264", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.6 -c:v libx264 "
                              "-x264-params keyint=5:min-keyint=5:scenecut=0:interlaced=1 "
                              "-pix_fmt yuvj420p -f h264");
    const std::vector<uint8_t> bytes = testsupport::ReadFile(whole);
    std::vector<uint8_t> cut;
    bool past_the_first_key_picture = false;
    // NAL units start at 00 00 01; type 5 is a slice of a key (IDR) picture,
    // type 1 of any other.
    for (size_t at = 0; at + 3 < bytes.size();) {
        size_t next = at + 3;
        while (next + 3 <= bytes.size() &&
               !(bytes[next] == 0 && bytes[next + 1] == 0 && bytes[next + 2] == 1))
            ++next;
        if (next + 3 > bytes.size()) next = bytes.size();
        const int type = bytes[at + 3] & 0x1f;
        if (type == 1) past_the_first_key_picture = true;
        if (type != 5 || past_the_first_key_picture)
            cut.insert(cut.end(), bytes.begin() + long(at), bytes.begin() + long(next));
        at = next;
    }
    const std::string path = testsupport::FixturePath("wa-h264-cut-key.h264");
    movies::WriteBytes(path, cut.data(), cut.size());
    return path;
}

// When the stream's first packet gives no picture, the header still
// describes the first picture ffmpeg's decoder gives (interlaced, full range).
TEST(WriteAspect, Y4mHeaderOfAStreamThatStartsWithoutAKeyPicture) {
    const std::string in = StreamWithoutItsFirstKeyPicture();
    const std::string expected =
        HeaderLine(ffref::FfmpegBytes(in, "-pix_fmt yuv420p -f yuv4mpegpipe"));
    ASSERT_NE(expected.find(" XCOLORRANGE=LIMITED"), std::string::npos) << expected;
    ASSERT_EQ(expected.find(" Ip "), std::string::npos) << expected;
    for (const char *input : {"qt", "host"}) {
        const auto r = hostrun::Mediahost(std::string("convert --quiet --input-format ") + input +
                                          " " + ShellQuote(in) + " -f y4m -");
        ASSERT_EQ(r.status, 0) << input << ": " << r.err;
        EXPECT_EQ(HeaderLine(r.out), expected) << input;
    }
}

// The shape `probe --json` reports for the first video stream: what ffprobe
// reports, and nothing when it is not known.
std::string ProbedAspects(const std::string &json_text) {
    const auto json = nlohmann::json::parse(json_text, nullptr, false);
    if (json.is_discarded() || !json.contains("streams")) return "unreadable";
    for (const auto &stream : json["streams"]) {
        if (stream.value("codec_type", "") != "video") continue;
        return stream.value("sample_aspect_ratio", "-") + "," +
               stream.value("display_aspect_ratio", "-");
    }
    return "no video";
}

TEST(WriteAspect, ProbeReportsTheShapeFfprobeReports) {
    const struct {
        const char *name;
        const char *args;
    } sources[] = {
        {"wa-probe-pal.mov", "-vf setsar=16/15 -c:v mpeg4"},
        {"wa-probe-square.mov", "-c:v mpeg4"},
        {"wa-probe-unknown.mov", "-vf setsar=0 -c:v mjpeg"},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const std::string in = MakeFixture(
            s.name, std::string("-f lavfi -i testsrc2=size=96x64:rate=25 -t 0.2 ") + s.args);
        std::string ffprobe;
        testsupport::Run("ffprobe -v error -of json -show_streams " + ShellQuote(in), &ffprobe);
        for (const char *input : {"qt", "host"}) {
            const auto r = hostrun::Mediahost(std::string("probe --json --input-format ") + input +
                                            " " + ShellQuote(in));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ProbedAspects(r.out), ProbedAspects(ffprobe)) << input;
        }
    }
}

}  // namespace
