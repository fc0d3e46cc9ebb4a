#include "platform/qtml/repair/movie/sample_timing.h"

#include "platform/qtml/time_rescale.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <numeric>

namespace qtml::repair {
namespace {

// The furthest a picture is shown from its decode place, in pictures.
constexpr int64_t kLongestReorder = 32;

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

// Bytes of media a second, over all the samples found.
double BytesPerSecond(const RepairSetup &setup, const std::vector<ScanTrack> &tracks) {
    double bytes = 0, seconds = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (const FoundSample &s : tracks[i].found) bytes += s.size;
        const TrackTiming &tm = setup.timing[i];
        double units = 0;
        for (const FoundSample &s : tracks[i].found) units += double(s.frames) * tm.sampleDuration;
        if (tm.timeScale) seconds = std::max(seconds, units / tm.timeScale);
    }
    return seconds > 0 ? bytes / seconds : 0;
}

int64_t LostByBytes(int64_t lostBytes, double bytesPerSecond, const TrackTiming &tm) {
    if (bytesPerSecond <= 0 || tm.sampleDuration == 0) return 0;
    return std::llround(double(lostBytes) / bytesPerSecond * tm.timeScale / tm.sampleDuration);
}

// The display segments of a picture track: runs from a picture that starts
// display order afresh to the next.
std::vector<std::pair<size_t, size_t>> Segments(const std::vector<FoundSample> &f) {
    std::vector<std::pair<size_t, size_t>> segs;
    for (size_t i = 0; i < f.size(); ++i) {
        if (i == 0 || f[i].segmentStart) segs.push_back({i, i});
        segs.back().second = i + 1;
    }
    return segs;
}

// Decode places of a picture track's samples, counting the pictures lost
// at each stretch of damage; `orders` gets the pictures' order counts with
// the wrap mended that a decoder's count takes after lost pictures.
std::vector<int64_t> PictureSlots(const ScanTrack &t, const TrackTiming &tm, double bytesPerSecond,
                                  std::vector<std::string> *estimates, std::vector<int64_t> *orders) {
    const std::vector<FoundSample> &f = t.found;
    std::vector<int64_t> lost(f.size(), 0);
    std::vector<bool> counted(f.size(), false);
    orders->resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        (*orders)[i] = f[i].order;
        if (f[i].lostBytesBefore > 0) lost[i] = LostByBytes(f[i].lostBytesBefore, bytesPerSecond, tm);
    }
    // Damage inside one segment whose first picture survived: the order
    // counts missing from it are the pictures lost. After the damage the
    // counts may be off by whole wraps; the number of wraps is the one whose
    // count of lost pictures is nearest what the bytes lost suggest.
    if (tm.pocStep > 0) {
        for (const auto &[a, b] : Segments(f)) {
            if (!f[a].segmentStart && a != 0) continue;
            std::vector<size_t> gaps;
            for (size_t i = a + 1; i < b; ++i)
                if (f[i].lostBytesBefore > 0) gaps.push_back(i);
            if (gaps.size() != 1) continue;
            const size_t g = gaps[0];
            const int64_t byBytes = lost[g];
            const int64_t wrap = tm.orderCycle;
            const int64_t most = wrap > 0 ? (4 * byBytes + 32) * tm.pocStep / wrap + 1 : 0;
            int64_t bestHoles = -1, bestWraps = 0, bestDistance = INT64_MAX;
            for (int64_t k = 0; k <= most; ++k) {
                std::vector<int64_t> o(f.size());
                int64_t lo = INT64_MAX, hi = INT64_MIN;
                for (size_t i = a; i < b; ++i) {
                    o[i] = f[i].order + (i >= g ? k * wrap : 0);
                    lo = std::min(lo, o[i]), hi = std::max(hi, o[i]);
                }
                std::vector<int64_t> sorted(o.begin() + long(a), o.begin() + long(b));
                std::sort(sorted.begin(), sorted.end());
                if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
                const int64_t holes = (hi - lo) / tm.pocStep + 1 - int64_t(b - a);
                if (holes < 0) continue;
                const int64_t distance = std::llabs(holes - byBytes);
                if (distance < bestDistance) bestDistance = distance, bestHoles = holes, bestWraps = k;
            }
            // Taken when the wraps leave no doubt: the next count lies a
            // whole wrap away, further than the bytes' estimate errs.
            const int64_t wrapPictures = wrap > 0 ? wrap / tm.pocStep : INT64_MAX;
            if (bestHoles >= 0 && 2 * bestDistance < wrapPictures && bestHoles <= 4 * byBytes + 16) {
                lost[g] = bestHoles;
                counted[g] = true;
                for (size_t i = g; i < b; ++i) (*orders)[i] = f[i].order + bestWraps * wrap;
            }
        }
    }
    std::vector<int64_t> slots(f.size(), 0);
    for (size_t i = 1; i < f.size(); ++i) slots[i] = slots[i - 1] + 1 + std::max<int64_t>(0, lost[i]);
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i].lostBytesBefore == 0 || counted[i]) continue;
        estimates->push_back("pictures lost at byte " + std::to_string(f[i].lostAt) + ": " +
                             std::to_string(lost[i]) + ", estimated from the bytes lost");
    }
    return slots;
}

// Display places of a picture track: each segment's pictures in the
// order of their order counts, on the places their decode places span.
std::vector<int64_t> DisplaySlots(const ScanTrack &t, const TrackTiming &tm, const std::vector<int64_t> &slots,
                                  const std::vector<int64_t> &orders) {
    const std::vector<FoundSample> &f = t.found;
    std::vector<int64_t> shown(f.size(), 0);
    for (const auto &[a, b] : Segments(f)) {
        bool done = false;
        if (tm.pocStep > 0 && (f[a].segmentStart || a == 0)) {
            int64_t lo = orders[a];
            for (size_t i = a; i < b; ++i) lo = std::min(lo, orders[i]);
            done = true;
            for (size_t i = a; i < b && done; ++i) {
                const int64_t d = orders[i] - lo;
                if (d % tm.pocStep) done = false;
                shown[i] = slots[a] + d / tm.pocStep;
                if (std::llabs(shown[i] - slots[i]) > kLongestReorder) done = false;
            }
        }
        if (done) continue;
        std::vector<size_t> byOrder;
        for (size_t i = a; i < b; ++i) byOrder.push_back(i);
        std::stable_sort(byOrder.begin(), byOrder.end(),
                         [&](size_t x, size_t y) { return orders[x] < orders[y]; });
        for (size_t r = 0; r < byOrder.size(); ++r) shown[byOrder[r]] = slots[a + r];
    }
    return shown;
}

// The first frame of a sound track that lies at or after picture slot
// `pictureSlot` of the timing track on the movie's clock (after it, when
// the sound track comes first in the movie and so wins a tie).
int64_t FirstFrameAfter(const TrackTiming &v, const TrackTiming &a, uint32_t movieScale, int64_t pictureSlot,
                        bool soundFirst) {
    const __int128 M = movieScale;
    const __int128 sv = v.timeScale, sa = a.timeScale;
    // k * a.dur >= ((slot * v.dur - v.edit) * M + (v.empty - a.empty) * sv) * sa / (sv * M) + a.edit
    const __int128 num = ((__int128(pictureSlot) * v.sampleDuration - v.editMediaTime) * M +
                          (__int128(v.emptyBefore) - a.emptyBefore) * sv) * sa +
                         __int128(a.editMediaTime) * sv * M;
    const __int128 den = sv * M * a.sampleDuration;
    if (den <= 0) return -1;
    // floor and ceiling of num / den for either sign
    __int128 q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    const bool exact = num % den == 0;
    return int64_t(soundFirst ? q + 1 : (exact ? q : q + 1));
}

// Learns from the pictures found what a reference would have told: the
// step of their order counts, whether they are shown out of decode order,
// and the delay (and the edit hiding it) that keeps every display offset
// from being negative.
void LearnOrder(const ScanTrack &t, TrackTiming &tm, std::vector<std::string> *estimates) {
    const std::vector<FoundSample> &f = t.found;
    int64_t step = 0;
    bool even = true;
    for (const auto &[a, b] : Segments(f)) {
        std::vector<int64_t> orders;
        for (size_t i = a; i < b; ++i) orders.push_back(f[i].order);
        std::sort(orders.begin(), orders.end());
        for (size_t k = 1; k < orders.size(); ++k) {
            const int64_t d = orders[k] - orders[k - 1];
            if (d <= 0) even = false;
            else step = step ? std::gcd(step, d) : d;
        }
    }
    tm.pocStep = even ? step : 0;
    std::vector<int64_t> orders;
    const std::vector<int64_t> slots = PictureSlots(t, tm, 0, estimates, &orders);
    const std::vector<int64_t> shown = DisplaySlots(t, tm, slots, orders);
    int64_t delay = 0;
    tm.hasDisplayOffsets = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (shown[i] != slots[i]) tm.hasDisplayOffsets = true;
        delay = std::max(delay, slots[i] - shown[i]);
    }
    tm.displayShift = int32_t(delay * int64_t(tm.sampleDuration));
    tm.edits.clear();
    tm.editMediaTime = 0;
    if (tm.displayShift > 0) {
        tm.edits.push_back({0, tm.displayShift, 0x10000});
        tm.editMediaTime = tm.displayShift;
    }
}

}  // namespace

int64_t ShownEnd(const std::vector<RebuiltSample> &samples) {
    int64_t end = 0;
    for (const RebuiltSample &s : samples)
        end = std::max(end, s.decodeTime + s.displayOffset + int64_t(s.count) * s.duration);
    return end;
}

std::vector<Edit> CarriedEdits(const TrackTiming &tm, int64_t shownEnd, uint32_t movieTimeScale) {
    std::vector<Edit> out;
    for (const Edit &e : tm.edits) {
        if (e.mediaTime < 0) {
            out.push_back(e);
            continue;
        }
        Edit shown = e;
        const int64_t media = std::max<int64_t>(0, shownEnd - e.mediaTime);
        shown.duration = Rescale(media, movieTimeScale, tm.timeScale, Rounding::Nearest);
        out.push_back(shown);
        break;
    }
    return out;
}

TimingOutcome TimeSamples(const RepairSetup &setup, const std::vector<ScanTrack> &tracks) {
    TimingOutcome out;
    out.samples.resize(tracks.size());
    out.timing = setup.timing;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].kind == SampleKind::Picture && out.timing[i].learnOrder) {
            std::vector<std::string> ignored;  // the slots are worked out again below
            LearnOrder(tracks[i], out.timing[i], &ignored);
        }
    }
    const double bps = BytesPerSecond(setup, tracks);
    int timingTrack = -1;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].kind == SampleKind::Picture && timingTrack < 0) timingTrack = int(i);

    std::vector<std::vector<int64_t>> pictureSlots(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const ScanTrack &t = tracks[i];
        const TrackTiming &tm = out.timing[i];
        std::vector<RebuiltSample> &rs = out.samples[i];
        const std::vector<FoundSample> &f = t.found;
        if (t.kind != SampleKind::Picture) continue;
        std::vector<int64_t> orders;
        const std::vector<int64_t> slots = PictureSlots(t, tm, bps, &out.estimates, &orders);
        const std::vector<int64_t> shown = DisplaySlots(t, tm, slots, orders);
        pictureSlots[i] = slots;
        for (size_t k = 0; k < f.size(); ++k) {
            RebuiltSample r;
            r.pos = f[k].pos;
            r.size = f[k].size;
            r.decodeTime = slots[k] * int64_t(tm.sampleDuration);
            r.duration = k + 1 < f.size() ? uint32_t((slots[k + 1] - slots[k]) * tm.sampleDuration) : tm.sampleDuration;
            if (tm.hasDisplayOffsets)
                r.displayOffset = int32_t((shown[k] - slots[k]) * int64_t(tm.sampleDuration) + tm.displayShift);
            r.sync = tm.allSync || (f[k].key ? tm.sync.keyPictures : f[k].intra ? tm.sync.intraPictures : tm.sync.others);
            rs.push_back(r);
        }
    }

    for (size_t i = 0; i < tracks.size(); ++i) {
        const ScanTrack &t = tracks[i];
        if (t.kind == SampleKind::Picture || t.kind == SampleKind::Leading) continue;
        const TrackTiming &tm = out.timing[i];
        const std::vector<FoundSample> &f = t.found;
        std::vector<RebuiltSample> &rs = out.samples[i];
        int64_t next = 0;  // the frame the next sample would be without loss
        for (size_t k = 0; k < f.size(); ++k) {
            int64_t frame = next;
            if (f[k].lostBytesBefore > 0) {
                int64_t lost = -1;
                if (setup.interleave.byDecodeTime && timingTrack >= 0 && f[k].picturesBefore >= 0 &&
                    size_t(f[k].picturesBefore) < pictureSlots[size_t(timingTrack)].size()) {
                    const int64_t slot = pictureSlots[size_t(timingTrack)][size_t(f[k].picturesBefore)];
                    const int64_t at = FirstFrameAfter(out.timing[size_t(timingTrack)], tm, setup.movieTimeScale,
                                                       slot, int(i) < timingTrack);
                    if (at >= next) lost = at - next;
                }
                if (lost < 0) {
                    lost = LostByBytes(f[k].lostBytesBefore, bps, tm);
                    out.estimates.push_back("sound frames lost at byte " + std::to_string(f[k].lostAt) + ": " +
                                            std::to_string(lost) + " (" +
                                            Seconds(double(lost) * tm.sampleDuration / std::max<uint32_t>(1, tm.timeScale)) +
                                            "), estimated from the bytes lost");
                }
                frame = next + lost;
            }
            RebuiltSample r;
            r.pos = f[k].pos;
            r.size = f[k].size;
            r.count = f[k].frames;
            r.decodeTime = frame * int64_t(tm.sampleDuration);
            r.duration = tm.sampleDuration;
            r.sync = true;
            rs.push_back(r);
            next = frame + f[k].frames;
        }
    }
    // A track of one leading sample (a time code) lasts as long as the
    // others are shown.
    double longest = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].kind != SampleKind::Leading && out.timing[i].timeScale)
            longest = std::max(longest, double(ShownEnd(out.samples[i]) - out.timing[i].editMediaTime) /
                                            out.timing[i].timeScale);
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].kind != SampleKind::Leading || tracks[i].found.empty()) continue;
        RebuiltSample r;
        r.pos = tracks[i].found[0].pos;
        r.size = tracks[i].found[0].size;
        const double units = std::round(longest * out.timing[i].timeScale);
        r.duration = units >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(units);
        out.samples[i] = {r};
    }
    // A file damaged all over says so once, not at every stretch.
    constexpr size_t kMostLines = 8;
    if (out.estimates.size() > kMostLines) {
        const size_t more = out.estimates.size() - kMostLines;
        out.estimates.resize(kMostLines);
        out.estimates.push_back("and " + std::to_string(more) + " more stretches of damage whose losses are estimated");
    }
    return out;
}

}  // namespace qtml::repair
