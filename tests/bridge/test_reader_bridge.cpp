// The reader bridge over real small movies: the merge order, the clocks,
// the end of each stream and the descriptions it keeps.
#include "bridge/reader_bridge.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using testsupport::MakeFixture;

struct Sample {
    int32_t track;
    uint64_t start, end;
    uint32_t bytes;
    uint64_t nextFrame = 0;  // after a video frame: where the next one is said to start
};

// What one run yields. ended stays false when the start failed or the call limit was reached, so
// tests check it before they rely on samples or result.
struct Delivery {
    std::vector<Sample> samples;
    int callsWithoutSample = 0;
    bool ended = false;
    int result = 0;  // of the call that ended the run
};

// Opens, describes and starts a movie, then takes samples until the end.
class BridgeRun : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so no test leaves a movie open for the next one. A test that
    // closes the movie itself must clear open_ first, or it would be closed twice.
    void TearDown() override {
        if (open_) {
            qt_reader_stop();
            qt_reader_close();
        }
    }

    bool Open(const std::string &path) {
        if (qt_reader_open(path.c_str()) != 0) return false;
        // Set before the description is asked for: if that fails, Open returns false but TearDown
        // still closes the movie.
        open_ = true;
        // The bridge does not touch the record of a kind the movie lacks, so -1 here is what later
        // tells a test that there is no such track.
        video_.trackIndex = audio_.trackIndex = -1;
        return qt_reader_get_info(&movie_, &video_, &audio_) == 0;
    }

    Delivery TakeAll() {
        Delivery run;
        if (qt_reader_start() != 0) {
            ADD_FAILURE() << "start failed";
            return run;
        }
        buffer_.assign(qt_reader_max_sample_size(), 0);
        uint8_t *data = buffer_.data();
        for (int call = 0; call < 100000; ++call) {
            uint32_t bytes = 0;
            int32_t track = 0;
            uint64_t start = 0, end = 0;
            run.result = qt_reader_next_sample(&data, &bytes, &track, &start, &end);
            if (run.result != 0) {
                run.ended = true;
                if (track != 0) run.samples.push_back({track, start, end, bytes});
                break;
            }
            if (track == 0) {
                ++run.callsWithoutSample;
                continue;
            }
            run.samples.push_back({track, start, end, bytes});
            if (track == video_.trackIndex)
                EXPECT_EQ(qt_reader_next_frame_time(&run.samples.back().nextFrame), 0);
        }
        return run;
    }

    QTMovieInfo movie_{};
    QTTrackInfo video_{}, audio_{};
    std::vector<uint8_t> buffer_;
    bool open_ = false;
};

std::string AvMovie() {
    return MakeFixture("bridge_av.mov",
                       "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=r=16000 "
                       "-ac 2 -t 1 -c:v mpeg4 -video_track_timescale 600 -c:a pcm_s16le");
}

// Replays the merge with two clocks of its own: the start of the last frame and the end of the
// last sound block. Video is due while its clock is not past the sound's, so a tie goes to video.
// Frames 0 and 40000 therefore come first, then sound until audioEnd reaches at least 40000, then
// the frame at 80000.
TEST_F(BridgeRun, MergesVideoAndSoundInTimeOrder) {
    ASSERT_TRUE(Open(AvMovie()));
    ASSERT_EQ(video_.trackIndex, 1);
    ASSERT_EQ(audio_.trackIndex, 2);
    const Delivery run = TakeAll();
    ASSERT_TRUE(run.ended);
    ASSERT_FALSE(run.samples.empty());
    EXPECT_EQ(run.samples.front().track, 1) << "the first sample is a video frame";
    EXPECT_EQ(run.callsWithoutSample, 1) << "only the call that finds the video's end";

    uint64_t lastVideoStart = 0, audioEnd = 0;
    int frames = 0;
    for (size_t i = 0; i < run.samples.size(); ++i) {
        const Sample &s = run.samples[i];
        if (s.track == 1) {
            // The first frame has no earlier one to be measured against, and both clocks still
            // stand at 0.
            if (frames > 0) {
                EXPECT_LE(lastVideoStart, audioEnd) << "sample " << i << " came too early";
                EXPECT_GT(s.start, lastVideoStart);
            }
            // I420 is full-size luma and two quarter-size chroma planes: 1024 + 256 + 256 = 1536
            // bytes.
            EXPECT_EQ(s.bytes, 32u * 32u * 3 / 2);
            // 25 frames a second at 600: 24 units, exactly 40 000 µs each.
            EXPECT_EQ(s.start, uint64_t(frames) * 40000);
            EXPECT_EQ(s.end, s.start + 40000);
            lastVideoStart = s.start;
            ++frames;
        } else {
            ASSERT_EQ(s.track, 2);
            // Strictly greater, since equal clocks call for video. It holds for the tail as well:
            // the last frame starts at 960000, so the last block has to begin before that and
            // carry the sound to its end.
            EXPECT_GT(lastVideoStart, audioEnd) << "sample " << i << " should be video";
            EXPECT_EQ(s.start, audioEnd) << "each block starts where the last ended";
            EXPECT_GT(s.end, s.start);
            // 16 kHz stereo: 62.5 µs and 4 bytes per frame.
            EXPECT_EQ((s.end - s.start) * 16000 / 1000000 * 4, uint64_t(s.bytes))
                << "a block lasts as long as its samples";
            audioEnd = s.end;
        }
    }
    EXPECT_EQ(frames, video_.frameCount);
    EXPECT_EQ(audioEnd, 1000000u) << "the sound ends at its duration";
    // The end mark on both clocks shows that each stream was read to its end, not just the one
    // that finished last.
    EXPECT_EQ(g_videoClock, QT_END_TIME);
    EXPECT_EQ(g_audioClock, QT_END_TIME);
}

// Each frame says where the track shows the next one: not its own end when
// it is given a length of its own that stops short of a gap (B-frames keep
// every decode duration at one frame); the last one's is its end.
TEST_F(BridgeRun, EachFrameSaysWhereTheNextOneStarts) {
    ASSERT_TRUE(Open(MakeFixture("bridge_late_frame.mp4",
                                 "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                                 "-vf \"setpts='if(gte(N,12),N+3,N)/(25*TB)'\" -fps_mode vfr "
                                 "-c:v libx264 -bf 2 -pix_fmt yuv420p")));
    uint64_t before = 0;
    EXPECT_EQ(qt_reader_next_frame_time(&before), -1) << "before the first frame";
    const Delivery run = TakeAll();
    ASSERT_TRUE(run.ended);
    std::vector<Sample> frames;
    for (const Sample &s : run.samples)
        if (s.track == video_.trackIndex) frames.push_back(s);
    ASSERT_EQ(frames.size(), 25u);
    int shorterThanTheWait = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(frames[i].nextFrame, frames[i + 1].start) << "frame " << i;
        if (frames[i].end < frames[i].nextFrame) ++shorterThanTheWait;
    }
    EXPECT_EQ(shorterThanTheWait, 1) << "the frame before the gap";
    EXPECT_EQ(frames.back().nextFrame, frames.back().end);
}

// Every output is preset to 99, a value that a call clearing its outputs would change as surely as
// one delivering a sample. Three calls show that the end is a lasting state and not a single
// report.
TEST_F(BridgeRun, AfterTheEndEveryCallReportsItAndWritesNothing) {
    ASSERT_TRUE(Open(AvMovie()));
    ASSERT_TRUE(TakeAll().ended);
    uint8_t *data = buffer_.data();
    uint32_t bytes = 99;
    int32_t track = 99;
    uint64_t start = 99, end = 99;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qt_reader_next_sample(&data, &bytes, &track, &start, &end), 1);
        EXPECT_EQ(bytes, 99u);
        EXPECT_EQ(track, 99);
        EXPECT_EQ(start, 99u);
        EXPECT_EQ(end, 99u);
    }
}

TEST_F(BridgeRun, SoundOnlyMovieTakesTheSoundPathOnly) {
    ASSERT_TRUE(Open(MakeFixture("bridge_sound.mov",
                                 "-f lavfi -i sine=r=8000 -t 0.5 -c:a pcm_s16be")));
    EXPECT_EQ(video_.trackIndex, -1) << "a kind the movie lacks leaves the record alone";
    EXPECT_EQ(g_videoTrack.mediaDuration, 0);
    const Delivery run = TakeAll();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.callsWithoutSample, 0);
    for (const Sample &s : run.samples) EXPECT_EQ(s.track, 1);
    ASSERT_FALSE(run.samples.empty());
    EXPECT_EQ(run.samples.back().end, 500000u);
    EXPECT_EQ(qt_reader_max_sample_size(), kQTMaxAudioBlockBytes);
}

TEST_F(BridgeRun, VideoOnlyMovieEndsOnTheCallPastTheLastFrame) {
    ASSERT_TRUE(Open(MakeFixture("bridge_video.mov",
                                 "-f lavfi -i testsrc=size=30x18:rate=10 -t 0.5 -c:v mpeg4")));
    EXPECT_EQ(audio_.trackIndex, -1);
    const Delivery run = TakeAll();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(int(run.samples.size()), video_.frameCount);
    EXPECT_EQ(run.samples.size(), 5u);
    // Every picture fits the room the bridge asks for (odd sizes, whose
    // chroma slots hold gaps: BridgeOddSize).
    for (const Sample &s : run.samples) EXPECT_LE(s.bytes, qt_reader_max_sample_size());
    EXPECT_GE(qt_reader_max_sample_size(), 30u * 18 * 3 / 2);
}

// Of several sound tracks the first enabled one is described and read (the
// first one when none is enabled); other kinds of track are ignored.
struct SoundChoiceCase {
    // Becomes part of both the fixture's file name and the test's name, so it must be unique and
    // hold only letters, digits and underscores.
    const char *name;
    const char *dispositions;
    // Counted over all tracks of the movie: the video is 1 and the two sounds are 2 and 3.
    int32_t trackIndex;  // of the sound read
    int32_t sampleRate;

    // Without this, GoogleTest would print the raw bytes of the struct, pointers included, when a
    // case fails.
    friend void PrintTo(const SoundChoiceCase &c, std::ostream *os) { *os << c.name; }
};

class BridgeSoundChoice : public BridgeRun,
                          public ::testing::WithParamInterface<SoundChoiceCase> {};

TEST_P(BridgeSoundChoice, DescribesAndReadsOneSoundTrack) {
    const SoundChoiceCase &c = GetParam();
    ASSERT_TRUE(Open(MakeFixture(
        std::string("bridge_two_sounds_") + c.name + ".mov",
        std::string("-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=r=8000 "
                    "-f lavfi -i sine=r=11025 -map 0 -map 1 -map 2 -t 0.3 "
                    "-timecode 00:00:10:00 -c:v mpeg4 -c:a pcm_s16le ") +
            c.dispositions)));
    EXPECT_EQ(g_audioTrack.sampleRate, c.sampleRate);
    EXPECT_EQ(audio_.sampleRate, c.sampleRate);
    EXPECT_EQ(audio_.trackIndex, c.trackIndex);
    EXPECT_EQ(g_videoTrack.kind, QT_KIND_VIDEO);
    EXPECT_EQ(video_.trackIndex, 1);
    // The sound delivered is the described track's: 0.3 s of it at its rate.
    const Delivery run = TakeAll();
    uint64_t bytes = 0;
    for (const Sample &s : run.samples)
        if (s.track == c.trackIndex) bytes += s.bytes;
    // ffmpeg's -t 0.3 keeps a started sample.
    EXPECT_EQ(bytes, (uint64_t(c.sampleRate) * 3 + 9) / 10 * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, BridgeSoundChoice,
    ::testing::Values(SoundChoiceCase{"both_enabled", "", 2, 8000},
                      SoundChoiceCase{"first_disabled",
                                      "-disposition:a:0 0 -disposition:a:1 default", 3, 11025},
                      SoundChoiceCase{"none_enabled", "-disposition:a:0 0 -disposition:a:1 0", 2,
                                      8000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BridgeRun, SoundOnlyMovieAfterAVideoMovieHasNoVideo) {
    ASSERT_TRUE(Open(AvMovie()));
    ASSERT_NE(g_videoTrack.mediaDuration, 0);
    qt_reader_close();
    open_ = false;
    ASSERT_TRUE(Open(MakeFixture("bridge_sound.mov",
                                 "-f lavfi -i sine=r=8000 -t 0.5 -c:a pcm_s16be")));
    EXPECT_EQ(g_videoTrack.mediaDuration, 0);
    EXPECT_EQ(g_videoTrack.kind, 0);
    const Delivery run = TakeAll();
    EXPECT_TRUE(run.ended);
    for (const Sample &s : run.samples) EXPECT_EQ(s.track, 1);
}

// Sound whose compressed data is garbage past its first bytes: the converter
// fails on every read, and the bridge gives the sound up instead of asking
// for ever.
std::string CorruptSoundMovie() {
    const std::string path = testsupport::FixturePath("bridge_corrupt_aac.mp4");
    std::vector<uint8_t> bytes = testsupport::ReadFile(MakeFixture(
        "bridge_aac.mp4", "-f lavfi -i sine=r=44100 -t 1 -c:a aac -movflags +faststart"));
    const std::string text(bytes.begin(), bytes.end());
    const size_t mdat = text.find("mdat");
    if (mdat == std::string::npos) return "";
    uint32_t noise = 12345;
    for (size_t i = mdat + 200; i < bytes.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = uint8_t(noise >> 16);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_F(BridgeRun, SoundThatKeepsFailingEnds) {
    const std::string path = CorruptSoundMovie();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(Open(path));
    const Delivery run = TakeAll();
    EXPECT_TRUE(run.ended);
    // Each failed read shows as a call without a sample. The bound lies far below the 100000 calls
    // of TakeAll, so giving up late fails as well.
    EXPECT_LT(run.callsWithoutSample, 100);
}

// A copy of the first half of `path`.
std::string FirstHalf(const std::string &path, const std::string &name) {
    const std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    const std::string cut = testsupport::FixturePath(name);
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size() / 2));
    return cut;
}

// The packets of a file's video stream that lie wholly before its end (the
// one the cut went through is not).
size_t PicturesBeforeTheEnd(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " +
                         testsupport::ShellQuote(path) + " 2>/dev/null",
                     &out);
    const size_t fileSize = testsupport::ReadFile(path).size();
    size_t packets = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        long long pos = 0, size = 0;  // ffprobe writes the size first
        if (std::sscanf(line.c_str(), "%lld,%lld", &size, &pos) == 2 && pos >= 0 && size_t(pos + size) < fileSize)
            ++packets;
    }
    return packets;
}

struct CutCase {
    const char *name;
    const char *fixture;
    const char *args;
    bool video;
    bool sound;  // 16-bit mono, delivered as stored
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class CutDownloadRun : public BridgeRun, public testing::WithParamInterface<CutCase> {};

// Sample tables first and cut at half, as a download that stopped: every
// picture and every sound frame still there is delivered, each stream up to
// its own cut (as ffmpeg decodes them), then the reading ends as cut short,
// and keeps saying so.
TEST_P(CutDownloadRun, DeliversWhatIsThereThenEndsAsCutShort) {
    const CutCase &c = GetParam();
    const std::string whole = MakeFixture(c.fixture, c.args);
    const std::string cut = FirstHalf(whole, std::string("bridge_cut_") + c.fixture);
    const size_t presentPictures = c.video ? PicturesBeforeTheEnd(cut) : 0;
    const size_t presentSound = c.sound ? ffref::Decode(cut, "a:0", "s16le").size() : 0;
    if (c.video) {
        ASSERT_GT(presentPictures, 10u);
    }
    if (c.sound) {
        ASSERT_GT(presentSound, 1000u);
    }
    ASSERT_TRUE(Open(cut));
    const Delivery run = TakeAll();
    EXPECT_EQ(run.result, QT_READ_CUT_SHORT);
    size_t pictures = 0, soundBytes = 0;
    for (const Sample &s : run.samples) {
        if (s.track == video_.trackIndex) ++pictures;
        if (s.track == audio_.trackIndex) soundBytes += s.bytes;
    }
    EXPECT_EQ(pictures, presentPictures);
    EXPECT_EQ(soundBytes, presentSound);
    uint8_t *data = buffer_.data();
    uint32_t bytes = 0;
    int32_t track = 0;
    uint64_t start = 0, end = 0;
    EXPECT_EQ(qt_reader_next_sample(&data, &bytes, &track, &start, &end), QT_READ_CUT_SHORT);
    EXPECT_EQ(track, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CutDownloadRun,
    testing::Values(CutCase{"pictures", "bridge_whole_video.mov",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -c:v mpeg4 -g 12 "
                            "-movflags +faststart",
                            true, false},
                    CutCase{"sound", "bridge_whole_sound.mov",
                            "-f lavfi -i sine=r=8000:d=4 -c:a pcm_s16le -movflags +faststart", false, true},
                    // Each stream is read up to its own cut.
                    CutCase{"both", "bridge_whole_av.mov",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -f lavfi -i sine=r=8000:d=4 "
                            "-c:v mpeg4 -g 12 -c:a pcm_s16le -movflags +faststart",
                            true, true}),
    [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

TEST(ReaderBridge, FailedOpenIsPassedThrough) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(qt_reader_open(testsupport::FixturePath("bridge_missing.mov").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenMovieFile error.\n");
}

}  // namespace
