// Where each track of a movie read through the format "qt" sits in time,
// how long the movie is, and its pictures against ffmpeg's, late tracks and
// pictures without display times included.
#include "tests/e2e/read/track_movies.h"

#include <gtest/gtest.h>

namespace {

using namespace trackmovies;

// ---- Where each track starts, and how long the movie is.

struct TimeCase {
    std::string name;
    std::string (*make)();

    friend void PrintTo(const TimeCase &c, std::ostream *os) { *os << c.name; }
};

class TrackTimes : public ::testing::TestWithParam<TimeCase> {};

// One frame at 25 fps.
constexpr double kOneFrame = 0.04;

TEST_P(TrackTimes, StartsAndDurationAreFfprobes) {
    const std::string in = GetParam().make();
    const json probe = ProbeJson(in);
    ASSERT_TRUE(probe.contains("packets") && probe.contains("streams"));
    EXPECT_NEAR(Number(probe["format"]["duration"]), ProbedSeconds(in, "format", "duration"),
                kOneFrame);
    // The one stream of each kind that is read: the first enabled one that
    // can be, else the first that can be.
    std::map<std::string, int> read;
    for (const bool enabledOnly : {true, false})
        for (const json &stream : probe["streams"])
            if (!stream.contains("not_read") && (!enabledOnly || stream["disposition"]["default"] == 1))
                read.emplace(stream["codec_type"].get<std::string>(), int(Number(stream["index"])));
    int videos = 0, sounds = 0;
    for (const json &stream : probe["streams"]) {
        const int index = int(Number(stream["index"]));
        // Every track is a stream: the nth of its kind is ffprobe's too.
        const std::string kind = stream["codec_type"] == "video" ? "v:" + std::to_string(videos++)
                                                                 : "a:" + std::to_string(sounds++);
        double first = NAN;
        for (const json &p : probe["packets"])
            if (int(Number(p["stream_index"])) == index && !(Number(p["pts_time"]) >= first))
                first = Number(p["pts_time"]);
        // Packets come of that stream of each kind, and of no other.
        const auto chosen = read.find(stream["codec_type"].get<std::string>());
        const bool isRead = chosen != read.end() && chosen->second == index;
        EXPECT_EQ(!std::isnan(first), isRead) << kind << (isRead ? " delivers nothing" : " is read too");
        if (isRead) {
            EXPECT_NEAR(first, ProbedSeconds(in, kind, "start_time"), kOneFrame)
                << kind << " starts elsewhere than ffprobe says";
        }
        // The stream's start is the one the file gives, as ffprobe reports it.
        EXPECT_NEAR(Number(stream["start_time"]), ProbedSeconds(in, kind, "start_time"), 1e-6)
            << kind << " start";
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackTimes,
                         ::testing::Values(TimeCase{"late_sound", LateSound},
                                           TimeCase{"late_video", LateVideo},
                                           TimeCase{"two_sounds", TwoSounds},
                                           TimeCase{"two_videos", TwoVideos},
                                           TimeCase{"late_start", LateStart},
                                           TimeCase{"bframes_without_edits", BFramesWithoutEdits},
                                           TimeCase{"gigahertz_clock", GigahertzClock},
                                           TimeCase{"sound_clock_past_32_bits",
                                                    fastclock::FastSoundClockMovie}),
                         [](const auto &info) { return info.param.name; });

// ---- Pictures of the first video track against ffmpeg's y4m of it.

using ffref::FrameChecksums;

class TrackPictures : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TrackPictures, Y4mIsFfmpegsOfTheFirstVideoTrack) {
    const std::string in = GetParam().make();
    // ffmpeg's own y4m: its constant rate repeats and drops as a y4m needs.
    const std::string reference = FixturePath(GetParam().name + "_trk_ffmpeg.y4m");
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(reference)),
              0);
    const auto expected = FrameChecksums(reference, "-pix_fmt yuv420p");
    ASSERT_FALSE(expected.empty());
    // Through the module, and through the host's own reader.
    const std::string out = FixturePath(GetParam().name + "_trk_out.y4m");
    for (const std::string reader : {"", " --input-format host"}) {
        std::string errors;
        ASSERT_EQ(Convert("--no-audio" + reader, in, out, &errors), 0) << reader << errors;
        EXPECT_EQ(FrameChecksums(out, "-pix_fmt yuv420p"), expected) << reader;
    }
    unlink(out.c_str());
    unlink(reference.c_str());
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackPictures,
                         ::testing::Values(TimeCase{"two_videos", TwoVideos},
                                           TimeCase{"late_video", LateVideo},
                                           TimeCase{"edited_start", EditedStart},
                                           TimeCase{"gigahertz_clock", GigahertzClock},
                                           TimeCase{"late_start", LateStart},
                                           TimeCase{"bframes_without_edits", BFramesWithoutEdits},
                                           TimeCase{"one_late_picture", OneLatePicture},
                                           TimeCase{"one_late_picture_bframes",
                                                    OneLatePictureBFrames},
                                           TimeCase{"frames_off_the_grid", FramesOffTheGrid},
                                           TimeCase{"dropped_frames_bframes",
                                                    DroppedFramesBFrames}),
                         [](const auto &info) { return info.param.name; });

// ---- Pictures whose file gives no display time: AVI never does, and an
// MPEG program stream leaves it out where a PES packet began with another
// picture. Stored out of display order (B-frames), each picture must still
// come once, in display order, at its own time.

struct UntimedCase {
    std::string name;
    std::string file;
    std::string args;  // ffmpeg's, after a 2 s 96x64 testsrc2 at 25 fps
    bool sound;        // a sine comes too, as the second input
    // Beside sound, ffmpeg's y4m shows AVI's pictures late by its decoder's
    // delay: its first picture fills this many more slots at the start.
    size_t ffmpegLate;
    friend void PrintTo(const UntimedCase &c, std::ostream *os) { *os << c.name; }
};

class UntimedPictures : public ::testing::TestWithParam<UntimedCase> {};

TEST_P(UntimedPictures, EveryPictureComesOnceInDisplayOrder) {
    const UntimedCase &c = GetParam();
    const std::string in =
        MakeFixture(c.file, "-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 " +
                                std::string(c.sound ? "-f lavfi -i sine=r=44100:d=2 " : "") + c.args);
    std::string packets;
    ASSERT_EQ(testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                               "-of csv=p=0 " + ShellQuote(in), &packets), 0);
    ASSERT_NE(packets.find("N/A"), std::string::npos) << "every picture has its time";

    // ffmpeg's pictures in the order it decodes them for display.
    const auto decoded = FrameChecksums(in, "-map 0:v:0 -pix_fmt yuv420p -fps_mode passthrough");
    ASSERT_EQ(decoded.size(), 50u);
    const std::string reference = FixturePath(c.name + "_untimed_ffmpeg.y4m");
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(reference)),
              0);
    auto y4m = FrameChecksums(reference);
    ASSERT_GT(y4m.size(), c.ffmpegLate);
    y4m.erase(y4m.begin(), y4m.begin() + ptrdiff_t(c.ffmpegLate));

    const std::string out = FixturePath(c.name + "_untimed_out.y4m");
    std::string errors;
    ASSERT_EQ(Convert("--no-audio", in, out, &errors), 0) << errors;
    EXPECT_EQ(FrameChecksums(out), decoded);
    EXPECT_EQ(FrameChecksums(out), y4m);

    // From a start between key frames, the same pictures from that time on.
    ASSERT_EQ(Convert("--no-audio --ss 1.2", in, out, &errors), 0) << errors;
    const auto later = FrameChecksums(out);
    ASSERT_EQ(later.size(), 20u);
    EXPECT_EQ(later, std::vector<std::string>(decoded.end() - 20, decoded.end()));
    unlink(out.c_str());
    unlink(reference.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, UntimedPictures,
    ::testing::Values(
        UntimedCase{"h264_avi", "untimed_h264.avi", "-c:v libx264 -pix_fmt yuv420p -bf 3", false, 0},
        UntimedCase{"h264_pcm_avi", "untimed_h264_pcm.avi",
                    "-c:v libx264 -pix_fmt yuv420p -bf 3 -c:a pcm_s16le -shortest", true, 2},
        // libavformat times the B-frames, not the pictures they come from.
        UntimedCase{"mpeg4_avi", "untimed_mpeg4.avi", "-c:v mpeg4 -bf 2", false, 0},
        // The last I picture's PES packet begins with the picture before it.
        UntimedCase{"mpeg2_mp2_ps", "untimed_mpeg2.mpg", "-c:v mpeg2video -c:a mp2 -shortest", true,
                    0},
        // I and P pictures so, with B pictures between them.
        UntimedCase{"mpeg2_bframes_ps", "untimed_mpeg2_bframes.mpg",
                    "-c:v mpeg2video -bf 2 -c:a mp2 -shortest", true, 0}),
    [](const auto &info) { return info.param.name; });

// ---- Picture and sound together: late sound keeps its place.

TEST(TrackTimeline, LateSoundIsPrecededBySilenceAsLongAsItsOffset) {
    const std::string in = LateSound();
    const std::string out = FixturePath("trk_late_sound_out.mkv");
    std::string errors;
    ASSERT_EQ(Convert("", in, out, &errors), 0) << errors;
    const auto pcm = ffref::FfmpegOutput(out, "-map 0:a:0 -f s16le");
    size_t silent = 0;
    while (silent + 1 < pcm.size() && pcm[silent] == 0 && pcm[silent + 1] == 0) silent += 2;
    const double start = ProbedSeconds(in, "a:0", "start_time");
    ASSERT_GT(start, 0.5);
    EXPECT_NEAR(double(silent / 2) / 48000 + ProbedSeconds(out, "a:0", "start_time"), start,
                kOneFrame);
    EXPECT_NEAR(ProbedSeconds(out, "v:0", "start_time"), 0, kOneFrame);
    unlink(out.c_str());
}

}  // namespace
