/*
 * Makes small movie and sound files with ffmpeg, opens them through the QuickTime calls, and gets
 * reference values for them from ffprobe and ffmpeg. Each fixture function joins synthetic inputs
 * and codec options into one argument string and returns what MakeFixture gives for it. OpenMovie
 * holds the started library, the open file and the movie for as long as it lives. The probe and
 * decode functions read the same file independently, so a test can compare the two results.
 */
#include "tests/qtml/support/movie_fixtures.h"

#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qtmlread {

namespace {

// One second of 64x48 picture at 25 frames a second. The space at the end matters, because the
// next arguments are appended directly.
const char *kPicture = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 ";
const char *kSound = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 ";

std::string Make(const std::string &name, const std::string &args) {
    return testsupport::MakeFixture(name, args);
}

// Splits tool output into lines and drops empty ones, so the number parsing further down isn't
// handed an empty string.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// B-frames make decoding order differ from display order, and a key frame comes at least every 10
// frames. EditedH264Movie relies on that spacing for its cut.
std::string H264AacMovie() {
    return Make("r_h264_aac.mov", std::string(kPicture) + kSound +
                                      "-c:v libx264 -bf 2 -g 10 -pix_fmt yuv420p -c:a aac -b:a 64k");
}
std::string Mpeg4TwosMovie() {
    return Make("r_mpeg4_twos.mov", std::string(kPicture) + kSound + "-c:v mpeg4 -c:a pcm_s16be");
}
std::string MjpegSowtMovie() {
    return Make("r_mjpeg_sowt.mov", std::string(kPicture) + kSound + "-c:v mjpeg -c:a pcm_s16le");
}
std::string Mjpeg444Movie() {
    return Make("r_mjpeg_444.mov", std::string(kPicture) + "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p");
}
std::string H264VariantMovie(const std::string &pixelFormat) {
    return Make("r_h264_" + pixelFormat + ".mov", std::string(kPicture) + "-c:v libx264 -pix_fmt " + pixelFormat);
}
// The tag is set explicitly so that the raw 4:2:2 picture is stored under the '2vuy' code.
std::string Raw2vuyUlawMovie() {
    return Make("r_2vuy_ulaw.mov", std::string(kPicture) + kSound +
                                       "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -c:a pcm_mulaw");
}
std::string Raw8BitSoundMovie() {
    return Make("r_raw8.mov", std::string(kSound) + "-c:a pcm_u8");
}
std::string ProResMovie() {
    return Make("r_prores.mov", std::string(kPicture) + "-c:v prores_ks -profile:v 2");
}
std::string SoundOnlyMovie() {
    return Make("r_sound_only.mov", std::string(kSound) + "-c:a pcm_s16be");
}
std::string VideoOnlyMovie() {
    return Make("r_video_only.mov", std::string(kPicture) + "-c:v mpeg4");
}
std::string TimeCodeMovie() {
    return Make("r_timecode.mov", std::string(kPicture) + "-c:v mpeg4 -timecode 01:00:00:00");
}
// Both inputs are mapped by hand, since ffmpeg would otherwise keep a single sound stream. The
// dispositions then mark the first as default and clear the second.
std::string TwoSoundTracksMovie() {
    return Make("r_two_sound.mov",
                std::string(kSound) +
                    "-f lavfi -i sine=frequency=880:sample_rate=22050:duration=1 -map 0 -map 1 "
                    "-c:a pcm_s16be -disposition:a:0 default -disposition:a:1 0");
}

std::string DelayedVideoMovie() {
    return Make("r_delayed_video.mov", std::string("-itsoffset 0.2 ") + kPicture + kSound + "-c:v mpeg4 -c:a pcm_s16be");
}
std::string EditedH264Movie() {
    // Copying from a time between key frames keeps the frames before it as
    // samples that the edit list leaves out.
    return Make("r_h264_edited.mov",
                "-ss 0.3 -i " + testsupport::ShellQuote(H264AacMovie()) + " -map 0:v -c copy");
}
std::string TextTrackMovie() {
    const std::string subtitles = testsupport::FixturePath("r_text.srt");
    // The stream is a temporary that closes at the end of this statement, so the subtitles are
    // fully on disk before ffmpeg reads them.
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n";
    return Make("r_text.mov", std::string(kPicture) + "-i " + testsupport::ShellQuote(subtitles) +
                                  " -map 0 -map 1 -c:v mpeg4 -c:s mov_text");
}
std::string ImaSoundMovie() { return Make("r_ima4.mov", std::string(kSound) + "-c:a adpcm_ima_qt"); }
std::string Mp3SoundMovie() { return Make("r_mp3.mov", std::string(kSound) + "-c:a libmp3lame -b:a 64k"); }
std::string AlacSoundMovie() { return Make("r_alac.mov", std::string(kSound) + "-c:a alac"); }
std::string WaveFile() { return Make("r_sound.wav", std::string(kSound) + "-c:a pcm_s16le"); }
std::string WebmVorbisFile() {
    return Make("r_vorbis.webm", std::string(kSound) + "-c:a libvorbis");
}
// Takes the same codecs and options as H264AacMovie, so the two files differ in their container.
std::string MatroskaFile() {
    return Make("r_h264_aac.mkv", std::string(kPicture) + kSound +
                                      "-c:v libx264 -bf 2 -g 10 -pix_fmt yuv420p -c:a aac -b:a 64k");
}

// Goes through the steps in order and stops at the first failure, leaving its code in error_. What
// was reached is recorded in started_, refNum_ and movie_, which tell the destructor what to
// release.
OpenMovie::OpenMovie(const std::string &path) {
    error_ = InitializeQTML(0);
    if (error_ != noErr) return;
    error_ = EnterMovies();
    // Set before the result is checked: InitializeQTML has already succeeded, so it must be ended
    // even if EnterMovies fails.
    started_ = true;
    if (error_ != noErr) return;
    FSSpec fsSpec;
    error_ = NativePathNameToFSSpec(path.c_str(), &fsSpec, 0);
    if (error_ != noErr) return;
    error_ = OpenMovieFile(&fsSpec, &refNum_, fsRdPerm);
    if (error_ != noErr) return;
    int16_t resId = 0;
    error_ = NewMovieFromFile(&movie_, refNum_, &resId, nullptr, newMovieActive, nullptr);
}

// Releases in reverse order: the movie, its file, then the library both depend on.
OpenMovie::~OpenMovie() {
    if (movie_) DisposeMovie(movie_);
    if (refNum_ > 0) CloseMovieFile(refNum_);
    if (started_) {
        ExitMovies();
        TerminateQTML();
    }
}

// Finds the first track, counted from 1, whose media has this type.
Track OpenMovie::TrackOfType(OSType type) const {
    return GetMovieIndTrackType(movie_, 1, type, movieTrackMediaType);
}

// ffprobe prints fields in its own order, not the order asked for, so the codec name comes before
// the type. One line becomes one entry, in stream order.
std::vector<ProbedStream> ProbeStreams(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries "
                     "stream=codec_type,codec_name,time_base:stream_disposition=default,attached_pic "
                     "-of csv=p=0 " + testsupport::ShellQuote(path), &out);
    std::vector<ProbedStream> streams;
    for (const std::string &line : Lines(out)) {
        // codec_name,codec_type,time_base,default,attached_pic
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) f.push_back(field);
        // A line with fewer than five fields is skipped, which keeps the indexing below in range.
        if (f.size() < 5) continue;
        ProbedStream s;
        s.codecName = f[0];
        s.codecType = f[1];
        const auto slash = f[2].find('/');
        // The time base is a fraction such as 1/12800, of which the part after the slash is kept.
        if (slash != std::string::npos) s.timeBaseDen = std::stoi(f[2].substr(slash + 1));
        s.isDefault = f[3] == "1";
        s.attachedPic = f[4] == "1";
        streams.push_back(s);
    }
    return streams;
}

// Gives the times in units of the stream's own time base, not in seconds. They compare with movie
// times only after scaling when the two differ.
std::vector<int64_t> ProbeFrameTimes(const std::string &path, int streamIndex) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams " + std::to_string(streamIndex) +
                     " -show_entries frame=best_effort_timestamp -of csv=p=0 " +
                     testsupport::ShellQuote(path), &out);
    std::vector<int64_t> times;
    for (const std::string &line : Lines(out)) times.push_back(std::stoll(line));
    return times;
}

// Returns all frames of the first video stream back to back, scaled to the given size. Passthrough
// keeps ffmpeg from repeating or dropping frames to even out the rate. At 64x48 a frame takes 3072
// + 2 * 768 = 4608 bytes, so frame n starts at n * 4608.
std::vector<uint8_t> DecodeI420(const std::string &path, int width, int height) {
    std::string out;
    testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) +
                     " -map 0:v:0 -vsync passthrough -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
                     " -pix_fmt yuv420p -f rawvideo -", &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Decodes the first sound stream to interleaved little-endian 16-bit samples without a header,
// returned as plain bytes: two for each sample of each channel.
std::vector<uint8_t> DecodeS16(const std::string &path) {
    std::string out;
    testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) +
                     " -map 0:a:0 -f s16le -", &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace qtmlread
