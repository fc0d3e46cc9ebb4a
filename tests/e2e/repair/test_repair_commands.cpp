// Recordings that lost their index, through mediahost: `repair` writes a
// movie whose packets are the original's, `convert --reference` and `probe
// --reference` read the recording through the module's repair as the
// original reads, damage loses only the samples it touched and is named,
// `--reference none` repairs what describes itself and refuses the rest,
// and without --reference a movie without an index says how to repair it.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/fixtures/lost_index_recordings.h"
#include "tests/common/running/child_process.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace {

using testsupport::ShellQuote;

const char *kH264Aac = "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1";

// 10 s of 320x240 H.264 with B-frames and mono 48 kHz AAC, and a reference
// of other content made with the same settings.
std::string Original() {
    return testsupport::MakeFixture("repair-e2e-h264-aac.mov",
                                    "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=48000 -t 10 " + std::string(kH264Aac));
}
std::string Reference() {
    return testsupport::MakeFixture("repair-e2e-h264-aac-ref.mov",
                                    "-f lavfi -i mandelbrot=size=320x240:rate=30 -f lavfi -i "
                                    "sine=frequency=220:sample_rate=48000 -t 2 " + std::string(kH264Aac));
}

struct Packet {
    int stream = 0;
    int64_t pos = 0, size = 0;
    std::string times, hash;  // pts and dts; the MD5 of its bytes
    bool operator<(const Packet &o) const { return pos < o.pos; }
    bool operator==(const Packet &o) const {
        return stream == o.stream && pos == o.pos && size == o.size && times == o.times && hash == o.hash;
    }
};

// What ffprobe lists of a file's packets, in file order.
std::vector<Packet> Packets(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries packet=stream_index,pos,size,pts,dts,data_hash "
                     "-show_data_hash md5 -of json " + ShellQuote(path),
                     &out);
    std::vector<Packet> packets;
    const nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("packets")) {
        ADD_FAILURE() << "ffprobe lists no packets of " << path;
        return packets;
    }
    for (const auto &p : doc["packets"])
        packets.push_back({p["stream_index"].get<int>(), std::stoll(p["pos"].get<std::string>()),
                           std::stoll(p["size"].get<std::string>()),
                           std::to_string(p.value("pts", int64_t(-1))) + "/" + std::to_string(p.value("dts", int64_t(-1))),
                           p["data_hash"].get<std::string>()});
    std::sort(packets.begin(), packets.end());
    return packets;
}

std::string Placement(const Packet &p) {
    return "stream " + std::to_string(p.stream) + " at " + std::to_string(p.pos) + ", " + std::to_string(p.size) +
           " bytes";
}

// The samples of a WAVE file (its data chunk).
std::vector<uint8_t> WaveData(const std::string &path) {
    const std::vector<uint8_t> b = testsupport::ReadFile(path);
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t(b[at + 7]) << 24;
        if (std::equal(b.begin() + long(at), b.begin() + long(at) + 4, "data"))
            return std::vector<uint8_t>(b.begin() + long(at) + 8,
                                        b.begin() + long(std::min<size_t>(b.size(), at + 8 + size)));
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data chunk";
    return {};
}

nlohmann::json ProbeJson(const std::string &args) {
    const hostrun::Result r = hostrun::Mediahost("probe --json " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

double AudioStart(const nlohmann::json &probe) {
    for (const auto &s : probe["streams"])
        if (s["codec_type"] == "audio") return std::stod(s["start_time"].get<std::string>());
    ADD_FAILURE() << "no audio stream";
    return -1;
}

TEST(RepairCommands, WholeRecordingAsTheOriginal) {
    const scratch::Folder dir("repair-whole");
    const std::string original = Original(), reference = Reference();
    const std::string broken = losttest::CutIndex(original, dir.File("broken.mov"));
    const std::string fixed = dir.File("fixed.mov");

    // repair: the same packets, byte for byte, where they were.
    const hostrun::Result repaired = hostrun::Mediahost("repair --reference " + ShellQuote(reference) + " " +
                                                        ShellQuote(broken) + " " + ShellQuote(fixed));
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_TRUE(repaired.out.empty()) << "standard output carries data only";
    EXPECT_NE(repaired.err.find("skipped: nothing"), std::string::npos) << repaired.err;
    const std::vector<Packet> want = Packets(original), got = Packets(fixed);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(want.size(), 700u);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << Placement(want[i]);
    // ffmpeg decodes it as it decodes the original.
    EXPECT_EQ(ffref::FrameChecksums(fixed, "-map 0:v"), ffref::FrameChecksums(original, "-map 0:v"));
    const std::vector<uint8_t> pcm = ffref::DecodeAudio(original), fixedPcm = ffref::DecodeAudio(fixed);
    ASSERT_GE(fixedPcm.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), fixedPcm.begin())) << "PCM differs";

    // convert through the module's repair: the original's pictures and sound.
    const hostrun::Result pictures = hostrun::Convert("--reference " + ShellQuote(reference), broken, dir.File("out.y4m"));
    ASSERT_EQ(pictures.status, 0) << pictures.err;
    EXPECT_EQ(ffref::FrameChecksums(dir.File("out.y4m")), ffref::FrameChecksums(original, "-map 0:v"));
    // Header and all, what the original converts to.
    ASSERT_EQ(hostrun::Convert("", original, dir.File("original.y4m")).status, 0);
    EXPECT_EQ(testsupport::Run("cmp -s " + ShellQuote(dir.File("out.y4m")) + " " + ShellQuote(dir.File("original.y4m"))),
              0);
    ASSERT_EQ(hostrun::Convert("--reference " + ShellQuote(reference), broken, dir.File("out.wav")).status, 0);
    ASSERT_EQ(hostrun::Convert("", original, dir.File("original.wav")).status, 0);
    const std::vector<uint8_t> sound = WaveData(dir.File("out.wav")), originalSound = WaveData(dir.File("original.wav"));
    // The end of the last AAC frame's padding was the lost index's to say:
    // up to a frame more may follow.
    ASSERT_GE(sound.size(), originalSound.size());
    EXPECT_LE(sound.size(), originalSound.size() + 1024 * 2);
    EXPECT_TRUE(std::equal(originalSound.begin(), originalSound.end(), sound.begin())) << "PCM differs";

    // probe: the repaired movie, and what the repair found of each track.
    const nlohmann::json probe = ProbeJson("--reference " + ShellQuote(reference) + " " + ShellQuote(broken));
    const nlohmann::json whole = ProbeJson(ShellQuote(original));
    EXPECT_NEAR(AudioStart(probe), AudioStart(whole), 0.001);
    ASSERT_TRUE(probe.contains("repair"));
    const nlohmann::json &report = probe["repair"];
    ASSERT_EQ(report["tracks"].size(), 2u);
    for (int t = 0; t < 2; ++t) {
        const auto n = std::count_if(want.begin(), want.end(), [t](const Packet &p) { return p.stream == t; });
        EXPECT_EQ(report["tracks"][t]["samples"], n) << "track " << t + 1;
    }
    EXPECT_EQ(report["tracks"][0]["codec_tag_string"], "avc1");
    EXPECT_EQ(report["tracks"][1]["codec_tag_string"], "mp4a");
    EXPECT_EQ(report["skipped_bytes"], 0);
    const hostrun::Result text = hostrun::Mediahost("probe --reference " + ShellQuote(reference) + " " + ShellQuote(broken));
    EXPECT_NE(text.out.find("  repair:\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("track 1 (video, 'avc1'): " + std::to_string(report["tracks"][0]["samples"].get<int>()) +
                            " samples found"),
              std::string::npos)
        << text.out;
}

struct DamageCase {
    const char *name;
    bool torn;        // cut at `share` and 64 KiB of zeros after; else 32 KiB zeroed at `share`
    double share;
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class Damaged : public testing::TestWithParam<DamageCase> {};

// Every sample repaired is one of the original's; every one outside the
// damage is found; the report names the bytes lost and where.
TEST_P(Damaged, KeepsWhatIsWholeAndNamesWhatIsLost) {
    const DamageCase &c = GetParam();
    const scratch::Folder dir("repair-damaged");
    const std::string original = Original(), reference = Reference();
    const std::string cut = losttest::CutIndex(original, dir.File("cut.mov"));
    const int64_t size = int64_t(testsupport::ReadFile(cut).size());
    const int64_t at = int64_t(double(size) * c.share);
    const int64_t damageEnd = c.torn ? size : at + 32 * 1024;
    const std::string broken = c.torn ? losttest::Torn(cut, c.share, 64 * 1024, dir.File("broken.mov"))
                                      : losttest::Overwritten(cut, at, 32 * 1024, false, dir.File("broken.mov"));
    const std::string fixed = dir.File("fixed.mov");
    const hostrun::Result r = hostrun::Mediahost("repair --reference " + ShellQuote(reference) + " " +
                                                 ShellQuote(broken) + " " + ShellQuote(fixed));
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<Packet> want = Packets(original), got = Packets(fixed);
    std::set<int64_t> found;
    for (const Packet &p : got) {
        found.insert(p.pos);
        EXPECT_TRUE(std::find(want.begin(), want.end(), p) != want.end()) << "a false sample: " << Placement(p);
    }
    // After damage the scan starts again on a picture: the sound between
    // the damage and the next picture is not sure, and left out.
    int64_t resume = damageEnd;
    for (const Packet &p : want)
        if (p.stream == 0 && p.pos >= damageEnd) {
            resume = p.pos;
            break;
        }
    size_t whole = 0;
    for (const Packet &p : want) {
        if (p.pos + p.size <= at || p.pos >= resume) {
            ++whole;
            EXPECT_TRUE(found.count(p.pos)) << "lost though whole: " << Placement(p);
        }
    }
    EXPECT_GT(whole, want.size() / 2);
    // The report names the one range lost, from the first sample the damage
    // touched to where the scan starts again.
    int64_t firstTouched = damageEnd;
    for (const Packet &p : want)
        if (p.pos + p.size > at) firstTouched = std::min(firstTouched, p.pos);
    const std::regex range("bytes (\\d+) to (\\d+): ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, range)) << r.err;
    EXPECT_NE(r.err.find("skipped: "), std::string::npos);
    EXPECT_NE(r.err.find(" in 1 range"), std::string::npos) << r.err;
    EXPECT_EQ(std::stoll(m[1]), firstTouched) << r.err;
    EXPECT_EQ(std::stoll(m[2]), c.torn ? int64_t(testsupport::ReadFile(broken).size()) : resume) << r.err;
    // Pictures from the next key picture after the damage on are the original's.
    if (!c.torn) {
        const std::vector<std::string> a = ffref::FrameChecksums(original, "-map 0:v"), b = ffref::FrameChecksums(fixed, "-map 0:v");
        ASSERT_GT(b.size(), a.size() - 60);
        const size_t lost = a.size() - b.size();
        // The last second (30 pictures, past two key pictures' interval) compared.
        for (size_t i = b.size() - 30; i < b.size(); ++i) EXPECT_EQ(b[i], a[i + lost]) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Damaged,
                         testing::Values(DamageCase{"torn_at_62_percent", true, 0.62},
                                         DamageCase{"zeros_in_the_middle", false, 0.5}),
                         [](const auto &info) { return std::string(info.param.name); });

// --reference none, and no --reference at all.
TEST(RepairCommands, WithoutAReference) {
    const scratch::Folder dir("repair-none");
    const std::string headers = losttest::CutIndex(
        testsupport::MakeFixture("repair-e2e-headers.mov", "-f lavfi -i testsrc2=size=160x120:rate=30 -t 2 "
                                                           "-c:v libx264 -bf 2 -pix_fmt yuv420p -x264-params "
                                                           "repeat-headers=1"),
        dir.File("headers.mov"));
    const std::string mjpegOriginal = testsupport::MakeFixture(
        "repair-e2e-mjpeg-sowt.mov",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 "
        "-c:v mjpeg -q:v 4 -pix_fmt yuvj420p -c:a pcm_s16le -ac 2");
    const std::string mjpeg = losttest::CutIndex(mjpegOriginal, dir.File("mjpeg.mov"));
    const std::string plain = losttest::CutIndex(Original(), dir.File("plain.mov"));

    // Parameter sets in the stream: repaired whole at the rate given.
    hostrun::Result r = hostrun::Mediahost("repair --reference none --rate 30 " + ShellQuote(headers) + " " +
                                           ShellQuote(dir.File("headers-fixed.mov")));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Packet> want = Packets(testsupport::FixturePath("repair-e2e-headers.mov"));
    std::vector<Packet> got = Packets(dir.File("headers-fixed.mov"));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].pos, want[i].pos);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].hash, want[i].hash);
    }
    EXPECT_EQ(ffref::FrameChecksums(dir.File("headers-fixed.mov"), "-map 0:v"),
              ffref::FrameChecksums(testsupport::FixturePath("repair-e2e-headers.mov"), "-map 0:v"));

    // Motion JPEG and PCM: every picture and the PCM's bytes, its layout a guess.
    r = hostrun::Mediahost("probe --reference none " + ShellQuote(mjpeg));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a guess from the bytes"), std::string::npos) << r.out;
    // Given, the layout is no guess, and the module reads the sound so.
    r = hostrun::Mediahost("probe --reference none --audio-format s16le:44100:2 " + ShellQuote(mjpeg));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("a guess from the bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("audio, pcm_s16le 'sowt'"), std::string::npos) << r.out;
    ASSERT_EQ(hostrun::Mediahost("repair --reference none " + ShellQuote(mjpeg) + " " +
                                 ShellQuote(dir.File("mjpeg-fixed.mov")))
                  .status,
              0);
    EXPECT_EQ(ffref::FrameChecksums(dir.File("mjpeg-fixed.mov"), "-map 0:v"),
              ffref::FrameChecksums(mjpegOriginal, "-map 0:v"));
    EXPECT_EQ(ffref::DecodeAudio(dir.File("mjpeg-fixed.mov")), ffref::DecodeAudio(mjpegOriginal));

    // Parameter sets only in the lost index: refused with the line that a
    // reference file is needed.
    for (const char *command : {"repair", "probe", "convert"}) {
        SCOPED_TRACE(command);
        const std::string out = std::string(command) == "probe" ? "" : " " + ShellQuote(dir.File("x.y4m"));
        r = hostrun::Mediahost(std::string(command) + " --reference none " + ShellQuote(plain) + out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("a reference file is needed"), std::string::npos) << r.err;
    }

    // No --reference at all: one line saying the movie has no index and
    // how to repair it.
    for (const std::string &file : {headers, mjpeg, plain}) {
        for (const char *command : {"probe", "convert"}) {
            SCOPED_TRACE(file + " " + command);
            const std::string out = std::string(command) == "probe" ? "" : " " + ShellQuote(dir.File("x.y4m"));
            r = hostrun::Mediahost(std::string(command) + " " + ShellQuote(file) + out);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find("the movie has no index"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--reference GOOD.mov"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

// What the command line refuses, before anything is written.
TEST(RepairCommands, Refusals) {
    const scratch::Folder dir("repair-refused");
    const std::string broken = losttest::CutIndex(Original(), dir.File("broken.mov"));
    const std::string reference = Reference();
    struct Case {
        const char *what;
        std::string args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {"repair without --reference", "repair " + ShellQuote(broken) + " " + ShellQuote(dir.File("a.mov")), 2,
         "--reference is needed"},
        {"--rate with a reference",
         "repair --reference " + ShellQuote(reference) + " --rate 30 " + ShellQuote(broken) + " " +
             ShellQuote(dir.File("a.mov")),
         2, "--rate: only with --reference none"},
        {"a rate that is none", "probe --reference none --rate abc " + ShellQuote(broken), 2, "is not a rate"},
        {"--audio-format with a reference",
         "probe --reference " + ShellQuote(reference) + " --audio-format s16le " + ShellQuote(broken), 2,
         "--audio-format: only with --reference none"},
        {"a sound format that is none", "probe --reference none --audio-format s17le " + ShellQuote(broken), 2,
         "is not a sample format"},
        {"a reference that is not there",
         "probe --reference " + ShellQuote(dir.File("missing.mov")) + " " + ShellQuote(broken), 1,
         "No such file or directory"},
        {"a reference that is no movie", "probe --reference " + ShellQuote(broken) + " " + ShellQuote(broken), 1,
         "the reference cannot be used"},
        {"the host's reader", "probe --input-format host --reference none " + ShellQuote(broken), 2,
         "the qt reader repairs"},
        {"FIXED is BROKEN",
         "repair -y --reference " + ShellQuote(reference) + " " + ShellQuote(broken) + " " + ShellQuote(broken), 1,
         "is the recording to repair"},
        {"a movie that has its index",
         "repair --reference " + ShellQuote(reference) + " " + ShellQuote(reference) + " " +
             ShellQuote(dir.File("b.mov")),
         1, "needs no repair"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const hostrun::Result r = hostrun::Mediahost(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
    }
    EXPECT_FALSE(testsupport::Run("test -e " + ShellQuote(dir.File("a.mov"))) == 0);
    EXPECT_FALSE(testsupport::Run("test -e " + ShellQuote(dir.File("b.mov"))) == 0);
    EXPECT_EQ(testsupport::ReadFile(broken).size(),
              testsupport::ReadFile(losttest::CutIndex(Original(), dir.File("again.mov"))).size());
}

// BROKEN and GOOD are each named once, by an open for reading only, and no
// reader holds either of them open for writing.
TEST(RepairCommands, EachFileOpenedOnceReadOnly) {
    const scratch::Folder dir("repair-once");
    losttest::CutIndex(Original(), dir.File("broken.mov"));
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(Reference()) + " " + ShellQuote(dir.File("good.mov"))), 0);
    for (const char *command : {"probe --reference good.mov broken.mov", "convert --reference good.mov broken.mov out.y4m",
                                "repair --reference good.mov broken.mov fixed.mov"}) {
        SCOPED_TRACE(command);
        const std::string trace = dir.File("trace.txt");
        const std::string script = "cd " + ShellQuote(dir.path()) + " && rm -f out.y4m fixed.mov && "
                                   "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                   "strace -f -qq -y -e trace=%file,%desc -o " + ShellQuote(trace) + " " +
                                   ShellQuote(testsupport::BinPath("mediahost")) + " " + command;
        const child::Outcome run = child::Run({"/bin/bash", "-c", script}, 60);
        ASSERT_TRUE(run.exited) << child::Describe(run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::ifstream log(trace);
        ASSERT_TRUE(log.good());
        std::map<std::string, int> byName;
        const std::regex opened(R"(open(at)?\(.*\) = \d+<)");
        for (std::string line; std::getline(log, line);) {
            if (line.find("execve(") != std::string::npos) continue;
            for (const std::string name : {"broken.mov", "good.mov"}) {
                if (line.find("\"" + name + "\"") != std::string::npos) {
                    ++byName[name];
                    EXPECT_NE(line.find("O_RDONLY"), std::string::npos) << line;
                }
                const size_t result = line.find(") = ");
                if (std::regex_search(line, opened) && result != std::string::npos &&
                    line.find("<" + dir.File(name) + ">", result) != std::string::npos) {
                    EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
                    EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
                }
            }
        }
        EXPECT_EQ(byName["broken.mov"], 1);
        EXPECT_EQ(byName["good.mov"], 1);
    }
}

}  // namespace
