// Broken and hostile inputs through `mediahost probe` and `mediahost convert`
// with the input format "qt": movies cut short at many points, movies with
// bytes flipped (fixed seed), files that are no movie at all, and the inputs
// the fuzzer once crashed on. Every case must end within seconds with a
// result or a clear refusal; none may crash or hang. The cut and flipped
// copies are many and varied, so they are held to that; the crafted claims
// and the files that are no movie say, row by row, how each run ends.
#include "tests/common/running/test_support.h"
#include "tests/common/running/hostile_checks.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

namespace {

using testsupport::MakeFixture;

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Where the movie's index (the 'moov' atom) starts and ends, or the whole
// file when there is none: the flips aim at it half of the time, because a
// flip in the media data mostly tests the decoders, not the reading.
std::pair<size_t, size_t> IndexRegion(const std::vector<uint8_t> &file) {
    for (size_t at = 4; at + 4 <= file.size(); ++at) {
        if (memcmp(&file[at], "moov", 4) != 0) continue;
        const size_t start = at - 4;
        const size_t size = size_t(file[start]) << 24 | size_t(file[start + 1]) << 16 |
                            size_t(file[start + 2]) << 8 | file[start + 3];
        if (size >= 8 && start + size <= file.size()) return {start, start + size};
    }
    return {0, file.size()};
}

// Cut points: inside the first atom headers, then spread over the file.
std::vector<size_t> CutPoints(size_t size) {
    std::vector<size_t> cuts = {1, 4, 8, 12, 16, 40, 100};
    for (int percent : {10, 25, 40, 50, 60, 75, 90, 98}) cuts.push_back(size * size_t(percent) / 100);
    cuts.push_back(size - 1);
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [size](size_t c) { return c >= size; }),
               cuts.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// `variant` copies of the file with 1 to 16 bytes changed each.
std::vector<uint8_t> Flipped(const std::vector<uint8_t> &file, std::mt19937 &random,
                             bool inIndex) {
    std::vector<uint8_t> copy = file;
    const auto region = inIndex ? IndexRegion(file) : std::make_pair(size_t(0), file.size());
    std::uniform_int_distribution<size_t> where(region.first, region.second - 1);
    std::uniform_int_distribution<int> count(1, 16), mask(1, 255);
    for (int n = count(random); n > 0; --n) copy[where(random)] ^= uint8_t(mask(random));
    return copy;
}

struct Fixture {
    const char *name;
    const char *ffmpegArgs;
};

// Cases print by name in test listings.
void PrintTo(const Fixture &c, std::ostream *os) { *os << c.name; }

const char kPictures[] = "-f lavfi -i testsrc=size=32x24:rate=10 ";
const char kSound[] = "-f lavfi -i sine=frequency=440:sample_rate=8000 ";

const Fixture kFixtures[] = {
    {"z_h264_aac.mov", "-c:v libx264 -preset ultrafast -c:a aac -b:a 16k"},
    {"z_h264_aac_faststart.mp4", "-c:v libx264 -preset ultrafast -c:a aac -b:a 16k "
                                 "-movflags +faststart"},
    {"z_mpeg4_twos.mov", "-c:v mpeg4 -c:a pcm_s16be"},
    {"z_mjpeg_sowt.mov", "-c:v mjpeg -q:v 20 -c:a pcm_s16le"},
    {"z_ima4_sound.mov", "-vn -c:a adpcm_ima_qt"},
    {"z_pcm.wav", "-vn -c:a pcm_s16le"},
};

class BrokenMovie : public ::testing::TestWithParam<Fixture> {
protected:
    std::vector<uint8_t> Original() {
        const Fixture &f = GetParam();
        const std::string path = MakeFixture(
            f.name, std::string(kPictures) + kSound + "-t 0.5 " + f.ffmpegArgs);
        return testsupport::ReadFile(path);
    }

    void Check(const std::vector<uint8_t> &bytes, const std::string &label) {
        const std::string input = scratch_ + "/input" + strrchr(GetParam().name, '.');
        WriteBytes(input, bytes);
        tally_.Add(hostile::ProbeAndConvert(input, label, scratch_));
    }

    void TearDown() override {
        printf("[ figures  ] %s: %d cases, %d of %d runs with a result, slowest run %.2f s\n",
               GetParam().name, tally_.Cases(), tally_.Results(), tally_.Runs(),
               tally_.SlowestSeconds());
        EXPECT_TRUE(tally_.Faults().empty()) << tally_.Report();
    }

    std::string scratch_ = scratch::FolderOfThisTest("hostile_");
    hostile::Tally tally_;
};

TEST_P(BrokenMovie, CutShortAtManyPoints) {
    const std::vector<uint8_t> file = Original();
    ASSERT_GT(file.size(), 200u);
    for (size_t cut : CutPoints(file.size()))
        Check({file.begin(), file.begin() + long(cut)}, "cut at " + std::to_string(cut));
}

TEST_P(BrokenMovie, BytesFlipped) {
    const std::vector<uint8_t> file = Original();
    ASSERT_GT(file.size(), 200u);
    std::mt19937 random(20261222u + unsigned(file.size()));
    for (int variant = 0; variant < 16; ++variant) {
        const bool inIndex = variant % 2 == 0;
        Check(Flipped(file, random, inIndex),
              "flip variant " + std::to_string(variant) + (inIndex ? " (index)" : " (anywhere)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenMovie, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                             std::string name = info.param.name + 2;  // without "z_"
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Sets the picture size that a movie's index claims (the first sample
// description of `format` and the track header), as a broken or hostile
// file may claim any size whatever its samples hold.
bool ClaimPictureSize(std::vector<uint8_t> &file, const char *format, uint16_t width,
                      uint16_t height) {
    const auto find = [&](const char *tag, size_t from) {
        for (size_t at = from; at + 4 <= file.size(); ++at)
            if (memcmp(&file[at], tag, 4) == 0) return at;
        return file.size();
    };
    // Sample entry: size, format, 6 reserved, data reference, version,
    // revision, vendor, temporal and spatial quality, then width and height.
    const size_t entry = find(format, find("stsd", 0));
    const size_t sizeAt = entry + 4 + 6 + 2 + 2 + 2 + 4 + 4 + 4;
    const size_t header = find("tkhd", 0);
    if (sizeAt + 4 > file.size() || header < 4 || header >= file.size()) return false;
    const size_t headerEnd = header - 4 + (size_t(file[header - 4]) << 24 |
                                           size_t(file[header - 3]) << 16 |
                                           size_t(file[header - 2]) << 8 | file[header - 1]);
    if (headerEnd > file.size()) return false;
    const uint8_t claimed[4] = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8),
                                uint8_t(height)};
    memcpy(&file[sizeAt], claimed, 4);
    // The track header's width and height are 16.16 fixed-point numbers.
    const uint8_t fixed[8] = {claimed[0], claimed[1], 0, 0, claimed[2], claimed[3], 0, 0};
    memcpy(&file[headerEnd - 8], fixed, 8);
    return true;
}

// Uncompressed pictures take their size from the index alone: a claimed size
// that the samples do not hold must not make the reader read or write past
// them, nor allocate without bound.
TEST(ClaimedPictureSize, SizesTheSamplesDoNotHoldEndAsEachRowSays) {
    const std::vector<uint8_t> original = testsupport::ReadFile(
        MakeFixture("z_raw_ulaw.mov", std::string(kPictures) + kSound +
                                          "-t 0.3 -c:v rawvideo -pix_fmt rgb24 -c:a pcm_mulaw"));
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    using hostile::Ending;
    const std::string sound = "audio 1 x 8000 Hz, 2400 samples";
    const char tooLarge[] = "QuickTime draws pictures up to 8191x32767";
    const struct {
        uint16_t width, height;
        Ending probe, convert;
    } claims[] = {
        // No picture of no size can be drawn: the track is left out, with a line.
        {0, 0, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
        {0, 24, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
        // Samples larger than the claim: each picture is read from its start.
        {1, 1, {0, "1x1 [SAR 1:1"}, {0, "video 1x1, 3 pictures over 180 of 1/600; " + sound}},
        {33, 17, {0, "33x17 [SAR 1:1"},
         {0, "video 33x17, 3 pictures over 180 of 1/600; " + sound}},
        // Samples smaller than the claim decode to nothing; the sound is kept.
        {64, 48, {0, "64x48 [SAR 1:1"}, {0, sound}},
        {16000, 16000, {0, "not read: QuickTime draws pictures up to 8191 wide"},
         {0, sound, "QuickTime draws pictures up to 8191 wide"}},
        {65535, 65535, {0, "not read: "}, {0, sound, "cannot be decoded: it is left out"}},
        {65535, 1, {0, std::string("not read: ") + tooLarge}, {0, sound, tooLarge}},
    };
    for (const auto &c : claims) {
        std::vector<uint8_t> file = original;
        ASSERT_TRUE(ClaimPictureSize(file, "raw ", c.width, c.height));
        SCOPED_TRACE("claims " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = scratch + "/input.mov";
        WriteBytes(path, file);
        hostile::ExpectEndings(path, scratch, {}, c.probe, c.convert);
    }
}

// A version 2 sound description holds its channel count in 32 bits: a count
// that no frame or packet size holds must not overflow the arithmetic of the
// sound's layout (the sanitizers catch it), whatever else becomes of it.
TEST(ClaimedSoundChannels, CountsNoFrameHoldsEndAsEachRowSays) {
    // Rates above 65535 Hz take the version 2 description.
    const struct {
        const char *name;
        const char *codec;
    } sounds[] = {{"z_v2_lpcm.mov", "pcm_s16be"}, {"z_v2_ima4.mov", "adpcm_ima_qt"}};
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    using hostile::Ending;
    // What the reader keeps is converted; the qt output then refuses the
    // sound's 96 kHz, which no 16.16 rate holds.
    const Ending rateRefused{1, "sample rate 96000 Hz cannot be written"};
    const Ending nothingRead{1, "nothing in the movie can be read"};
    const Ending notAMovie{1, "not a movie the qt reader reads"};
    const struct {
        const char *codec;
        uint32_t channels;
        Ending probe, convert;
    } claims[] = {
        // No count at all: read as one channel.
        {"pcm_s16be", 0u, {0, "96000 Hz, 1 channel"}, rateRefused},
        // Three channels' frames over two channels' bytes: a third of the time is there.
        {"pcm_s16be", 3u, {0, "96000 Hz, 3 channels", "the file is cut short"}, rateRefused},
        {"pcm_s16be", 0x10000u, nothingRead, nothingRead},
        {"pcm_s16be", 0x7FFFFFFFu, nothingRead, nothingRead},
        {"pcm_s16be", 0xFFFFFFFFu, notAMovie, notAMovie},
        {"adpcm_ima_qt", 0u, {0, "96000 Hz, 1 channel"}, rateRefused},
        {"adpcm_ima_qt", 3u, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0x10000u, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0x7FFFFFFFu, nothingRead, nothingRead},
        {"adpcm_ima_qt", 0xFFFFFFFFu, notAMovie, notAMovie},
    };
    for (const auto &sound : sounds) {
        const std::vector<uint8_t> original = testsupport::ReadFile(MakeFixture(
            sound.name, std::string("-f lavfi -i sine=r=96000 -t 0.2 -c:a ") + sound.codec));
        const uint8_t stsd[] = {'s', 't', 's', 'd'};
        const auto at = std::search(original.begin(), original.end(), std::begin(stsd), std::end(stsd));
        ASSERT_NE(at, original.end()) << sound.name;
        // The entry follows the list's version and count; its version at 16,
        // its channel count at 48 (after the 64-bit rate).
        const size_t entry = size_t(at - original.begin()) + 12;
        ASSERT_LE(entry + 52, original.size());
        ASSERT_EQ(original[entry + 17], 2) << sound.name << ": not a version 2 description";
        for (const auto &c : claims) {
            if (strcmp(c.codec, sound.codec) != 0) continue;
            SCOPED_TRACE(std::string(sound.codec) + " claims " + std::to_string(c.channels) +
                         " channels");
            std::vector<uint8_t> file = original;
            const uint8_t count[4] = {uint8_t(c.channels >> 24), uint8_t(c.channels >> 16),
                                      uint8_t(c.channels >> 8), uint8_t(c.channels)};
            memcpy(&file[entry + 48], count, 4);
            const std::string path = scratch + "/channels.mov";
            WriteBytes(path, file);
            hostile::ExpectEndings(path, scratch, {}, c.probe, c.convert);
        }
    }
}

// An AVI whose stream header claims years between its frames (a damaged
// scale): its pictures come out each once, never repeated without bound
// to fill the frames of those years.
TEST(ClaimedFrameClock, YearsBetweenFramesGiveBoundedOutput) {
    std::vector<uint8_t> file = testsupport::ReadFile(
        MakeFixture("z_clock_25.avi", "-f lavfi -i testsrc=size=32x24:rate=25 -t 2 -c:v mpeg4"));
    const uint8_t header[] = {'s', 't', 'r', 'h'};
    const auto at = std::search(file.begin(), file.end(), std::begin(header), std::end(header));
    ASSERT_NE(at, file.end());
    // The scale follows type, handler, flags, priority, language and the
    // initial frames; frames last scale / rate seconds (here 25 per second).
    const size_t scaleAt = size_t(at - file.begin()) + 8 + 20;
    ASSERT_LE(scaleAt + 4, file.size());
    const uint8_t years[4] = {0x01, 0x00, 0x00, 0xFF};  // 0xFF000001, little-endian
    memcpy(&file[scaleAt], years, 4);
    const std::string path = scratch::FolderOfThisTest("hostile_") + "/clock.avi";
    WriteBytes(path, file);

    const size_t picture = 32 * 24 * 3 / 2 + 6;  // a frame line and its planes
    const size_t pictures = 50, limit = 200 * picture;
    std::string bytes;
    ASSERT_EQ(testsupport::Run(testsupport::BinPath("mediahost") +
                                   " convert --no-audio --quiet " + testsupport::ShellQuote(path) +
                                   " -f y4m - 2>/dev/null | head -c " + std::to_string(limit) +
                                   " | wc -c",
                               &bytes),
              0);
    const size_t written = std::stoul(bytes);
    EXPECT_GT(written, picture);
    EXPECT_LE(written, pictures * picture + 200) << "pictures repeated for the claimed years";
}

// Files that are no movie: each is refused with a message.
TEST(NoMovie, EmptyTextZeroAndMissingFilesAreRefused) {
    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *says;  // on standard error, for probe and convert alike
    };
    const std::string text = "This is a text file, not a movie.\n";
    const char notAMovie[] = "not a movie the qt reader reads";
    // An atom header that claims 4 GB, and a bare media atom without an index.
    const std::vector<Case> cases = {
        {"empty.mov", {}, notAMovie},
        {"text.mov", {text.begin(), text.end()}, notAMovie},
        {"zeros.mov", std::vector<uint8_t>(4096, 0), notAMovie},
        {"huge_atom.mov", {0xFF, 0xFF, 0xFF, 0xFF, 'm', 'o', 'o', 'v', 0, 0, 0, 8, 'm', 'v', 'h', 'd'},
         "the file is cut short (its movie header runs past its end)"},
        {"media_only.mov", {0, 0, 0, 16, 'm', 'd', 'a', 't', 1, 2, 3, 4, 5, 6, 7, 8}, notAMovie},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch + "/" + c.name;
        WriteBytes(path, c.bytes);
        hostile::ExpectEndings(path, scratch, {}, {1, c.says}, {1, c.says});
    }
    const auto refused = [&](const std::string &path, const std::string &says) {
        SCOPED_TRACE(path);
        hostile::ExpectEndings(path, scratch, {}, {1, says}, {1, says});
    };
    refused(scratch + "/missing.mov", "missing.mov: No such file or directory");
    refused(scratch, ": is a folder");
    // Opening a FIFO that nothing writes to waits for a writer forever;
    // neither a movie file nor a convertible input, it is refused at once.
    const char notSeekable[] = ": not a regular file (the qt reader needs a file it can seek";
    const std::string fifo = scratch + "/fifo.mov";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused(fifo, notSeekable);
    unlink(fifo.c_str());
    refused("/dev/zero", notSeekable);
}

// Inputs the fuzzer found faults with, kept once the faults were fixed.
TEST(FuzzRegressions, KeptInputsEndSoundly) {
    const std::string folder = std::string(QTP_SOURCE_DIR) + "/tests/fuzz/regressions";
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.' && strcmp(entry->d_name, "README.md") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());

    const std::string scratch = scratch::FolderOfThisTest("hostile_");
    hostile::Tally tally;
    for (const auto &name : names)
        tally.Add(hostile::ProbeAndConvert(folder + "/" + name, name, scratch));
    printf("[ figures  ] %d kept inputs, slowest run %.2f s\n", tally.Cases(),
           tally.SlowestSeconds());
    EXPECT_TRUE(tally.Faults().empty()) << tally.Report();
}

}  // namespace
