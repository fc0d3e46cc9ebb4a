// Crafted y4m and wav files whose parameters no movie can have (picture
// sizes of zero, odd and huge, zero frame rates, sample rates of zero and
// huge, zero and many channels), probed and converted to a qt movie by
// mediahost, read both by the host's own reader and through the module.
// Each row says how each run must end: refused with exit 1 and which words
// on standard error, or a report naming the stream, or a movie holding which
// streams as ffprobe reads them. Never a crash, a hang or a sanitizer report.
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "picture/I420Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

void Save(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A y4m stream header and two frames (odd sizes with chroma of ceil(W / 2)
// x ceil(H / 2), as YUV4MPEG2 lays them out); a frame of more than 1 MB is
// cut to 1 MB, as a file that claims more than it holds.
std::string Y4m(int64_t width, int64_t height, const char *rate) {
    std::string text = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                       " F" + rate + " Ip A1:1 C420jpeg\n";
    const int64_t whole = I420PictureOf(width, height).total();
    const int64_t frame = whole > 0 ? whole : 16;
    const size_t stored = size_t(frame < (1 << 20) ? frame : (1 << 20));
    for (int i = 0; i < 2; ++i) text += "FRAME\n" + std::string(stored, char(0x60 + i));
    return text;
}

void PutLE(std::string &s, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((value >> (8 * i)) & 0xFF);
}

// A 16-bit PCM wav with the given header fields and up to 200 whole sample
// frames (at least one byte when a frame has none).
std::string Wav(uint32_t channels, uint32_t rate) {
    const uint32_t frameBytes = channels * 2;
    const uint32_t frames = frameBytes ? std::max(1u, std::min(200u, 256000u / frameBytes)) : 0;
    const uint32_t dataBytes = frameBytes ? frames * frameBytes : 4000;
    std::string fmt;
    PutLE(fmt, 1, 2);  // PCM
    PutLE(fmt, channels, 2);
    PutLE(fmt, rate, 4);
    PutLE(fmt, rate * channels * 2, 4);
    PutLE(fmt, channels * 2, 2);
    PutLE(fmt, 16, 2);
    std::string s = "RIFF";
    PutLE(s, 4 + 8 + uint32_t(fmt.size()) + 8 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLE(s, uint32_t(fmt.size()), 4);
    s += fmt + "data";
    PutLE(s, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i) s += char(i * 37);
    return s;
}

using hostile::Ending;

struct Crafted {
    const char *name;
    std::string bytes;
    Ending hostProbe, qtProbe;  // probe with the host's reader, and through "qt"
    Ending convert;             // convert, the same with either reader
};

void CheckAll(const std::vector<Crafted> &files) {
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    for (const Crafted &f : files) {
        const std::string path = scratch + "/" + f.name;
        Save(path, f.bytes);
        SCOPED_TRACE(f.name);
        {
            SCOPED_TRACE("host reader");
            hostile::ExpectEndings(path, scratch, {"--input-format", "host"}, f.hostProbe,
                                   f.convert);
        }
        {
            SCOPED_TRACE("qt reader");
            hostile::ExpectEndings(path, scratch, {}, f.qtProbe, f.convert);
        }
    }
}

// The words the system's y4m reader gives for a picture size it refuses
// (ffmpeg says the same), and the qt reader's for a file it cannot open.
const char kY4mRefused[] = "Device or resource busy";
const char kNotAMovie[] = "not a movie the qt reader reads";

TEST(HostileWriterInputs, PictureSizesAndFrameRates) {
    const Ending sizeRefused{1, kY4mRefused};
    const Ending notAMovie{1, kNotAMovie};
    const Ending rate25{0, "32x24 [SAR 1:1 DAR 4:3], 25/1 fps"};
    // No rate, or none that can be: 25 frames a second, as ffmpeg reads it.
    const Ending twoPictures25{0, "video 32x24, 2 pictures over 48 of 1/600"};
    CheckAll({
        {"w0_h0.y4m", Y4m(0, 0, "25:1"), sizeRefused, notAMovie, sizeRefused},
        {"w0_h24.y4m", Y4m(0, 24, "25:1"), sizeRefused, notAMovie, sizeRefused},
        {"w33_h17.y4m", Y4m(33, 17, "25:1"), {0, "33x17"}, {0, "33x17"},
         {0, "video 33x17, 2 pictures over 48 of 1/600"}},
        {"w1_h1.y4m", Y4m(1, 1, "25:1"), {0, " 1x1 "}, {0, " 1x1 "},
         {0, "video 1x1, 2 pictures over 48 of 1/600"}},
        {"w65536_h65536.y4m", Y4m(65536, 65536, "25:1"), sizeRefused, notAMovie, sizeRefused},
        {"w2147483647_h2.y4m", Y4m(2147483647, 2, "25:1"), sizeRefused, notAMovie, sizeRefused},
        {"rate_0_0.y4m", Y4m(32, 24, "0:0"), rate25, rate25, twoPictures25},
        {"rate_25_0.y4m", Y4m(32, 24, "25:0"), rate25, rate25, twoPictures25},
        {"rate_0_1.y4m", Y4m(32, 24, "0:1"), rate25, rate25, twoPictures25},
        // A picture every 68 years: read as such, but no movie can hold it.
        {"rate_1_2147483647.y4m", Y4m(32, 24, "1:2147483647"), {0, "1/2147483647 fps"},
         {0, "1/2147483647 fps"},
         {1, "frame rate 1/2147483647 cannot be written: the movie gets no video"}},
    });
}

TEST(HostileWriterInputs, SampleRatesAndChannels) {
    const Ending unreadable{1, "nothing in the movie can be read"};
    CheckAll({
        {"rate0.wav", Wav(2, 0), {1, "not a media file this tool reads"}, {1, kNotAMovie},
         {1, "not a media file this tool reads"}},
        {"rate1.wav", Wav(2, 1), {0, "1 Hz, 2 channels"}, {0, "1 Hz, 2 channels"},
         {0, "audio 2 x 1 Hz, 200 samples"}},
        {"rate65536.wav", Wav(2, 65536), {0, "65536 Hz, 2 channels"}, {0, "65536 Hz, 2 channels"},
         {1, "sample rate 65536 Hz cannot be written: QuickTime sound rates go up to 65535 Hz"}},
        // Through "qt" sound faster than a 16.16 rate holds is read at the
        // largest whole fraction of its rate that fits (96000 Hz as 48000).
        {"rate1000000000.wav", Wav(1, 1000000000), {0, "1000000000 Hz, 1 channel"},
         {0, "65530 Hz, 1 channel"},
         {1, "sample rate 1000000000 Hz cannot be written: QuickTime sound rates go up to 65535 "
             "Hz"}},
        {"channels0.wav", Wav(0, 8000), {1, "nothing in the movie can be read (stream 0: no sample rate or channels)"},
         unreadable, {1, "nothing in the movie can be read (stream 0: no sample rate or channels)"}},
        {"channels9.wav", Wav(9, 8000), {0, "8000 Hz, 9 channels"}, {0, "8000 Hz, 9 channels"},
         {0, "audio 9 x 8000 Hz, 200 samples"}},
        {"channels64.wav", Wav(64, 8000), {0, "8000 Hz, 64 channels"}, {0, "8000 Hz, 64 channels"},
         {0, "audio 64 x 8000 Hz, 200 samples"}},
        {"channels65535.wav", Wav(65535, 8000),
         {1, "nothing in the movie can be read (stream 0: its pcm_s16le decoder does not take it)"},
         unreadable, {1, "its pcm_s16le decoder does not take it"}},
    });
}

}  // namespace
