/*
 * Turns a parsed reference movie into the tracks, rules and timing a scan runs on, trusting a
 * reader or decoder after trying it on the reference's own samples. SetUpFromReference drives it:
 * each reference track gets base timing, then a check that fits its coding, and ends either in the
 * setup or in the list of tracks left out with a reason. The tracks kept then serve to find sound
 * tracks whose bytes look alike, and the samples sorted by file position yield the interleaving,
 * the run lengths and the order within such groups. Reference indices and scan indices differ once
 * a track is left out.
 */
#include "platform/qtml/repair/setup/repair_setup.h"

#include "platform/qtml/repair/formats/nal_syntax.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <sys/stat.h>

namespace qtml::repair {
namespace {

// Pictures of the reference read to check the readers against it.
constexpr size_t kPicturesChecked = 600;
// AAC frames of the reference the decoder's lengths are checked on.
constexpr size_t kFramesChecked = 8;
// Of the reference's pictures checked, the share that may read otherwise
// than the reference has them before its track is not repaired.
constexpr double kMisreadShare = 0.01;

// The number is one-based, so index 0 reads "track 1". The two constants are the codes 'vide' and
// 'soun' as big-endian integers.
std::string TrackName(size_t index, const ReferenceTrack &t) {
    const char *kind = t.handler == 0x76696465 ? "video" : t.handler == 0x736F756E ? "sound" : "other";
    return "track " + std::to_string(index + 1) + " (" + kind + ", '" + CodeName(t.format) + "')";
}

// Gives 0 for a track without samples, so limits derived from it need a floor of their own.
uint32_t LargestSample(const ReferenceTrack &t) {
    uint32_t m = 0;
    for (const ReferenceSample &s : t.samples) m = std::max(m, s.size);
    return m;
}

// The bytes are copied because callers gather several samples before using them. An unreadable
// sample and one of size 0 both come back empty, so the caller cannot tell them apart.
std::vector<uint8_t> SampleBytes(FileWindow &file, const ReferenceSample &s) {
    const uint8_t *b = file.Bytes(s.pos, s.size);
    return b ? std::vector<uint8_t>(b, b + s.size) : std::vector<uint8_t>{};
}

// Derives what the sample table and the edits alone can tell; CheckPictures later adds the sync
// rule and the order counts. With no samples the duration is 0, which also skips the display
// shift.
TrackTiming BaseTiming(const ReferenceTrack &t) {
    TrackTiming tm;
    tm.timeScale = t.timeScale;
    std::vector<uint32_t> durations;
    for (const ReferenceSample &s : t.samples) {
        durations.push_back(s.duration);
        if (!s.sync) tm.allSync = false;
        if (s.displayOffset != 0) tm.hasDisplayOffsets = true;
    }
    tm.sampleDuration = MostCommon(durations);
    tm.edits = t.edits;
    // Empty edits add up until the first edit that shows media, whose start becomes the track's
    // origin. For edits of (300, empty) and then media time 1024, emptyBefore is 300 and
    // editMediaTime 1024. Later edits do not move the origin.
    for (const Edit &e : t.edits) {
        if (e.mediaTime >= 0) {
            tm.editMediaTime = e.mediaTime;
            break;
        }
        tm.emptyBefore += e.duration;
    }
    // The delay of display behind decode: each picture's display offset
    // less how far its display place lies from its decode place.
    if (tm.hasDisplayOffsets && tm.sampleDuration > 0) {
        // Sorting by display time gives each picture its display rank, while its index is its
        // decode rank. With duration 1000 and offsets 1000, 3000, 0, 0 the display times are 1000,
        // 4000, 2000, 3000 and the ranks 0, 3, 1, 2. The second picture gives 3000 - (3 - 1) *
        // 1000 = 1000, and the other three give 1000 too.
        std::vector<std::pair<int64_t, size_t>> shown;
        for (size_t i = 0; i < t.samples.size(); ++i)
            shown.push_back({t.samples[i].decodeTime + t.samples[i].displayOffset, i});
        std::sort(shown.begin(), shown.end());
        std::vector<uint32_t> shifts;
        for (size_t rank = 0; rank < shown.size(); ++rank) {
            const size_t i = shown[rank].second;
            const int64_t shift = int64_t(t.samples[i].displayOffset) -
                                  (int64_t(rank) - int64_t(i)) * int64_t(tm.sampleDuration);
            // Shifts may be negative, while MostCommon counts unsigned values. The casts carry the
            // bits through unchanged, and the cast back below restores the sign. Taking the most
            // common shift keeps a few irregular pictures from setting the delay.
            shifts.push_back(uint32_t(int32_t(shift)));
        }
        tm.displayShift = int32_t(MostCommon(shifts));
    }
    return tm;
}

// Whether `s` is the first sample of the reference's media data.
bool IsFirstSample(const ReferenceMovie &ref, const ReferenceSample &s) {
    // Compares against the samples of each track, not just the sample's own. A sample at the same
    // position does not count as earlier, so the sample itself does no harm.
    for (const ReferenceTrack &t : ref.tracks)
        for (const ReferenceSample &o : t.samples)
            if (o.pos < s.pos) return false;
    return true;
}

using ReaderMaker = std::function<std::unique_ptr<PictureReader>()>;

// Reads the reference's first pictures with a reader of their own, as the
// broken file's will be read: each must end where the reference says. What
// they show of slices, sync samples and order counts goes to the track.
bool CheckPictures(FileWindow &file, const ReferenceTrack &t, const ReaderMaker &make, ScanTrack &st,
                   TrackTiming &tm, std::string *why) {
    // A fresh reader is used so that the state Take builds up here does not reach the reader kept
    // in the track for the scan.
    std::unique_ptr<PictureReader> reader = make();
    const size_t n = std::min(t.samples.size(), kPicturesChecked);
    size_t misread = 0;
    std::vector<int> slices;
    int syncOf[3] = {0, 0, 0}, countOf[3] = {0, 0, 0};  // key, intra, other
    std::vector<std::vector<int64_t>> segments;
    for (size_t i = 0; i < n; ++i) {
        const ReferenceSample &s = t.samples[i];
        Picture pic;
        // Reading starts at the position the reference gives, so one misread does not throw off
        // the pictures after it. A misread picture is not passed to Take and adds nothing to the
        // statistics.
        if (!reader->Read(file, s.pos, &pic) || pic.end != s.pos + int64_t(s.size)) {
            ++misread;
            continue;
        }
        const int64_t order = reader->Take(pic);
        slices.push_back(pic.slices);
        const int kind = pic.keyPicture ? 0 : pic.intra ? 1 : 2;
        ++countOf[kind];
        syncOf[kind] += s.sync ? 1 : 0;
        if (pic.segmentStart || segments.empty()) segments.emplace_back();
        segments.back().push_back(order);
    }
    // With 600 pictures up to 6 misreads pass and a 7th fails; with 50 pictures a single one
    // fails. Getting past this test also means that at least one picture was read, which the use
    // of slices[0] below relies on.
    if (n == 0 || double(misread) > kMisreadShare * double(n)) {
        *why = "its pictures do not read as the reference stores them";
        return false;
    }
    // A slice count is kept if the pictures read agree on it; 0 stands for a varying count.
    st.slicesPerPicture = std::all_of(slices.begin(), slices.end(), [&](int k) { return k == slices[0]; })
                              ? slices[0] : 0;
    // A kind counts as sync when more than half of its pictures are sync samples in the reference;
    // an even split gives false. A kind that was not seen keeps the default of SyncRule.
    tm.sync.keyPictures = countOf[0] ? 2 * syncOf[0] > countOf[0] : true;
    tm.sync.intraPictures = countOf[1] ? 2 * syncOf[1] > countOf[1] : false;
    tm.sync.others = countOf[2] ? 2 * syncOf[2] > countOf[2] : false;
    // The step of the order counts from a picture to the next shown; 0
    // when they do not go up evenly within each run between key pictures.
    int64_t step = 0;
    // Counts are collected in decode order, so each run is sorted first: 0, 8, 4, 2, 6 becomes 0,
    // 2, 4, 6, 8 with step 2. One step must hold across the runs, and two equal counts within a
    // run make it uneven. Runs of a single picture leave the step at 0.
    bool even = true;
    for (std::vector<int64_t> &seg : segments) {
        std::sort(seg.begin(), seg.end());
        for (size_t k = 1; k < seg.size(); ++k) {
            const int64_t d = seg[k] - seg[k - 1];
            if (d <= 0) even = false;
            else if (step == 0) step = d;
            else if (d != step) even = false;
        }
    }
    tm.pocStep = even ? step : 0;
    tm.orderCycle = reader->OrderCycle();
    return true;
}

// The decoder opened here stays in the track, where TakesFramesOf uses it again. A frame that
// comes back empty fails the whole check rather than being skipped.
bool CheckAac(FileWindow &file, const ReferenceTrack &t, ScanTrack &st, std::string *why) {
    st.aac = AacFrames::Open(t.audioSpecificConfig, why);
    if (!st.aac) return false;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < t.samples.size() && frames.size() < kFramesChecked; ++i) {
        std::vector<uint8_t> b = SampleBytes(file, t.samples[i]);
        if (b.empty()) {
            *why = "the reference's sound cannot be read";
            return false;
        }
        frames.push_back(std::move(b));
    }
    return st.aac->CheckLengths(frames, why);
}

// Whether the decoder of `a` takes the frames of `b` as its own. When each
// takes the other's, the bytes cannot tell the two tracks apart.
bool TakesFramesOf(FileWindow &file, ScanTrack &a, const ReferenceTrack &b) {
    // The frames are joined without their boundaries, as they would lie in a broken file, and the
    // decoder has to find the lengths again. Frames of 300 and 310 bytes must come back as exactly
    // 300 and 310. Requires that `a` has its decoder open.
    std::vector<uint8_t> joined;
    std::vector<uint32_t> sizes, told;
    for (size_t i = 0; i < b.samples.size() && sizes.size() < kFramesChecked; ++i) {
        const std::vector<uint8_t> f = SampleBytes(file, b.samples[i]);
        joined.insert(joined.end(), f.begin(), f.end());
        sizes.push_back(uint32_t(f.size()));
    }
    return !joined.empty() && a.aac->Tile(joined.data(), joined.size(), &told) && told == sizes;
}

// A time on the movie's clock, as a fraction: (decode time - edit media
// time) / time scale + empty edits / movie scale.
struct ClockTime {
    __int128 num;
    __int128 den;
};
// Cross-multiplying compares the fractions without rounding, and the 128-bit fields leave room for
// the products. The order is right as long as both denominators are positive.
bool Earlier(const ClockTime &a, const ClockTime &b) { return a.num * b.den < b.num * a.den; }

// Both terms are brought to the denominator timeScale * movieScale. With a time scale of 48000, a
// movie scale of 600, decode time 48000 and 300 units of empty edits, the result is 43,200,000 /
// 28,800,000, or 1.5 seconds.
ClockTime OnClock(const TrackTiming &tm, uint32_t movieScale, int64_t decodeTime) {
    return {__int128(decodeTime - tm.editMediaTime) * movieScale + __int128(tm.emptyBefore) * tm.timeScale,
            __int128(tm.timeScale) * movieScale};
}

// Here `track` is an index into the reference's tracks, not into the setup's, and `index` is the
// sample's place in that track.
struct Placed {
    int64_t pos;
    int track;
    size_t index;
};

}  // namespace

// The map runs in ascending order and a later value must be strictly more frequent to win, so a
// tie goes to the smallest: 5, 3, 5, 3 gives 3.
uint32_t MostCommon(const std::vector<uint32_t> &values) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t v : values) ++counts[v];
    uint32_t best = 0;
    size_t most = 0;
    for (const auto &[v, c] : counts)
        if (c > most) best = v, most = c;
    return best;
}

// The result is built in a local setup and moved to `out` at the end, so a failure leaves `out`
// untouched. A track that cannot be used does not fail the call unless no track is left.
bool SetUpFromReference(const ReferenceMovie &ref, int fd, RepairSetup *out, std::string *why) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *why = "the reference cannot be read";
        return false;
    }
    uint32_t largest = 0;
    for (const ReferenceTrack &t : ref.tracks) largest = std::max(largest, LargestSample(t));
    // The window holds at least 8 MiB, or twice the largest sample plus 1 MiB: a largest sample of
    // 6 MiB gives 13 MiB. The size is widened before doubling so that it cannot overflow 32 bits.
    FileWindow file(fd, 0, st.st_size, std::max<size_t>(size_t(8) << 20, size_t(largest) * 2 + (1 << 20)));

    RepairSetup s;
    // The fallback also keeps a zero out of the denominators OnClock builds from this scale.
    s.movieTimeScale = ref.timeScale ? ref.timeScale : 600;
    // Maps a reference track to its place in s.tracks; -1 stays for tracks left out.
    std::vector<int> scanOf(ref.tracks.size(), -1);
    for (size_t i = 0; i < ref.tracks.size(); ++i) {
        const ReferenceTrack &t = ref.tracks[i];
        ScanTrack track;
        track.referenceIndex = int(i);
        TrackTiming timing = BaseTiming(t);
        std::string reason;
        bool usable = false;
        if (t.samples.empty()) {
            reason = "the reference has no samples of it";
        } else if (t.descriptionCount != 1) {
            reason = "it has more than one sample description";
        } else if (t.coding == TrackCoding::H264 || t.coding == TrackCoding::Hevc) {
            // The limit given to the picture reader leaves room for pictures larger than the
            // reference's: a largest sample of 200,000 bytes gives 800,000, one of 5,000 gives the
            // floor of 65,536.
            const uint32_t most = std::max<uint32_t>(4 * LargestSample(t), 64 << 10);
            const bool hevc = t.coding == TrackCoding::Hevc;
            bool setsParse = true;
            const ReaderMaker make = [&]() {
                std::unique_ptr<NalSyntax> syntax = hevc ? MakeHevcSyntax() : MakeH264Syntax();
                for (const std::vector<uint8_t> &set : t.parameterSets)
                    if (!syntax->AddParameterSet(set.data(), set.size())) setsParse = false;
                if (!syntax->HasParameterSets()) setsParse = false;
                return MakeNalPictureReader(std::move(syntax), t.nalLengthSize, most);
            };
            // This call also fills in setsParse, so it must come before the test below.
            // CheckPictures calls `make` a second time for its own reader.
            track.pictures = make();
            if (!setsParse) reason = "its parameter sets do not parse";
            else usable = CheckPictures(file, t, make, track, timing, &reason);
            s.largestSample = std::max(s.largestSample, most);
        } else if (t.coding == TrackCoding::Jpeg) {
            const uint32_t most = std::max<uint32_t>(4 * LargestSample(t), 64 << 10);
            const ReaderMaker make = [&]() { return MakeJpegPictureReader(t.width, t.height, most); };
            track.pictures = make();
            usable = CheckPictures(file, t, make, track, timing, &reason);
            s.largestSample = std::max(s.largestSample, most);
        } else if (t.coding == TrackCoding::Aac) {
            track.kind = SampleKind::Aac;
            usable = CheckAac(file, t, track, &reason);
        } else if (t.coding == TrackCoding::Other && t.samples.size() == 1 && IsFirstSample(ref, t.samples[0])) {
            track.kind = SampleKind::Leading;
            // The track's index is taken before it is appended. That holds because `usable` is set
            // here, so the append below follows in the same pass.
            s.rules.leadingTrack = int(s.tracks.size());
            s.rules.leadingSize = t.samples[0].size;
            usable = true;
        } else if (t.coding == TrackCoding::Pcm) {
            track.kind = SampleKind::Pcm;
            track.pcm = t.pcm;
            usable = track.pcm.bytesPerFrame() > 0;
            if (!usable) reason = "its sound description gives no frame size";
        } else {
            reason = "samples of this format are not found by their bytes";
        }
        if (!usable) {
            s.leftOut.push_back(TrackName(i, t) + " is not repaired: " + reason);
            continue;
        }
        // The index is recorded before the append, and tracks and timing grow together, so one
        // index serves both.
        scanOf[i] = int(s.tracks.size());
        s.tracks.push_back(std::move(track));
        s.timing.push_back(timing);
    }
    if (s.tracks.empty()) {
        *why = s.leftOut.empty() ? "the reference has no tracks" : s.leftOut.front();
        return false;
    }

    // Sound tracks whose frames each other's decoders take are one group.
    std::vector<int> groupOf(s.tracks.size(), -1);
    int groups = 0;
    // Each pair is tested in both directions; acceptance one way is not enough to group them.
    // Group numbers run from 0 without gaps, as they index groupOrder later, and a track that
    // shares its frames with no other keeps -1.
    for (size_t a = 0; a < s.tracks.size(); ++a) {
        if (s.tracks[a].kind != SampleKind::Aac) continue;
        for (size_t b = a + 1; b < s.tracks.size(); ++b) {
            if (s.tracks[b].kind != SampleKind::Aac) continue;
            const ReferenceTrack &ra = ref.tracks[size_t(s.tracks[a].referenceIndex)];
            const ReferenceTrack &rb = ref.tracks[size_t(s.tracks[b].referenceIndex)];
            if (!TakesFramesOf(file, s.tracks[a], rb) || !TakesFramesOf(file, s.tracks[b], ra)) continue;
            if (groupOf[a] < 0) groupOf[a] = groups++;
            groupOf[b] = groupOf[a];
        }
    }
    for (size_t i = 0; i < s.tracks.size(); ++i) s.tracks[i].group = groupOf[i];

    // The reference's samples in the order of the file, and in the order
    // of their decode times.
    std::vector<Placed> placed;
    // Samples of tracks left out are included too, since they also take up room in the media data.
    for (size_t i = 0; i < ref.tracks.size(); ++i)
        for (size_t k = 0; k < ref.tracks[i].samples.size(); ++k)
            placed.push_back({ref.tracks[i].samples[k].pos, int(i), k});
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.pos < b.pos; });
    {
        std::vector<TrackTiming> all;
        // Timing is derived again for the whole reference because s.timing lacks the tracks left
        // out and is indexed differently.
        for (const ReferenceTrack &t : ref.tracks) all.push_back(BaseTiming(t));
        std::vector<Placed> timed = placed;
        // Starting from file order, the stable sort keeps samples of one track with equal times as
        // they lie in the file.
        std::stable_sort(timed.begin(), timed.end(), [&](const Placed &a, const Placed &b) {
            const ClockTime ta = OnClock(all[size_t(a.track)], s.movieTimeScale,
                                         ref.tracks[size_t(a.track)].samples[a.index].decodeTime);
            const ClockTime tb = OnClock(all[size_t(b.track)], s.movieTimeScale,
                                         ref.tracks[size_t(b.track)].samples[b.index].decodeTime);
            if (Earlier(ta, tb)) return true;
            if (Earlier(tb, ta)) return false;
            return a.track < b.track;
        });
        // Tracks are compared place by place, so one swap of neighbours from different tracks
        // costs two places: among 1000 samples that gives 0.998, which falls short of the
        // threshold.
        size_t same = 0;
        for (size_t k = 0; k < placed.size(); ++k) same += placed[k].track == timed[k].track ? 1 : 0;
        s.interleave.agreement = placed.empty() ? 0 : double(same) / double(placed.size());
        s.interleave.byDecodeTime = s.interleave.agreement >= 0.999;
    }

    // Runs of sound between pictures: how long they get, the lengths seen
    // most, and the order of each group's tracks within them.
    std::vector<std::vector<int>> runs(1);
    std::vector<int64_t> runBytes(1, 0);
    for (const Placed &p : placed) {
        const ReferenceTrack &t = ref.tracks[size_t(p.track)];
        // A video sample ends the current run. A new one opens if the last holds a scanned sample,
        // so consecutive pictures do not produce empty runs. `runs` and `runBytes` must grow
        // together.
        if (t.handler == 0x76696465) {
            if (!runs.back().empty()) runs.emplace_back(), runBytes.push_back(0);
            continue;
        }
        // Samples of a track left out do not enter the order of the run, but their bytes still
        // count towards its length.
        if (scanOf[size_t(p.track)] >= 0) runs.back().push_back(scanOf[size_t(p.track)]);
        runBytes.back() += t.samples[p.index].size;
    }
    int64_t longest = 0;
    std::vector<uint32_t> lengths;
    for (int64_t b : runBytes) {
        longest = std::max(longest, b);
        if (b > 0) lengths.push_back(uint32_t(b));
    }
    // The limit is four times the longest run seen, but at least 64 KiB: a longest run of 40,000
    // bytes gives 160,000.
    s.rules.longestRun = std::max<int64_t>(4 * longest, 64 << 10);
    std::map<uint32_t, size_t> counts;
    for (uint32_t l : lengths) ++counts[l];
    // A length qualifies when it makes up at least a tenth of the non-empty runs, so 5 times among
    // 50. The map goes by ascending length, so if more than four qualify, the four shortest are
    // kept.
    for (const auto &[len, c] : counts)
        if (c * 10 >= lengths.size() && s.rules.usualRuns.size() < 4) s.rules.usualRuns.push_back(len);
    s.rules.groupOrder.assign(size_t(groups), {});
    for (int g = 0; g < groups; ++g) {
        std::vector<int> members;
        for (size_t i = 0; i < s.tracks.size(); ++i)
            if (s.tracks[i].group == g) members.push_back(int(i));
        // In each run the group's samples must cycle through the members in ascending index,
        // starting again from the first. For members 1 and 2, the runs 1 2 1 2 and 1 2 1 pass,
        // while 2 1 does not. Samples outside the group are skipped without advancing the cycle.
        bool cyclic = true;
        for (const std::vector<int> &run : runs) {
            size_t k = 0;
            for (int track : run) {
                if (s.tracks[size_t(track)].group != g) continue;
                if (track != members[k++ % members.size()]) cyclic = false;
            }
        }
        if (cyclic) {
            s.rules.groupOrder[size_t(g)] = members;
        } else {
            // The group's tracks stay in s.tracks, and its entry in groupOrder stays empty. The
            // message uses the reference's one-based track numbers, matching TrackName.
            std::string names;
            for (int m : members)
                names += (names.empty() ? "" : " and ") +
                         std::to_string(s.tracks[size_t(m)].referenceIndex + 1);
            s.leftOut.push_back("tracks " + names +
                                " are not repaired: their frames cannot be told apart, and the reference does "
                                "not keep them in one order");
        }
    }
    *out = std::move(s);
    return true;
}

}  // namespace qtml::repair
