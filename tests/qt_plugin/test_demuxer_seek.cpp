// Seeking through the input format "qt": after a seek the pictures start at
// the key frame shown at or before the time (as ffprobe lists them), they are
// the pictures ffmpeg decodes there, the sound starts at the same instant
// and plays on as ffmpeg decodes it; a seek at or past the end fails.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "qt_plugin/plugin_records.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Each test makes a movie with ffmpeg, opens it straight through qt_demuxer and copies what
// read_packet yields into Packet values. The fixture holds one format context, and every read goes
// on from where the last read or successful seek left it, so the order of Open, read_seek and
// ReadAll matters. The table-driven test compares what follows a seek with ffprobe's times and
// ffmpeg's decoded bytes. The remaining tests compare the demuxer with itself: after refused
// seeks, after a rewind from the end, and on a context that was never opened.
struct Packet {
    int stream = -1;
    int64_t pts = 0;
    int64_t duration = 0;
    std::vector<uint8_t> bytes;
};

// Display times (µs) of the first video stream's key frames.
std::vector<int64_t> KeyFrameTimes(const std::string &path) {
    // The two listings are paired by position: the nth frame line ffprobe prints takes the nth
    // display time. The pts it prints counts in the stream's time base, so it only serves to
    // recognise a frame line.
    const std::vector<int64_t> all = ffref::VideoFrameTimes(path);
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pts "
                     "-of csv=p=0 " + ShellQuote(path),
                     &out);
    // One "key,pts" line a frame; side data adds lines of its own.
    std::vector<int64_t> keys;
    std::istringstream lines(out);
    std::string line;
    size_t frame = 0;
    while (std::getline(lines, line) && frame < all.size()) {
        int key = 0;
        long long pts = 0;
        // A skipped line must not advance the frame index, or every later key frame would get a
        // neighbour's time.
        if (sscanf(line.c_str(), "%d,%lld", &key, &pts) != 2) continue;
        if (key == 1) keys.push_back(all[frame]);
        ++frame;
    }
    return keys;
}

class Seek : public ::testing::Test {
protected:
    // read_close runs only after a read_header that succeeded; the context itself exists from
    // construction, so it is freed either way, and last.
    void TearDown() override {
        if (open_) qt_demuxer.read_close(s_);
        av_free_format_context(s_);
    }

    void Open(const std::string &path) {
        strncpy(s_->filename, path.c_str(), sizeof s_->filename - 1);
        ASSERT_EQ(qt_demuxer.read_header(s_, nullptr), 0);
        open_ = true;
    }

    // Every packet up to the end (or `limit` of them).
    std::vector<Packet> ReadAll(size_t limit = 100000) {
        // A call may return 0 without delivering anything. The stream index is preset to -7, so
        // one still holding -7 marks such a call, and it is skipped. The cap on calls ends the
        // loop even if the demuxer never reports the end with -1.
        std::vector<Packet> packets;
        for (int call = 0; call < 200000 && packets.size() < limit; ++call) {
            AVPacket pkt{};
            pkt.stream_index = -7;
            const int result = qt_demuxer.read_packet(s_, &pkt);
            if (result == -1) break;
            EXPECT_EQ(result, 0);
            if (pkt.stream_index == -7) continue;
            Packet p;
            p.stream = pkt.stream_index;
            p.pts = pkt.pts;
            p.duration = pkt.duration;
            p.bytes.assign(pkt.data, pkt.data + pkt.size);
            packets.push_back(std::move(p));
        }
        return packets;
    }

    // Gives the first stream of the type, or -1 when the movie has none, which the callers use as
    // "absent".
    int StreamOf(CodecType type) const {
        for (unsigned i = 0; i < s_->nb_streams; ++i)
            if (s_->streams[i]->codec->codec_type == type) return int(i);
        return -1;
    }

    AVFormatContext *s_ = av_alloc_format_context();
    bool open_ = false;
};

struct SeekCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;
    int width, height;     // 0 when there is no video
    int sampleRate;        // 0 when there is no sound
    bool exactSound;       // PCM: the samples are ffmpeg's, byte for byte
    double minPsnr;        // against ffmpeg's pictures (full-range JPEG is converted)
    std::vector<int64_t> targets;  // µs
};

// GoogleTest finds this overload by its name and prints the row's name instead of its raw bytes.
void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }

// At 25 pictures a second, -g 20 with scene cuts off puts the H.264 key frames 800000 µs apart. So
// 390000 goes back to 0, 800000 stays, 1250000 goes back to 800000 and 2999000 to 2400000. In the
// JPEG movie every picture is a key frame, so 350000 goes back only to 300000.
const SeekCase kCases[] = {
    {"LongGopH264WithPcm", "seek_h264.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=22050 -t 3 "
     "-c:v libx264 -preset ultrafast -g 20 -bf 2 -sc_threshold 0 -pix_fmt yuv420p "
     "-c:a pcm_s16le",
     64, 48, 22050, true, 99, {0, 390000, 800000, 1250000, 2999000}},
    {"IntraOnlyJpegWithPcm", "seek_mjpeg.mov",
     "-f lavfi -i testsrc=size=48x32:rate=10 -f lavfi -i sine=f=300:r=8000 -t 2 "
     "-c:v mjpeg -q:v 3 -c:a pcm_s16be",
     48, 32, 8000, true, 40, {350000, 1000000, 1950000}},
    {"AacSoundOnly", "seek_aac.mov",
     "-f lavfi -i sine=f=500:r=44100 -t 2 -c:a aac -b:a 64k",
     0, 0, 44100, false, 0, {500000, 1234567}},
};

class SeekCases : public Seek, public ::testing::WithParamInterface<SeekCase> {};

// All targets of a row run on the same open context, so each seek after the first starts from the
// end of the movie.
TEST_P(SeekCases, StartAtTheKeyFrameWithFfmpegsPicturesAndSound) {
    const SeekCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    Open(path);
    const int video = StreamOf(CODEC_TYPE_VIDEO), audio = StreamOf(CODEC_TYPE_AUDIO);
    ASSERT_EQ(video >= 0, c.width > 0);
    ASSERT_EQ(audio >= 0, c.sampleRate > 0);

    const std::vector<int64_t> frameTimes = video >= 0 ? ffref::VideoFrameTimes(path)
                                                       : std::vector<int64_t>();
    const std::vector<int64_t> keyTimes = video >= 0 ? KeyFrameTimes(path)
                                                     : std::vector<int64_t>();
    const std::vector<uint8_t> pictures =
        video >= 0 ? ffref::FfmpegOutput(path, "-map 0:v -f rawvideo -pix_fmt yuv420p")
                   : std::vector<uint8_t>();
    const std::vector<uint8_t> sound =
        audio >= 0 ? ffref::FfmpegOutput(path, "-map 0:a -f s16le -c:a pcm_s16le")
                   : std::vector<uint8_t>();
    // yuv420p takes one and a half bytes a pixel: 64 x 48 gives 4608. Picture n of ffmpeg's raw
    // output therefore starts at n * pictureBytes.
    const size_t pictureBytes = size_t(c.width) * c.height * 3 / 2;
    const size_t frameBytes = 2 * (audio >= 0 ? size_t(s_->streams[audio]->codec->channels) : 1);

    for (int64_t target : c.targets) {
        SCOPED_TRACE("seek to " + std::to_string(target) + " us");
        ASSERT_EQ(qt_demuxer.read_seek(s_, 0, target, 0), 0);
        const std::vector<Packet> packets = ReadAll();
        ASSERT_FALSE(packets.empty());

        // Without video there is no key frame to go back to, so the sound is expected from the
        // target itself.
        int64_t soundFrom = target;
        if (video >= 0) {
            // upper_bound finds the first key frame after the target, so the one before it is at
            // or before the target, also when the two are equal. The assertion keeps key - 1
            // inside the list.
            auto key = std::upper_bound(keyTimes.begin(), keyTimes.end(), target);
            ASSERT_NE(key, keyTimes.begin());
            const int64_t keyTime = *(key - 1);
            soundFrom = keyTime;
            // The key frame's place among all pictures; from here n walks through ffmpeg's
            // pictures in step with the packets.
            const size_t first =
                size_t(std::lower_bound(frameTimes.begin(), frameTimes.end(), keyTime) -
                       frameTimes.begin());
            size_t n = first;
            for (const Packet &p : packets) {
                if (p.stream != video) continue;
                // This and the size check below must stop the test, since the comparison reads
                // pictureBytes at picture n from both buffers.
                ASSERT_LT(n, frameTimes.size());
                EXPECT_NEAR(p.pts, frameTimes[n], 2) << "picture " << n;
                ASSERT_EQ(p.bytes.size(), pictureBytes);
                const double psnr =
                    compare::PicturePsnr(p.bytes.data(), pictures.data() + n * pictureBytes, pictureBytes);
                EXPECT_GE(psnr, c.minPsnr) << "picture " << n;
                ++n;
            }
            EXPECT_EQ(n, frameTimes.size()) << "the pictures go on to the last one";
            EXPECT_GT(n, first);
        }
        if (audio >= 0) {
            std::vector<uint8_t> pcm;
            int64_t soundStart = -1, expectedPts = -1;
            for (const Packet &p : packets) {
                if (p.stream != audio) continue;
                if (soundStart < 0) soundStart = expectedPts = p.pts;
                EXPECT_EQ(p.pts, expectedPts) << "each block starts where the last ended";
                expectedPts = p.pts + p.duration;
                pcm.insert(pcm.end(), p.bytes.begin(), p.bytes.end());
            }
            // Still -1 if no sound packet came, and the offset below would be meaningless.
            ASSERT_GE(soundStart, 0);
            // The sound restarts at the start of the media sample holding
            // the instant: PCM exactly there, compressed sound within a packet.
            EXPECT_LE(soundStart, soundFrom);
            // 23220 µs is one AAC packet: 1024 samples at 44100 Hz last 23219.95 µs.
            EXPECT_GE(soundStart, soundFrom - (c.exactSound ? 1000 : 23220));
            // Block times are whole microseconds, cut down: round back.
            const size_t offset =
                size_t((soundStart * c.sampleRate + 500000) / 1000000) * frameBytes;
            // Sample 1 at 22050 Hz lies at 45.35 µs and is stored as 45; adding half a million
            // before dividing gives 1 again, where plain division would give 0.
            ASSERT_LE(offset, sound.size());
            const std::vector<uint8_t> expected(sound.begin() + long(offset), sound.end());
            if (c.exactSound) {
                EXPECT_TRUE(pcm == expected) << pcm.size() << " bytes against " << expected.size();
            } else {
                // One block either way; after the first block the same sound,
                // within what the decoder's state from before the restart
                // adds (a few steps of 32768).
                EXPECT_NEAR(double(pcm.size()), double(expected.size()), 1024.0 * frameBytes);
                const size_t from = 1024 * frameBytes;
                const size_t common = std::min(pcm.size(), expected.size());
                // Both ranges below start at from, so the shared part must reach beyond it.
                ASSERT_GT(common, from);
                EXPECT_LE(compare::MaxSampleDifference(
                              std::vector<uint8_t>(pcm.begin() + long(from), pcm.begin() + long(common)),
                              std::vector<uint8_t>(expected.begin() + long(from),
                                                   expected.begin() + long(common))),
                          32);
            }
        }
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Movies, SeekCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SeekCase> &info) {
                             return std::string(info.param.name);
                         });

// The movie lasts 2 s, so 2000000 is already refused: the end itself holds no picture. Pictures
// are 100000 µs apart, which gives the expected next time.
TEST_F(Seek, AtOrPastTheEndFailsAndReadingGoesOnWhereItWas) {
    Open(MakeFixture("seek_mjpeg.mov",
                     "-f lavfi -i testsrc=size=48x32:rate=10 -f lavfi -i sine=f=300:r=8000 "
                     "-t 2 -c:v mjpeg -q:v 3 -c:a pcm_s16be"));
    // At least one of these packets must be a picture, or lastVideo stays -1 and the comparison
    // has no base.
    const std::vector<Packet> firstFew = ReadAll(3);
    ASSERT_EQ(firstFew.size(), 3u);
    for (int64_t target : {int64_t(2000000), int64_t(2000001), int64_t(60000000)})
        EXPECT_EQ(qt_demuxer.read_seek(s_, -1, target, 0), -1) << target;
    const std::vector<Packet> rest = ReadAll();
    ASSERT_FALSE(rest.empty());
    int64_t lastVideo = -1;
    for (const Packet &p : firstFew)
        if (p.stream == 0) lastVideo = p.pts;
    for (const Packet &p : rest)
        if (p.stream == 0) {
            EXPECT_EQ(p.pts, lastVideo + 100000) << "the next picture after the failed seeks";
            break;
        }
}

// Having read to the end must leave nothing behind that a seek to 0 does not undo. Packets are
// compared by index, so the interleaving of sound and pictures has to repeat too.
TEST_F(Seek, BackToTheStartAfterTheEndReadsEverythingAgain) {
    Open(MakeFixture("seek_h264.mov",
                     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=22050 "
                     "-t 3 -c:v libx264 -preset ultrafast -g 20 -bf 2 -sc_threshold 0 "
                     "-pix_fmt yuv420p -c:a pcm_s16le"));
    const std::vector<Packet> once = ReadAll();
    ASSERT_EQ(qt_demuxer.read_seek(s_, 0, 0, 0), 0);
    const std::vector<Packet> twice = ReadAll();
    ASSERT_EQ(once.size(), twice.size());
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(once[i].stream, twice[i].stream) << i;
        EXPECT_EQ(once[i].pts, twice[i].pts) << i;
        EXPECT_TRUE(once[i].bytes == twice[i].bytes) << i;
    }
}

// read_header never ran here, so the seek must report failure on a context with no movie behind
// it, and there is nothing to read_close.
TEST(SeekWithoutMovie, Fails) {
    AVFormatContext *s = av_alloc_format_context();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qt_demuxer.read_seek(s, 0, 0, 0), -1);
    av_free_format_context(s);
}

}  // namespace
