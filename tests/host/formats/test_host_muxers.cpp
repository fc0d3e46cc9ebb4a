// The host's own muxers (y4m, wav, system FFmpeg) driven as the pipeline
// drives them, and checked by reading their files with ffmpeg.
#include "platform/host/mediahost/formats/byte_io.h"
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "picture/I420Picture.h"
#include "platform/host/mediahost/outputs/output_session.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mediahost {
namespace {

using testsupport::ReadFile;

using testsupport::ShellQuote;

// The value mixes the index, the seed and the index over eight, cut to a byte. With seed 1, byte 0
// is 17, byte 1 is 48, and byte 8 is (248 + 17) ^ 1 = 264, kept as 8. The shifted term stretches
// the repeat from 256 bytes to 2048, so shifted or swapped data shows in a comparison, and another
// seed gives another picture.
std::vector<uint8_t> Pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed * 17) ^ (i >> 3));
    return v;
}

// Reads a little-endian 32-bit field; the caller must see to it that four bytes follow `at`. The
// top byte is made unsigned before the shift, because a value of 0x80 or more would otherwise
// reach the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Gives each test a temporary directory of its own and two ways to run a whole output session:
// Write for a file by path, WriteFd for a descriptor that the test opened, such as a pipe.
class HostWritersTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp puts the final name into this array in place, so it has to be writable, and dir_
        // is copied from it only after the call.
        char pattern[] = "/tmp/mediahost-writers-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Runs after a failed assertion as well, so a test that stops early still has its files
    // removed.
    void TearDown() override { testsupport::Run("rm -rf " + ShellQuote(dir_)); }

    // ffmpeg's decoding of `path` as raw bytes in `format` (rawvideo/s16le).
    static std::vector<uint8_t> FfmpegRaw(const std::string &path, const std::string &args) {
        // The trailing "-" sends the decoded bytes to standard output, which is gathered here; a
        // string holds zero bytes as well as any others. The exit status is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        std::string out;
        EXPECT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " " + args + " -", &out),
                  0);
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    // Writes `pictures` (W x H I420) and `sound` blocks through `format`.
    void Write(AVOutputFormat *format, const std::string &path, int width, int height,
               const std::vector<std::vector<uint8_t>> &pictures, int channels,
               const std::vector<uint8_t> &sound, const std::string &muxer = "") {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // A failed ASSERT in WriteFd returns only from WriteFd, so the descriptor is closed here
        // either way. The session is gone by then, being local to that call.
        WriteFd(format, fd, width, height, pictures, channels, sound, muxer);
        close(fd);
    }

    // Takes the session through its order: create, add the streams, begin, write, finish. An empty
    // `pictures` or `sound` means that stream is not added, and the size or channel count given
    // for it goes unused. The descriptor stays the caller's to close.
    void WriteFd(AVOutputFormat *format, int fd, int width, int height,
                 const std::vector<std::vector<uint8_t>> &pictures, int channels,
                 const std::vector<uint8_t> &sound, const std::string &muxer = "") {
        std::string error;
        auto out = OutputSession::Create(format, "unused", fd, muxer, &error);
        ASSERT_NE(out, nullptr) << error;
        if (!pictures.empty()) {
            ASSERT_TRUE(out->AddVideo(CODEC_ID_RAWVIDEO, HostRawVideoCodec(true), width, height,
                                      {30000, 1001}, &error))
                << error;
        }
        if (!sound.empty()) {
            ASSERT_TRUE(out->AddAudio(CODEC_ID_PCM_S16LE, HostPcmCodec(true), 8000, channels,
                                      &error))
                << error;
        }
        ASSERT_TRUE(out->Begin(&error)) << error;
        // A picture's time is its index, counted in frames of the 30000/1001 rate given to
        // AddVideo.
        for (size_t i = 0; i < pictures.size(); ++i)
            ASSERT_TRUE(out->WriteVideo(pictures[i].data(), static_cast<int64_t>(i), &error))
                << error;
        // The frame size is asked for after Begin, and turned into bytes at two per sample and
        // channel. It has to be above zero when there is sound, or the loop below would not
        // advance.
        const size_t block = static_cast<size_t>(out->AudioFrameSize()) * channels * 2;
        for (size_t at = 0; at < sound.size(); at += block) {
            // The last block may be short. For 10000 bytes of stereo in 1024-frame blocks, the
            // blocks start at 0, 4096 and 8192 with times 0, 1024 and 2048, and the last one holds
            // 1808 bytes, or 452 frames.
            const size_t n = std::min(block, sound.size() - at);
            ASSERT_TRUE(out->WriteAudio(sound.data() + at, n,
                                        static_cast<int64_t>(at / (channels * 2)), &error))
                << error;
        }
        ASSERT_TRUE(out->Finish(&error)) << error;
        EXPECT_GT(out->BytePosition(), 0);
    }

    std::string dir_;
};

TEST_F(HostWritersTest, Y4mPicturesReadBackExactlyAtTheExactRate) {
    const I420Picture l = I420PictureOf(16, 8);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> all;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(Pattern(l.total(), i));
        all.insert(all.end(), pictures.back().begin(), pictures.back().end());
    }
    const std::string path = dir_ + "/p.y4m";
    Write(Y4mOutputFormat(), path, 16, 8, pictures, 1, Pattern(64, 9));  // sound is dropped
    const auto bytes = ReadFile(path);
    // Only the first 64 bytes are searched, enough for the text looked for; the three 192-byte
    // pictures make the file longer than that. rfind from position 0 tests for a prefix.
    const std::string header(bytes.begin(), bytes.begin() + 64);
    EXPECT_EQ(header.rfind("YUV4MPEG2 W16 H8 F30000:1001 Ip", 0), 0u) << header;
    EXPECT_NE(header.find("C420jpeg"), std::string::npos);
    EXPECT_EQ(FfmpegRaw(path, "-f rawvideo -pix_fmt yuv420p"), all);
    std::string rate;
    testsupport::Run("ffprobe -v error -show_entries stream=r_frame_rate -of csv=p=0 " + ShellQuote(path),
        &rate);
    // The rate must come back as the exact fraction, which a decimal such as 29.97 would not give.
    EXPECT_EQ(rate, "30000/1001\n");
}

TEST_F(HostWritersTest, Y4mOddSizeIsThePacketAsItIs) {
    // 5 x 3: the host's chroma planes are 3 x 2, as YUV4MPEG2's are; every
    // byte reaches ffmpeg where it was.
    const I420Picture l = I420PictureOf(5, 3);
    // Luma is 5 x 3 = 15 bytes and each chroma plane 6, 27 in all. Halves rounded down would give
    // planes of 2 x 1 and only 19 bytes.
    ASSERT_EQ(l.total(), 15 + 2 * 6);
    const std::vector<uint8_t> picture = Pattern(l.total(), 4);
    const std::string path = dir_ + "/odd.y4m";
    Write(Y4mOutputFormat(), path, 5, 3, {picture}, 1, {});
    EXPECT_EQ(FfmpegRaw(path, "-f rawvideo -pix_fmt yuv420p"), picture);
}

TEST_F(HostWritersTest, Y4mWithoutPicturesIsRefused) {
    std::string error;
    const int fd = open((dir_ + "/none.y4m").c_str(), O_WRONLY | O_CREAT, 0644);
    auto out = OutputSession::Create(Y4mOutputFormat(), "unused", fd, "", &error);
    ASSERT_TRUE(out->AddAudio(CODEC_ID_PCM_S16LE, HostPcmCodec(true), 8000, 1, &error));
    // Adding sound alone is accepted; the refusal comes at Begin, when the set of streams is
    // settled.
    EXPECT_FALSE(out->Begin(&error));
    EXPECT_NE(error.find("pictures"), std::string::npos) << error;
    close(fd);
}

TEST_F(HostWritersTest, WavSamplesAndHeaderSizes) {
    // 2500 stereo frames: two full 1024-frame blocks and a short one.
    const std::vector<uint8_t> sound = Pattern(2500 * 4, 1);
    const std::string path = dir_ + "/s.wav";
    Write(WavOutputFormat(), path, 0, 0, {}, 2, sound);
    const auto bytes = ReadFile(path);
    // 44 bytes is the plain PCM header: 12 for RIFF/WAVE, 24 for the format chunk and 8 for the
    // data chunk's head. With 10000 bytes of sound the file has 10044, the RIFF size at offset 4
    // is 10036 and the data size at offset 40 is 10000.
    ASSERT_EQ(bytes.size(), 44 + sound.size());
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 40), sound.size());
    EXPECT_EQ(FfmpegRaw(path, "-f s16le"), sound);
    std::string params;
    testsupport::Run("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " +
            ShellQuote(path),
        &params);
    EXPECT_EQ(params, "8000,2\n");
}

TEST_F(HostWritersTest, WavOnAPipeKeepsOpenSizesAndStillReads) {
    const std::vector<uint8_t> sound = Pattern(300 * 2, 2);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nobody reads until this returns, so the whole output, 44 + 600 bytes, must fit in the pipe
    // or the write would block for good.
    WriteFd(WavOutputFormat(), fds[1], 0, 0, {}, 1, sound);  // fits the pipe's buffer
    close(fds[1]);
    std::vector<uint8_t> bytes(1 << 16);
    // One read is enough: everything was written before it and the buffer is larger than the
    // output.
    const ssize_t n = read(fds[0], bytes.data(), bytes.size());
    close(fds[0]);
    ASSERT_EQ(n, static_cast<ssize_t>(44 + sound.size()));
    bytes.resize(static_cast<size_t>(n));
    // The lengths are not known when the header goes out and a pipe cannot be sought back, so both
    // size fields keep their largest value.
    EXPECT_EQ(Le32(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(bytes, 40), 0xFFFFFFFFu);
    const std::string path = dir_ + "/piped.wav";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(FfmpegRaw(path, "-f s16le"), sound);
}

TEST_F(HostWritersTest, SystemMuxerCarriesRawVideoAndPcm) {
    const I420Picture l = I420PictureOf(16, 8);
    const std::vector<std::vector<uint8_t>> pictures = {Pattern(l.total(), 5),
                                                        Pattern(l.total(), 6)};
    const std::vector<uint8_t> sound = Pattern(1500 * 2, 3);
    const std::string path = dir_ + "/m.nut";
    Write(SystemOutputFormat(), path, 16, 8, pictures, 1, sound, "nut");
    std::vector<uint8_t> video = pictures[0];
    video.insert(video.end(), pictures[1].begin(), pictures[1].end());
    // Each stream is picked with its own -map, since raw output has no container to keep pictures
    // and sound apart.
    EXPECT_EQ(FfmpegRaw(path, "-map 0:v -f rawvideo -pix_fmt yuv420p"), video);
    EXPECT_EQ(FfmpegRaw(path, "-map 0:a -f s16le"), sound);
}

TEST_F(HostWritersTest, SystemMuxerRefusesWhatItCannotHold) {
    std::string error;
    const int fd = open((dir_ + "/x.mp4").c_str(), O_WRONLY | O_CREAT, 0644);
    auto out = OutputSession::Create(SystemOutputFormat(), "unused", fd, "no-such-muxer", &error);
    ASSERT_TRUE(out->AddAudio(CODEC_ID_PCM_S16LE, HostPcmCodec(true), 8000, 1, &error));
    // The unknown muxer name passes Create and AddAudio and is reported only here, with the name
    // in the message.
    EXPECT_FALSE(out->Begin(&error));
    EXPECT_NE(error.find("no-such-muxer"), std::string::npos) << error;
    close(fd);
}

}  // namespace
}  // namespace mediahost
