// Crafted y4m and wav files whose parameters no movie can have (picture
// sizes of zero, odd and huge, zero frame rates, sample rates of zero and
// huge, zero and many channels), converted to a qt movie by mediahost, read
// both by the host's own reader and through the module. Each must end with
// a movie or a refusal with a message, never a crash or a hang.
#include "tests/common/running/test_support.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

void Save(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A y4m stream header and two frames; a frame of more than 1 MB is cut to
// 1 MB, as a file that claims more than it holds.
std::string Y4m(int64_t width, int64_t height, const char *rate) {
    std::string text = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                       " F" + rate + " Ip A1:1 C420jpeg\n";
    const int64_t frame = width > 0 && height > 0 ? width * height * 3 / 2 : 16;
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

struct Crafted {
    const char *name;
    std::string bytes;
};

void CheckAll(const std::vector<Crafted> &files) {
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    hostile::Tally tally;
    for (const Crafted &f : files) {
        const std::string path = scratch + "/" + f.name;
        Save(path, f.bytes);
        tally.Add(hostile::ProbeAndConvert(path, std::string(f.name) + " (host reader)", scratch,
                                            {"--input-format", "host"}));
        tally.Add(hostile::ProbeAndConvert(path, std::string(f.name) + " (qt reader)", scratch));
    }
    printf("[ figures  ] %d cases, %d of %d runs with a result, slowest run %.2f s\n",
           tally.Cases(), tally.Results(), tally.Runs(), tally.SlowestSeconds());
    EXPECT_TRUE(tally.Faults().empty()) << tally.Report();
}

TEST(HostileWriterInputs, PictureSizesAndFrameRates) {
    CheckAll({
        {"w0_h0.y4m", Y4m(0, 0, "25:1")},
        {"w0_h24.y4m", Y4m(0, 24, "25:1")},
        {"w33_h17.y4m", Y4m(33, 17, "25:1")},
        {"w1_h1.y4m", Y4m(1, 1, "25:1")},
        {"w65536_h65536.y4m", Y4m(65536, 65536, "25:1")},
        {"w2147483647_h2.y4m", Y4m(2147483647, 2, "25:1")},
        {"rate_0_0.y4m", Y4m(32, 24, "0:0")},
        {"rate_25_0.y4m", Y4m(32, 24, "25:0")},
        {"rate_0_1.y4m", Y4m(32, 24, "0:1")},
        {"rate_1_2147483647.y4m", Y4m(32, 24, "1:2147483647")},
    });
}

TEST(HostileWriterInputs, SampleRatesAndChannels) {
    CheckAll({
        {"rate0.wav", Wav(2, 0)},
        {"rate1.wav", Wav(2, 1)},
        {"rate65536.wav", Wav(2, 65536)},
        {"rate1000000000.wav", Wav(1, 1000000000)},
        {"channels0.wav", Wav(0, 8000)},
        {"channels9.wav", Wav(9, 8000)},
        {"channels64.wav", Wav(64, 8000)},
        {"channels65535.wav", Wav(65535, 8000)},
    });
}

}  // namespace
