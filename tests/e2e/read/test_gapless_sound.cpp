// Gapless sound: an encoder's priming given by an iTunSMPB tag (iTunes,
// fdkaac and afconvert files) is left out as ffmpeg leaves it out, with or
// without an edit list, and after a seek; the stream starts where ffmpeg's
// decoded sound starts.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

uint32_t Be32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void PutBe32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

std::vector<uint8_t> Box(const char *type, const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> box(8 + payload.size());
    PutBe32(box, 0, uint32_t(box.size()));
    for (int i = 0; i < 4; ++i) box[size_t(4 + i)] = uint8_t(type[i]);
    std::copy(payload.begin(), payload.end(), box.begin() + 8);
    return box;
}

std::vector<uint8_t> Text(const std::string &text, size_t header) {
    std::vector<uint8_t> bytes(header, 0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The box `type` among the boxes in [from, to), as its offset; 0 for none.
size_t FindBox(const std::vector<uint8_t> &b, size_t from, size_t to, const char *type) {
    for (size_t at = from; at + 8 <= to;) {
        const uint32_t size = Be32(b, at);
        if (size < 8 || at + size > to) return 0;
        if (std::equal(type, type + 4, b.begin() + long(at) + 4)) return at;
        at += size;
    }
    return 0;
}

// A copy of `in` with an iTunSMPB item of `priming` frames (as iTunes writes
// it: mean 'com.apple.iTunes', name 'iTunSMPB', then the hex numbers) added
// to moov/udta/meta/ilst. The movie header must come after the media data,
// so that no chunk offset moves.
std::string WithITunSmpb(const std::string &in, const std::string &name, unsigned priming) {
    const std::string out = testsupport::FixturePath(name);
    std::vector<uint8_t> b = testsupport::ReadFile(in);
    const size_t moov = FindBox(b, 0, b.size(), "moov");
    EXPECT_TRUE(moov > 0 && FindBox(b, 0, moov, "mdat") > 0) << "moov after mdat";
    if (moov == 0) return out;
    const size_t udta = FindBox(b, moov + 8, moov + Be32(b, moov), "udta");
    const size_t meta = udta ? FindBox(b, udta + 8, udta + Be32(b, udta), "meta") : 0;
    const size_t ilst = meta ? FindBox(b, meta + 12, meta + Be32(b, meta), "ilst") : 0;
    EXPECT_NE(ilst, 0u) << "no moov/udta/meta/ilst";
    if (ilst == 0) return out;
    char numbers[200];
    snprintf(numbers, sizeof numbers, " 00000000 %08X 00000044 000000000000AC44", priming);
    std::string value = numbers;
    for (int i = 0; i < 8; ++i) value += " 00000000";
    std::vector<uint8_t> data = Text(value, 8);
    data[3] = 1;  // UTF-8 text
    std::vector<uint8_t> item = Box("mean", Text("com.apple.iTunes", 4));
    const std::vector<uint8_t> itemName = Box("name", Text("iTunSMPB", 4));
    const std::vector<uint8_t> itemData = Box("data", data);
    item.insert(item.end(), itemName.begin(), itemName.end());
    item.insert(item.end(), itemData.begin(), itemData.end());
    item = Box("----", item);
    b.insert(b.begin() + long(ilst + Be32(b, ilst)), item.begin(), item.end());
    for (size_t box : {moov, udta, meta, ilst}) PutBe32(b, box, Be32(b, box) + uint32_t(item.size()));
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), long(b.size()));
    return out;
}

// One second of 440 Hz AAC, without an edit list or with ffmpeg's (which
// leaves out 1024 frames of priming).
const char kNoEdits[] = "-f lavfi -i sine=f=440:r=44100:d=1 -c:a aac -use_editlist 0";
const char kEdits[] = "-f lavfi -i sine=f=440:r=44100:d=1 -c:a aac";

struct GaplessCase {
    const char *name;
    const char *base;      // fixture args
    unsigned priming;      // iTunSMPB's; 0 for no tag
    const char *ss;        // -ss for both tools (ffmpeg's input option); "" for none
    const char *t;         // -t for both tools (ffmpeg's output option)
    bool exact;            // PCM byte for byte; else the same length and, after the
                           // first block, SNR >= 60 dB (see below)
};

void PrintTo(const GaplessCase &c, std::ostream *os) { *os << c.name; }

std::string Movie(const GaplessCase &c) {
    const std::string base = MakeFixture(std::string("gapless-") + (c.base == kEdits ? "edits" : "plain") + ".m4a",
                                         c.base);
    if (c.priming == 0) return base;
    return WithITunSmpb(base, std::string("gapless-") + c.name + ".m4a", c.priming);
}

// Where ffmpeg's decoded sound begins: its first frame's time. (ffprobe's
// start_time says the same, except where an edit list starts the track
// before a longer priming ends: it then gives the edits' start.)
double FirstFrameSeconds(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams a -show_entries frame=pts_time -of csv=p=0 " +
                         ShellQuote(path),
                     &out);
    return atof(out.c_str());
}

class GaplessSound : public testing::TestWithParam<GaplessCase> {};

TEST_P(GaplessSound, IsFfmpegsSoundFromFfmpegsStart) {
    const GaplessCase &c = GetParam();
    const std::string in = Movie(c);
    scratch::Folder dir(std::string("gapless-") + c.name);
    const std::string ours = dir.File("ours.wav"), theirs = dir.File("theirs.raw");
    const std::string ss = *c.ss ? std::string(" -ss ") + c.ss : "";
    const std::string t = *c.t ? std::string(" -t ") + c.t : "";
    const auto run = hostrun::Convert("--quiet" + ss + t, in, ours);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y" + ss + " -i " + ShellQuote(in) + t +
                               " -f s16le " + ShellQuote(theirs)),
              0);
    const std::vector<uint8_t> ourPcm = ffref::FfmpegOutput(ours, "-f s16le");
    const std::vector<uint8_t> theirPcm = testsupport::ReadFile(theirs);
    ASSERT_FALSE(theirPcm.empty());
    if (c.exact) {
        EXPECT_TRUE(ourPcm == theirPcm) << ourPcm.size() << " bytes against " << theirPcm.size();
    } else {
        // After a seek ffmpeg decodes the packet at the time asked without
        // the one before it, so its first block (1024 frames) is not the
        // sound that plays there; this reader decodes that packet from the
        // one before. From the second block on the sound is the same, but
        // for samples rounded one step apart.
        EXPECT_EQ(ourPcm.size(), theirPcm.size());
        std::vector<int16_t> mine = compare::Samples16le(ourPcm), reference = compare::Samples16le(theirPcm);
        ASSERT_GT(reference.size(), 1024u);
        mine.erase(mine.begin(), mine.begin() + std::min<size_t>(1024, mine.size()));
        reference.erase(reference.begin(), reference.begin() + 1024);
        EXPECT_GE(compare::SoundSnr(mine, reference), 60.0);
    }
    if (*c.ss) return;
    const auto probe = hostrun::Mediahost("probe --json " + ShellQuote(in));
    ASSERT_EQ(probe.status, 0) << probe.err;
    const auto report = nlohmann::json::parse(probe.out);
    // The module's times are whole microseconds, cut.
    EXPECT_NEAR(atof(report["streams"][0]["start_time"].get<std::string>().c_str()),
                FirstFrameSeconds(in), 1.5e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Recipes, GaplessSound,
    testing::Values(
        GaplessCase{"tag_without_edits", kNoEdits, 0x400, "", "", true},
        GaplessCase{"longer_tag_without_edits", kNoEdits, 0x800, "", "", true},
        GaplessCase{"edits_alone", kEdits, 0, "", "", true},
        // The tag's priming, longer than the edits' 1024 frames, wins.
        GaplessCase{"tag_longer_than_the_edits", kEdits, 0x800, "", "", true},
        GaplessCase{"tag_without_edits_after_a_seek", kNoEdits, 0x400, "0.5", "0.3", false},
        GaplessCase{"tag_and_a_seek_into_the_priming", kNoEdits, 0x800, "0.01", "0.3", false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
