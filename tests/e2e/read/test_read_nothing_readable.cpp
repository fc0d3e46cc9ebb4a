// Movies with nothing that can be read: text alone, no track at all, a
// track whose decoder the system lacks, an initialization segment with no
// samples, tracks that are encrypted. probe lists what is there, then says
// that nothing in the movie can be read and exits 1, as convert does; the
// lines about the tracks come first, and nothing is written.
#include "tests/common/fixtures/undecodable_movies.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace {

using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

std::string WriteFixture(const std::string &name, const std::string &bytes) {
    const std::string path = FixturePath(name);
    const std::string temporary = path + ".part" + std::to_string(getpid());
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), path.c_str());
    return path;
}

std::string Subtitles() {
    return WriteFixture("nr_subtitles.srt",
                        "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n");
}

std::string TextMovie() { return MakeFixture("nr_mov_text.mp4", "-i " + ShellQuote(Subtitles()) + " -c:s mov_text"); }

std::string TtmlMovie() {
    return MakeFixture("nr_ttml.mp4", "-i " + ShellQuote(Subtitles()) + " -c:s ttml -time_base:s 1:1000");
}

std::string Box(const std::string &type, const std::string &payload) {
    const uint32_t size = uint32_t(8 + payload.size());
    const char header[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return std::string(header, 4) + type + payload;
}

// A movie header with a title and no track: 'ftyp', then 'moov' holding
// 'mvhd' (1000 units a second, no length, the identity matrix) and 'udta'.
std::string TagsOnlyMovie() {
    std::string mvhd(100, '\0');
    const auto put = [&mvhd](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) mvhd[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    put(12, 1000);        // time scale
    put(20, 0x00010000);  // rate 1.0
    mvhd[24] = 1;         // volume 1.0
    put(36, 0x00010000);  // matrix: a, d, w
    put(52, 0x00010000);
    put(68, 0x40000000);
    put(96, 1);           // next track id
    const std::string title = "Only tags";
    const std::string name = Box("\xa9nam", std::string("\0\x09\0\0", 4) + title);
    const std::string ftyp = Box("ftyp", std::string("isom\0\0\x02\0isom", 12));
    return WriteFixture("nr_tags_only.mov", ftyp + Box("moov", Box("mvhd", mvhd) + Box("udta", name)));
}

// A fragmented movie's start up to its first fragment: a movie header whose
// one track holds no sample.
std::string InitializationSegment() {
    const std::vector<uint8_t> bytes = testsupport::ReadFile(
        MakeFixture("nr_fragmented.mp4", "-f lavfi -i testsrc2=size=64x48:d=1 -c:v libx264 "
                                         "-movflags frag_keyframe+empty_moov+default_base_moof"));
    const std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at + 8 <= text.size() && text.compare(at + 4, 4, "moof") != 0)
        at += (uint32_t(uint8_t(text[at])) << 24) | (uint32_t(uint8_t(text[at + 1])) << 16) |
              (uint32_t(uint8_t(text[at + 2])) << 8) | uint8_t(text[at + 3]);
    EXPECT_LT(at, text.size()) << "no fragment";
    return WriteFixture("nr_init_segment.mp4", text.substr(0, at));
}

struct NothingCase {
    const char *name;
    std::string (*fixture)();
    const char *trackLines;  // what the module says of the tracks, before the last line
    bool hostToo;            // the host's own reader sees it as nothing too, and says why
    const char *hostReasons; //   in its one line (it has no lines of the tracks')
    size_t streams;          // as ffprobe lists them (where it can: it fails on USAC)
};

void PrintTo(const NothingCase &c, std::ostream *os) { *os << c.name; }

class NothingReadable : public testing::TestWithParam<NothingCase> {};

TEST_P(NothingReadable, ProbeListsWhatIsThereAndBothCommandsFail) {
    const NothingCase &c = GetParam();
    const std::string in = c.fixture();
    const std::string said = std::string(c.trackLines) + "mediahost: " + in + ": nothing in the movie can be read\n";
    const std::string hostSaid = "mediahost: " + in + ": nothing in the movie can be read" + c.hostReasons + "\n";
    if (c.streams > 0 && ffref::StreamCount(in) > 0) {
        EXPECT_EQ(size_t(ffref::StreamCount(in)), c.streams);
    }
    for (const char *reader : {"", "--input-format host "}) {
        if (*reader && !c.hostToo) continue;
        SCOPED_TRACE(*reader ? reader : "--input-format qt");
        const auto p = hostrun::Mediahost(std::string("probe --json ") + reader + ShellQuote(in));
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err, *reader ? hostSaid : said);
        // What is there is listed all the same, as ffprobe lists it.
        const auto doc = nlohmann::json::parse(p.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << p.out;
        EXPECT_EQ(doc["streams"].size(), c.streams);
        for (const char *name : {"o.wav", "o.y4m"}) {
            SCOPED_TRACE(name);
            scratch::Folder dir("nothing_readable");
            const auto v = hostrun::Mediahost(std::string("convert --quiet ") + reader + ShellQuote(in) + " " +
                                              ShellQuote(dir.File(name)));
            EXPECT_EQ(v.status, 1);
            EXPECT_EQ(v.err, *reader ? hostSaid : said);
            EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, NothingReadable,
    testing::Values(NothingCase{"MovText", TextMovie, "", true, "", 1},
                    NothingCase{"Ttml", TtmlMovie, "", true, "", 1},
                    NothingCase{"NoTrack", TagsOnlyMovie, "", true, "", 0},
                    NothingCase{"SoundWithoutDecoder", undecodable::UsacSoundMovie,
                                "Track 1 (sound, format 'mp4a') cannot be decoded: it is left out.\n", true,
                                " (stream 0: its aac decoder does not take it)", 1},
                    // The host's reader cannot tell an empty fragmented track
                    // before reading, nor an encrypted one.
                    NothingCase{"InitializationSegment", InitializationSegment,
                                "Track 1 (video, format 'avc1') has no samples: it is left out.\n", false, "", 1},
                    NothingCase{"Encrypted", undecodable::EncryptedMovie,
                                "Track 1 (video, format '2vuy') is encrypted: it is left out.\n"
                                "Track 2 (sound, format 'twos') is encrypted: it is left out.\n",
                                false, "", 2}),
    [](const testing::TestParamInfo<NothingCase> &info) { return std::string(info.param.name); });

// A movie that can be read but whose streams the output does not take is
// not "nothing readable": that line stays for the movie itself.
TEST(NothingReadableOnlyForTheMovie, AnOutputThatTakesNoneOfItSaysSo) {
    const std::string pictures = MakeFixture("nr_pictures.mp4", "-f lavfi -i testsrc2=size=64x48:d=1 -c:v libx264");
    scratch::Folder dir("nothing_readable_output");
    const auto r = hostrun::Mediahost("convert --quiet " + ShellQuote(pictures) + " " + ShellQuote(dir.File("o.wav")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("nothing in the movie can be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing to convert"), std::string::npos) << r.err;
    const auto p = hostrun::Mediahost("probe " + ShellQuote(pictures));
    EXPECT_EQ(p.status, 0) << p.err;
}

}  // namespace
