// mediahost convert --quality and -g for the qt output: the quality moves
// size and fidelity the same way for every lossy format, key frames land
// every N pictures, and without the options nothing changes.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <sched.h>
#include <sstream>

namespace {

using testsupport::MakeFixture;

// Two seconds of moving pictures at 25 per second: H.261/H.263's QCIF size,
// or a smaller one for the formats that take any size.
std::string Source(bool qcif = false) {
    const std::string size = qcif ? "176x144" : "96x64";
    return MakeFixture("wq-" + size + ".mkv", "-f lavfi -i testsrc2=size=" + size +
                                                  ":rate=25 -t 2 -pix_fmt yuv420p -c:v rawvideo");
}

bool NeedsQcif(const std::string &vcodec) { return vcodec == "h261" || vcodec == "h263"; }

hostrun::Result ConvertTo(const std::string &options, const std::string &out,
                            bool qcif = false) {
    return hostrun::Convert("--quiet --input-format host " + options, Source(qcif), out);
}

// Packet numbers (from 1) of the video's key frames, by ffprobe.
std::vector<int> KeyFramePackets(const std::string &path) {
    std::istringstream lines(
        ffref::Ffprobe(path, "packet=flags -select_streams v"));
    std::vector<int> keys;
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n)
        if (line.find('K') != std::string::npos) keys.push_back(n);
    return keys;
}

struct LossyCase {
    const char *vcodec;
    bool keyFramesExact;  // false: at most N apart (the encoder adds key frames of its own)
};

void PrintTo(const LossyCase &c, std::ostream *os) { *os << c.vcodec; }

const LossyCase kLossy[] = {
    {"jpeg", true}, {"mjpa", true}, {"mp4v", true}, {"svq1", true}, {"svq3", true},
    {"cinepak", false}, {"h261", true}, {"h263", true},
};

class WriteQuality : public testing::TestWithParam<LossyCase> {};

// From max to low, every step gives a file no larger and pictures no
// closer to the source, and low is clearly smaller and worse than max.
TEST_P(WriteQuality, SizeAndPsnrFallFromMaxToLow) {
    const LossyCase &c = GetParam();
    scratch::Folder dir(std::string("wq-") + c.vcodec);
    const char *levels[] = {"max", "high", "normal", "low"};
    std::vector<int64_t> sizes;
    std::vector<double> psnrs;
    for (const char *level : levels) {
        const std::string out = dir.File(std::string(level) + ".mov");
        const bool qcif = NeedsQcif(c.vcodec);
        const auto r =
            ConvertTo(std::string("--vcodec ") + c.vcodec + " --quality " + level, out, qcif);
        ASSERT_EQ(r.status, 0) << level << ": " << r.out << r.err;
        sizes.push_back(movies::FileSize(out));
        psnrs.push_back(ffref::Psnr(out, Source(qcif)));
    }
    for (size_t i = 1; i < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], sizes[i - 1]) << levels[i] << " against " << levels[i - 1];
        EXPECT_LE(psnrs[i], psnrs[i - 1] + 0.01) << levels[i] << " against " << levels[i - 1];
    }
    EXPECT_LT(sizes.back(), sizes.front() * 9 / 10);
    EXPECT_LT(psnrs.back(), psnrs.front() - 1.0);
}

TEST_P(WriteQuality, KeyFramesLandEveryNPictures) {
    const LossyCase &c = GetParam();
    scratch::Folder dir(std::string("wg-") + c.vcodec);
    for (int n : {1, 7, 20}) {
        SCOPED_TRACE("-g " + std::to_string(n));
        const std::string out = dir.File("g" + std::to_string(n) + ".mov");
        const auto r = ConvertTo(std::string("--vcodec ") + c.vcodec + " -g " + std::to_string(n),
                                 out, NeedsQcif(c.vcodec));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<int> keys = KeyFramePackets(out);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), 1);
        const bool intraOnly = std::string(c.vcodec) == "jpeg" || std::string(c.vcodec) == "mjpa";
        if (intraOnly) {
            EXPECT_EQ(keys.size(), 50u);  // every picture, whatever N
        } else if (c.keyFramesExact) {
            std::vector<int> expected;
            for (int k = 1; k <= 50; k += n) expected.push_back(k);
            EXPECT_EQ(keys, expected);
        } else {
            for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], n);
            EXPECT_GE(50 - keys.back(), 0);
            EXPECT_LT(50 - keys.back(), n);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LossyFormats, WriteQuality, testing::ValuesIn(kLossy),
                         [](const testing::TestParamInfo<LossyCase> &info) {
                             return std::string(info.param.vcodec);
                         });

// "normal" is what the qt output always wrote, and the default key-frame
// interval is 12 pictures for MPEG-4 and one a second (25 here) for the
// others: asking for them explicitly changes no byte.
TEST(WriteQualityDefaults, NormalQualityAndTheDefaultKeyFrameIntervalChangeNothing) {
    scratch::Folder dir("wq-defaults");
    const std::pair<const char *, int> cases[] = {{"mp4v", 12}, {"jpeg", 25}, {"svq1", 25}, {"svq3", 25}};
    for (const auto &[vcodec, interval] : cases) {
        SCOPED_TRACE(vcodec);
        const std::string plain = dir.File(std::string(vcodec) + "-plain.mov");
        const std::string asked = dir.File(std::string(vcodec) + "-asked.mov");
        ASSERT_EQ(ConvertTo(std::string("--vcodec ") + vcodec, plain).status, 0);
        ASSERT_EQ(ConvertTo(std::string("--vcodec ") + vcodec + " --quality normal -g " +
                                std::to_string(interval),
                            asked)
                      .status,
                  0);
        EXPECT_EQ(testsupport::ReadFile(plain), testsupport::ReadFile(asked));
    }
}

// Runs the calls of its lifetime (and the programs they start) on the
// first processor this process may use, then gives the others back.
class OnOneProcessor {
public:
    OnOneProcessor() {
        pinned_ = sched_getaffinity(0, sizeof all_, &all_) == 0;
        if (!pinned_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneProcessor() {
        if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
    }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t all_;
    bool pinned_ = false;
};

// MPEG-4 at the default settings codes the very frames of ffmpeg's mpeg4
// encoder at the same quantiser (its defaults: 12 pictures between key
// frames) in four slices, as `ffmpeg -threads 4` codes them, on one
// processor as on many; with -g and -q:v both follow it.
TEST(WriteQualityDefaults, Mpeg4FramesAreFfmpegsAtTheSameQuantiser) {
    scratch::Folder dir("wq-mpeg4-ffmpeg");
    struct Case {
        const char *ours, *theirs;
        bool oneProcessor;  // mediahost may run on one processor only
    };
    const Case cases[] = {{"", "-q:v 3", false},
                          {"", "-q:v 3", true},
                          {"-g 5", "-q:v 3 -g 5", false},
                          {"-q:v 7", "-q:v 7", false},
                          {"-q:v 17 -g 5", "-q:v 17 -g 5", true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ours) + (c.oneProcessor ? " on one processor" : ""));
        const std::string name = std::to_string(n++);
        const std::string mov = dir.File(name + "-ours.mov");
        const std::string reference = dir.File(name + "-ffmpeg.mov");
        {
            std::unique_ptr<OnOneProcessor> pin;
            if (c.oneProcessor) {
                pin = std::make_unique<OnOneProcessor>();
                ASSERT_TRUE(pin->pinned());
            }
            const auto r = ConvertTo(std::string("--vcodec mp4v ") + c.ours, mov, true);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " +
                                   testsupport::ShellQuote(Source(true)) +
                                   " -threads 4 -c:v mpeg4 " + c.theirs + " " +
                                   testsupport::ShellQuote(reference)),
                  0);
        const std::vector<std::string> frames = ffref::FrameChecksums(mov, "-map 0:v -c copy");
        EXPECT_EQ(frames.size(), 50u);
        EXPECT_EQ(frames, ffref::FrameChecksums(reference, "-map 0:v -c copy"));
    }
}

// Photo JPEG pictures decode to those of ffmpeg's mjpeg encoder at the same
// quantiser (at 1 with the quantiser floor lowered to 1, as "max" has it);
// only the files' bytes differ (restart markers between the rows, fitted
// tables of their own).
TEST(WriteQualityDefaults, JpegPicturesAreFfmpegsAtTheSameQuantiser) {
    scratch::Folder dir("wq-jpeg-ffmpeg");
    const std::pair<const char *, const char *> cases[] = {
        {"", "-q:v 3"}, {"-q:v 7", "-q:v 7"}, {"-q:v 1", "-q:v 1 -qmin 1"}};
    int n = 0;
    for (const auto &[ours, theirs] : cases) {
        SCOPED_TRACE(ours);
        const std::string name = std::to_string(n++);
        const std::string mov = dir.File(name + "-ours.mov");
        const std::string reference = dir.File(name + "-ffmpeg.mov");
        const auto r = ConvertTo(std::string("--vcodec jpeg ") + ours, mov, true);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " +
                                   testsupport::ShellQuote(Source(true)) + " -c:v mjpeg " +
                                   theirs + " " + testsupport::ShellQuote(reference)),
                  0);
        const std::vector<std::string> pictures = ffref::FrameChecksums(mov, "-map 0:v");
        EXPECT_EQ(pictures.size(), 50u);
        EXPECT_EQ(pictures, ffref::FrameChecksums(reference, "-map 0:v"));
    }
}

TEST(WriteQualityDefaults, LosslessKeepsY420PicturesExactly) {
    scratch::Folder dir("wq-lossless");
    const std::string out = dir.File("y420.mov");
    const auto r = ConvertTo("--vcodec y420 --quality lossless", out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The system FFmpeg cannot read 'y420': read it back through mediahost.
    const std::string back = dir.File("back.y4m");
    const auto b = hostrun::Mediahost("convert --quiet " + testsupport::ShellQuote(out) + " " +
                                    testsupport::ShellQuote(back));
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(ffref::FrameChecksums(back), ffref::FrameChecksums(Source()));
}

// Wrong uses are refused with one line before any file is made.
TEST(WriteQualityDefaults, WrongUsesAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char *options;
        const char *out;
        const char *message;
    } cases[] = {
        {"--vcodec jpeg --quality lossless", "x.mov", "jpeg cannot keep the pictures exactly"},
        {"--vcodec raw --quality lossless", "x.mov", "--vcodec y420 can"},
        {"--quality best", "x.mov", "unknown quality 'best'"},
        {"-g 0", "x.mov", "1 or more, not 0"},
        {"-g -4", "x.mov", "1 or more, not -4"},
        {"--quality high", "x.y4m", "qt output"},
        {"-g 10", "x.mkv", "qt output"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        scratch::Folder dir("wq-refused");
        const auto r = ConvertTo(c.options, dir.File(c.out));
        EXPECT_EQ(r.status, 2) << "a usage error";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
    }
}

}  // namespace
