// The movies of the several-track reading tests, made with ffmpeg, and
// the runs of mediahost and ffprobe they are checked with.
#pragma once

#include "tests/common/fixtures/fast_clock_movies.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace trackmovies {


using nlohmann::json;
using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

inline int Convert(const std::string &options, const std::string &in, const std::string &out,
            std::string *errors) {
    const std::string errFile = out + ".stderr";
    const int status = testsupport::Run(testsupport::BinPath("mediahost") + " convert -y --quiet " +
                                        options + " " + ShellQuote(in) + " " + ShellQuote(out) +
                                        " 2>" + ShellQuote(errFile) + " >/dev/null");
    errors->clear();
    for (uint8_t c : testsupport::ReadFile(errFile)) *errors += char(c);
    unlink(errFile.c_str());
    return status;
}

inline json ProbeJson(const std::string &path) {
    std::string out;
    const int status = testsupport::Run(testsupport::BinPath("mediahost") +
                                            " probe --json --packets " + ShellQuote(path) +
                                            " 2>/dev/null",
                                        &out);
    EXPECT_EQ(status, 0) << out;
    const json parsed = json::parse(out, nullptr, false);
    return parsed.is_discarded() ? json::object() : parsed;
}

inline double Number(const json &value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return atof(value.get<std::string>().c_str());
    return NAN;
}

inline double ProbedSeconds(const std::string &path, const std::string &what, const std::string &key) {
    const auto values = ffref::Probe(path, what);
    const auto it = values.find(key);
    return it == values.end() ? NAN : atof(it->second.c_str());
}

// A 2 s H.264 + AAC movie the others are made from.
inline std::string BaseMovie() {
    return MakeFixture("trk_base.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
                       "-f lavfi -i sine=f=440:r=48000:duration=2 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p -c:a aac -shortest");
}

inline std::string LateSound() {
    const std::string base = ShellQuote(BaseMovie());
    return MakeFixture("trk_late_sound.mov", "-i " + base + " -itsoffset 1 -i " + base +
                                                 " -map 0:v -map 1:a -c copy");
}

inline std::string LateVideo() {
    const std::string base = ShellQuote(BaseMovie());
    return MakeFixture("trk_late_video.mov", "-i " + base + " -itsoffset 1 -i " + base +
                                                 " -map 1:v -map 0:a -c copy");
}

// A 1 GHz video clock, with sound: past 2.1 s its times no longer fit 32 bits.
inline std::string GigahertzClock() {
    return MakeFixture("trk_gigahertz_clock.mov",
                       "-f lavfi -i testsrc=size=32x32:rate=10:duration=3 "
                       "-f lavfi -i sine=r=48000:duration=3 -c:v mpeg4 -c:a pcm_s16le "
                       "-video_track_timescale 1000000000");
}

// Cut by an edit list: the media before 0.5 s is in the file, not shown.
inline std::string EditedStart() {
    return MakeFixture("trk_edited_start.mov",
                       "-ss 0.5 -i " + ShellQuote(BaseMovie()) + " -c copy");
}

inline const char kTwoSounds[] =
    "-f lavfi -i sine=f=440:r=48000:duration=1 -map 0:a -map 0:a -c:a:0 ac3 -ac:a:0 6 "
    "-c:a:1 aac -ac:a:1 2";

inline std::string TwoSounds() { return MakeFixture("trk_two_sounds.mp4", kTwoSounds); }

inline std::string TwoSoundsFirstDisabled() {
    return MakeFixture("trk_two_sounds_first_off.mp4",
                       std::string(kTwoSounds) + " -disposition:a:0 0 -disposition:a:1 default");
}

inline std::string TwoVideos() {
    return MakeFixture("trk_two_videos.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                       "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -map 0 -map 1 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                       "-disposition:v:0 default -disposition:v:1 default");
}

inline std::string LateStart() {
    return MakeFixture("trk_late_start.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p -output_ts_offset 10");
}

inline const char kOneLatePicture[] =
    "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=2 "
    "-vf \"setpts='if(eq(N,29),45,N)/(30*TB)'\" -vsync vfr -c:v libx264 -pix_fmt yuv420p";

// Without B-frames each picture's duration reaches the next one.
inline std::string OneLatePicture() {
    return MakeFixture("trk_late_picture.mp4", std::string(kOneLatePicture) + " -preset ultrafast");
}

// With B-frames the pictures are stored out of order, and the one before the
// gap lasts one frame: the picture after the gap fills the last of it.
inline std::string OneLatePictureBFrames() {
    return MakeFixture("trk_late_picture_bframes.mp4", kOneLatePicture);
}

// Frames that start ever further apart on a millisecond clock; the first ones
// last less than half an output frame.
inline std::string FramesOffTheGrid() {
    return MakeFixture("trk_frames_off_grid.mov",
                       "-f lavfi -i testsrc=size=48x32:rate=20 -t 1 -vf settb=1/1000,"
                       "setpts=N*N*3+N*7 -fps_mode passthrough -enc_time_base 1/1000 -c:v mpeg4 "
                       "-video_track_timescale 1000");
}

// Every third frame left out, stored with B-frames.
inline std::string DroppedFramesBFrames() {
    return MakeFixture("trk_dropped_frames_bframes.mp4",
                       "-f lavfi -i testsrc=size=48x32:rate=30 -t 2 "
                       "-vf select='not(eq(mod(n\\,3)\\,1))' -fps_mode passthrough -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p -bf 2");
}

inline std::string BFramesWithoutEdits() {
    return MakeFixture("trk_bframes.mp4",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 "
                       "-pix_fmt yuv420p -bf 2 -use_editlist 0");
}

inline const std::string kSine = "-f lavfi -i sine=f=440:duration=1:r=";

}  // namespace trackmovies
