#include "platform/qtml/repair/setup/self_described.h"

#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/repair/setup/described_entries.h"
#include "platform/qtml/repair/formats/nal_syntax.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qtml::repair {
namespace {

// How far into the media data the first picture is looked for.
constexpr int64_t kFirstPictureWithin = 4 << 20;
// The largest picture taken without a reference.
constexpr uint32_t kLargestPicture = 16 << 20;
// The sound bytes a layout is guessed from.
constexpr size_t kGuessBytes = 1 << 20;
// Frame rates and sample rates guessed among, the likelier first.
const std::pair<uint32_t, uint32_t> kRates[] = {{25, 1}, {30000, 1001}, {30, 1}, {24, 1}, {24000, 1001},
                                                {50, 1}, {60000, 1001}, {60, 1}};
const int kSampleRates[] = {48000, 44100, 32000, 22050, 24000, 16000, 11025, 8000};

std::string RateText(uint32_t num, uint32_t den) {
    if (den == 1) return std::to_string(num) + " fps";
    char t[32];
    std::snprintf(t, sizeof t, "%.3f fps (%u/%u)", double(num) / den, num, den);
    return t;
}

// A media time scale of at least 600 in which a picture lasts whole units.
void ScaleOf(uint32_t num, uint32_t den, uint32_t *scale, uint32_t *duration) {
    const uint32_t g = std::gcd(num, den);
    num /= g, den /= g;
    const uint32_t k = std::max<uint32_t>(1, (600 + num - 1) / num);
    *scale = num * k;
    *duration = den * k;
}

uint32_t ReadLength(const uint8_t *p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The parameter sets at the head of the access unit at `pos`, when its
// units are H.264's or HEVC's: the syntax that has them.
std::unique_ptr<NalSyntax> InBandSyntax(FileWindow &file, int64_t pos, int lengthSize, bool *hevc) {
    const uint8_t *b = file.Bytes(pos, size_t(lengthSize) + 2);
    if (!b || (b[lengthSize] & 0x80)) return nullptr;
    const int h264Type = b[lengthSize] & 0x1F, hevcType = (b[lengthSize] >> 1) & 0x3F;
    const bool layerZero = (b[lengthSize] & 1) == 0 && (b[lengthSize + 1] >> 3) == 0 && (b[lengthSize + 1] & 7) != 0;
    *hevc = layerZero && (hevcType == 32 || hevcType == 33 || hevcType == 35 || hevcType == 39);
    const bool h264 = !*hevc && (h264Type == 7 || h264Type == 9 || h264Type == 6);
    if (!*hevc && !h264) return nullptr;
    std::unique_ptr<NalSyntax> syntax = *hevc ? MakeHevcSyntax() : MakeH264Syntax();
    int64_t at = pos;
    for (int units = 0; units < 64; ++units) {
        const uint8_t *h = file.Bytes(at, size_t(lengthSize) + 1);
        if (!h) break;
        const uint32_t n = ReadLength(h, lengthSize);
        if (n < 2 || n > kLargestPicture) break;
        const uint8_t *nal = file.Bytes(at + lengthSize, n);
        if (!nal) break;
        const int type = *hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
        const bool slice = *hevc ? type < 32 : (type == 1 || type == 5);
        if (slice) break;
        const bool set = *hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
        if (set && !syntax->AddParameterSet(nal, n)) return nullptr;
        at += lengthSize + int64_t(n);
    }
    return syntax->HasParameterSets() ? std::move(syntax) : nullptr;
}

}  // namespace

bool SetUpFromStream(FileWindow &file, const StreamHints &hints, RepairSetup *out,
                     std::vector<DescribedTrack> *described, std::string *why) {
    RepairSetup s;
    s.movieTimeScale = 1000;
    s.largestSample = kLargestPicture;
    DescribedTrack video;
    video.handler = AtomCode("vide");
    ScanTrack picture;
    TrackTiming timing;
    timing.learnOrder = true;
    uint32_t rateNum = hints.rateNum, rateDen = hints.rateDen;
    bool found = false, sawLengthPrefixedVideo = false;
    const int64_t last = std::min(file.end(), file.begin() + kFirstPictureWithin);
    for (int64_t q = file.begin(); q < last && !found; ++q) {
        const uint8_t *b = file.Bytes(q, 4);
        if (!b) break;
        if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
            std::unique_ptr<PictureReader> reader = MakeJpegPictureReader(0, 0, kLargestPicture);
            Picture pic;
            if (!reader->Read(file, q, &pic)) continue;
            picture.pictures = MakeJpegPictureReader(pic.width, pic.height, kLargestPicture);
            video.entry = PictureEntry(AtomCode("jpeg"), pic.width, pic.height, "Photo - JPEG", {});
            video.width = pic.width, video.height = pic.height;
            found = true;
            break;
        }
        if (b[0] != 0) continue;
        bool hevc = false;
        std::unique_ptr<NalSyntax> syntax = InBandSyntax(file, q, 4, &hevc);
        if (!syntax) {
            // Slices with no parameter sets before them: length-prefixed
            // video that describes itself only in the index it lost.
            const uint8_t *h = file.Bytes(q, 5);
            if (h && ReadLength(h, 4) >= 2 && ReadLength(h, 4) < kLargestPicture && !(h[4] & 0x80) &&
                ((h[4] & 0x1F) == 5 || (((h[4] >> 1) & 0x3F) >= 16 && ((h[4] >> 1) & 0x3F) <= 21)))
                sawLengthPrefixedVideo = true;
            continue;
        }
        std::unique_ptr<NalSyntax> check = syntax->Clone();
        std::unique_ptr<PictureReader> trial = MakeNalPictureReader(std::move(check), 4, kLargestPicture);
        Picture pic;
        if (!trial->Read(file, q, &pic)) continue;
        uint32_t vuiNum = 0, vuiDen = 0;
        syntax->Geometry(&video.width, &video.height, &vuiNum, &vuiDen);
        if (!rateNum && vuiNum && vuiDen) {
            rateNum = vuiNum, rateDen = vuiDen;
            const uint32_t g = std::gcd(rateNum, rateDen);
            rateNum /= g, rateDen /= g;
            s.guesses.push_back("frame rate " + RateText(rateNum, rateDen) + ", as the stream's timing information gives it");
        }
        const std::vector<uint8_t> config = syntax->ConfigurationAtom(4);
        video.entry = PictureEntry(AtomCode(hevc ? "hev1" : "avc1"), video.width, video.height,
                                   hevc ? "HEVC" : "H.264", config);
        timing.orderCycle = syntax->OrderCycle();
        picture.pictures = MakeNalPictureReader(std::move(syntax), 4, kLargestPicture);
        found = true;
    }
    if (!found) {
        *why = sawLengthPrefixedVideo
                   ? "its pictures do not carry their parameter sets, which only its lost index had: a reference "
                     "file is needed (--reference GOOD.mov, a movie recorded with the same settings)"
                   : "nothing in its media data describes itself: a reference file is needed (--reference GOOD.mov, "
                     "a movie recorded with the same settings)";
        return false;
    }
    if (!rateNum) {
        rateNum = 25, rateDen = 1;
        video.rateGuessed = true;
        s.guesses.push_back("frame rate 25 fps: a guess (--rate gives it)");
    } else if (hints.rateNum) {
        s.guesses.clear();
    }
    ScaleOf(rateNum, rateDen, &timing.timeScale, &timing.sampleDuration);
    picture.referenceIndex = 0;
    s.tracks.push_back(std::move(picture));
    s.timing.push_back(timing);
    described->push_back(video);

    // The bytes between pictures, as sound of a layout settled later: a
    // frame of one byte takes any run for now.
    ScanTrack sound;
    sound.kind = SampleKind::Pcm;
    sound.referenceIndex = 1;
    sound.pcm.channels = 1;
    sound.pcm.bits = 8;
    sound.pcm.sampleRate = 1;
    s.tracks.push_back(std::move(sound));
    TrackTiming soundTiming;
    soundTiming.timeScale = 1;
    soundTiming.sampleDuration = 1;
    s.timing.push_back(soundTiming);
    DescribedTrack audio;
    audio.handler = AtomCode("soun");
    described->push_back(audio);
    s.rules.longestRun = 4 << 20;
    *out = std::move(s);
    return true;
}

bool DescribeSound(FileWindow &file, const StreamHints &hints, RepairSetup &setup,
                   std::vector<DescribedTrack> &described) {
    ScanTrack &sound = setup.tracks[1];
    if (sound.found.empty()) return false;
    std::vector<uint8_t> bytes;
    int64_t total = 0;
    for (const FoundSample &f : sound.found) {
        total += f.size;
        if (bytes.size() >= kGuessBytes) continue;
        const uint8_t *b = file.Bytes(f.pos, f.size);
        if (b) bytes.insert(bytes.end(), b, b + f.size);
    }
    PcmLayout known = hints.audioGiven ? hints.audio : PcmLayout{};
    PcmLayout layout = known;
    const bool complete = hints.audioGiven && known.bits && known.channels && known.sampleRate;
    if (!complete) {
        if (!GuessPcmLayout(bytes, known, &layout)) return false;
    }
    const int frame = layout.bytesPerFrame();
    for (const FoundSample &f : sound.found)
        if (frame <= 0 || f.size % uint32_t(frame)) return false;
    bool rateGuessed = false;
    if (!layout.sampleRate) {
        // Frames of sound for each picture, times the pictures' rate: the
        // nearest usual sample rate. With the pictures' rate a guess too,
        // the likeliest pair of usual rates that fits.
        const double pictures = double(setup.tracks[0].found.size());
        const double perPicture = double(total) / frame / std::max(1.0, pictures);
        int best = 0;
        if (described[0].rateGuessed) {
            for (const auto &[num, den] : kRates) {
                for (int r : kSampleRates)
                    if (std::fabs(perPicture * num / den - r) < 0.005 * r) {
                        best = r;
                        break;
                    }
                if (!best) continue;
                ScaleOf(num, den, &setup.timing[0].timeScale, &setup.timing[0].sampleDuration);
                for (std::string &g : setup.guesses)
                    if (g.rfind("frame rate", 0) == 0)
                        g = "frame rate " + RateText(num, den) + ": a guess that fits the sound (--rate gives it)";
                break;
            }
        }
        if (!best) {
            const TrackTiming &video = setup.timing[0];
            const double rate = perPicture * video.timeScale / video.sampleDuration;
            for (int r : kSampleRates)
                if (std::fabs(rate - r) < 0.01 * r) {
                    best = r;
                    break;
                }
            best = best ? best : int(std::lround(rate));
        }
        layout.sampleRate = best;
        rateGuessed = true;
    }
    if (layout.sampleRate <= 0 || layout.sampleRate > 65535) return false;
    if (!complete || rateGuessed) {
        setup.guesses.push_back("sound: " + PcmFormatName(layout) + ", " + std::to_string(layout.channels) +
                                (layout.channels == 1 ? " channel, " : " channels, ") +
                                std::to_string(layout.sampleRate) +
                                " Hz: a guess from the bytes between the pictures (--audio-format gives it)");
    }
    sound.pcm = layout;
    for (FoundSample &f : sound.found) f.frames = f.size / uint32_t(frame);
    setup.timing[1].timeScale = uint32_t(layout.sampleRate);
    setup.timing[1].sampleDuration = 1;
    described[1].entry = PcmEntry(layout);
    return true;
}

}  // namespace qtml::repair
