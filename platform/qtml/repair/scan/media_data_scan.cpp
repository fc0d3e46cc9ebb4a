#include "platform/qtml/repair/scan/media_data_scan.h"

#include <algorithm>
#include <cstring>

namespace qtml::repair {
namespace {

// A run taken frame by frame holds no more frames than this.
constexpr int kMostOpenRunFrames = 4096;
// A sound-only stream resynchronises where this many frames follow each other.
constexpr int kResyncFrames = 8;

struct SoundPiece {
    int track;
    int64_t pos;
    uint32_t size;
    uint32_t frames;
};

class Scanner {
public:
    Scanner(FileWindow &file, std::vector<ScanTrack> &tracks, const ScanRules &rules)
        : file_(file), tracks_(tracks), rules_(rules) {
        for (size_t i = 0; i < tracks_.size(); ++i) {
            if (tracks_[i].kind == SampleKind::Picture) {
                if (timing_ < 0) timing_ = int(i);
            } else if (tracks_[i].kind != SampleKind::Leading) {
                sound_.push_back(int(i));
            }
        }
    }

    ScanOutcome Run() {
        int64_t p = file_.begin();
        if (rules_.leadingTrack >= 0 && p + int64_t(rules_.leadingSize) <= file_.end()) {
            FoundSample s;
            s.pos = p;
            s.size = rules_.leadingSize;
            s.key = s.intra = true;
            Record(tracks_[size_t(rules_.leadingTrack)], s);
            p += rules_.leadingSize;
        }
        while (p < file_.end()) {
            int64_t next = p;
            if (TakePicture(p, &next)) {
                p = next;
                continue;
            }
            if (TakeSoundRun(p, &next)) {
                trial_ = -1;
                p = next;
                continue;
            }
            // A picture on trial before a torn write is whole: the tear
            // began after it.
            const int64_t from = trial_ >= 0 && trialEnd_ == p && TornAt(p) ? p : GiveUpTrial(p);
            trial_ = -1;
            const int64_t q = Resync(p + 1);
            Skip(from, q);
            p = q;
        }
        outcome_.readFailed = file_.failed();
        return outcome_;
    }

private:
    // A whole picture of some track at `pos` (`onTrial`: see Whole).
    bool PictureAt(int64_t pos, int *track, Picture *pic, bool *onTrial = nullptr) {
        if (cachedPos_ != pos) {
            cachedPos_ = pos;
            cachedTrack_ = -1;
            for (size_t i = 0; i < tracks_.size() && cachedTrack_ < 0; ++i) {
                ScanTrack &t = tracks_[i];
                if (t.kind != SampleKind::Picture) continue;
                Picture found;
                if (!t.pictures->Read(file_, pos, &found) || !Whole(t, found, &cachedOnTrial_)) continue;
                cachedTrack_ = int(i);
                cached_ = found;
            }
        }
        *track = cachedTrack_;
        *pic = cached_;
        if (onTrial) *onTrial = cachedOnTrial_;
        return cachedTrack_ >= 0;
    }

    // Whether a picture read is whole and sure: it has the slices the
    // reference's pictures have, and what follows it is the start of a
    // picture, zeros (a torn write), or the end of the data. A picture
    // whose end was overwritten parses as far as its own headers go; only
    // what comes after it shows that. Before sound it is taken on trial,
    // and given up when no run of sound begins where it ends.
    bool Whole(const ScanTrack &t, const Picture &pic, bool *onTrial) {
        *onTrial = false;
        if (t.slicesPerPicture > 0 && pic.slices != t.slicesPerPicture) return false;
        const Follower f = FollowerAt(pic.end);
        *onTrial = f == Follower::MaybeSound;
        return f != Follower::Nothing;
    }

    enum class Follower { Sure, MaybeSound, Nothing };

    Follower FollowerAt(int64_t end) {
        if (end == file_.end()) return Follower::Sure;
        size_t got = 0;
        const uint8_t *b = file_.UpTo(end, 16, &got);
        if (b && std::all_of(b, b + got, [](uint8_t x) { return x == 0; })) return Follower::Sure;
        bool sound = false;
        for (const ScanTrack &o : tracks_) {
            if (o.kind == SampleKind::Picture && o.pictures->MayBegin(file_, end)) return Follower::Sure;
            if (o.kind == SampleKind::Pcm) sound = true;
            if (o.kind == SampleKind::Aac) {
                // Enough for the fill element an encoder puts first.
                const uint8_t *a = file_.UpTo(end, 1024, &got);
                if (a && o.aac->MayBegin(a, got)) sound = true;
            }
        }
        return sound ? Follower::MaybeSound : Follower::Nothing;
    }

    // For the last frame of a run taken frame by frame: what follows is
    // surely a sample's start, zeros, or the end.
    bool FollowedWell(int64_t end) {
        if (FollowerAt(end) == Follower::Sure) return true;
        size_t got = 0;
        const uint8_t *b = file_.UpTo(end, 8192, &got);
        for (const ScanTrack &o : tracks_)
            if (o.kind == SampleKind::Aac && b && o.aac->FrameAt(b, got) > 0) return true;
        return false;
    }

    // A torn write at `p`: what follows begins as a sample might and turns
    // to zeros within a sound frame's length, the zeros running on for a
    // stretch (a write that stopped leaves them, as it leaves the end of a
    // preallocated file) or to the end of the data.
    bool TornAt(int64_t p) {
        constexpr size_t kLook = 8192, kZeros = 1024;
        size_t got = 0;
        const uint8_t *b = file_.UpTo(p, kLook + kZeros, &got);
        if (!b) return false;
        for (size_t i = 1; i < got && i < kLook; ++i) {
            if (b[i] != 0) continue;
            size_t run = 0;
            while (i + run < got && b[i + run] == 0) ++run;
            if (run >= kZeros || p + int64_t(i + run) == file_.end()) return true;
            i += run;
        }
        return false;
    }

    bool TakePicture(int64_t p, int64_t *next) {
        int track;
        Picture pic;
        bool onTrial = false;
        if (!PictureAt(p, &track, &pic, &onTrial)) return false;
        ScanTrack &t = tracks_[size_t(track)];
        FoundSample s;
        s.pos = pic.pos;
        s.size = uint32_t(pic.end - pic.pos);
        s.key = pic.keyPicture;
        s.intra = pic.intra;
        s.segmentStart = pic.segmentStart;
        s.nalType = pic.nalType;
        s.order = t.pictures->Take(pic);
        Record(t, s);
        trial_ = onTrial ? track : -1;
        trialEnd_ = pic.end;
        cachedPos_ = -1;
        *next = pic.end;
        return true;
    }

    // Gives up the picture taken on trial that ends at `p`: the stretch
    // that cannot be read begins where it began.
    int64_t GiveUpTrial(int64_t p) {
        if (trial_ < 0 || trialEnd_ != p) return p;
        ScanTrack &t = tracks_[size_t(trial_)];
        const FoundSample s = t.found.back();
        t.found.pop_back();
        if (s.lostBytesBefore > 0) t.pendingLostBytes += s.lostBytesBefore, t.pendingLostAt = s.lostAt;
        trial_ = -1;
        return s.pos;
    }

    bool TakeSoundRun(int64_t p, int64_t *next) {
        if (sound_.empty()) return false;
        std::vector<SoundPiece> pieces;
        const int64_t limit = std::min(file_.end(), p + rules_.longestRun);
        if (timing_ >= 0) {
            for (int64_t run : rules_.usualRuns) {
                const int64_t q = p + run;
                int track;
                Picture pic;
                if (q < limit && PictureAt(q, &track, &pic) && Continues(track, pic) && FillRun(p, q, &pieces))
                    return Take(pieces, q, next);
            }
            for (int64_t q = p + 1; q < limit; ++q) {
                if (!MayStartPicture(q)) continue;
                int track;
                Picture pic;
                if (PictureAt(q, &track, &pic) && Continues(track, pic) && FillRun(p, q, &pieces))
                    return Take(pieces, q, next);
            }
        }
        if (limit == file_.end() && FillRun(p, limit, &pieces)) return Take(pieces, limit, next);
        return TakeOpenRun(p, next);
    }

    bool Continues(int track, const Picture &pic) const {
        return tracks_[size_t(track)].pictures->Continues(pic);
    }

    // A cheap look at the first bytes before a picture is read there.
    bool MayStartPicture(int64_t q) {
        const uint8_t *b = file_.Bytes(q, 2);
        if (!b) return false;
        if (b[0] == 0xFF) return b[1] == 0xD8;  // JPEG's start of image
        return b[0] == 0;                      // a length field of a NAL unit below 16 MiB
    }

    // The sound samples that fill [p, q) exactly.
    bool FillRun(int64_t p, int64_t q, std::vector<SoundPiece> *pieces) {
        pieces->clear();
        if (q <= p || q - p > int64_t(file_.capacity())) return false;
        const uint8_t *bytes = file_.Bytes(p, size_t(q - p));
        if (!bytes) return false;
        if (sound_.size() == 1) {
            const int t = sound_[0];
            ScanTrack &track = tracks_[size_t(t)];
            if (track.kind == SampleKind::Pcm) {
                const int64_t frame = track.pcm.bytesPerFrame();
                if (frame <= 0 || (q - p) % frame) return false;
                pieces->push_back({t, p, uint32_t(q - p), uint32_t((q - p) / frame)});
                return true;
            }
            std::vector<uint32_t> lengths;
            if (!track.aac->Tile(bytes, size_t(q - p), &lengths)) return false;
            int64_t at = p;
            for (uint32_t n : lengths) {
                pieces->push_back({t, at, n, 1});
                at += n;
            }
            return true;
        }
        std::vector<size_t> cycle(rules_.groupOrder.size(), 0);
        int64_t at = p;
        while (at < q) {
            const uint8_t *b = file_.Bytes(at, size_t(q - at));
            if (!b) return false;
            SoundPiece piece;
            if (!NextFrame(b, size_t(q - at), at, &cycle, &piece)) return false;
            pieces->push_back(piece);
            at += piece.size;
        }
        return at == q;
    }

    // The sound sample at `at` among several sound tracks: the one track
    // whose frame begins there, or of a group the next in its order.
    bool NextFrame(const uint8_t *b, size_t avail, int64_t at, std::vector<size_t> *cycle, SoundPiece *piece) {
        int found = -1, group = -2;
        uint32_t length = 0;
        for (int t : sound_) {
            ScanTrack &track = tracks_[size_t(t)];
            if (track.kind != SampleKind::Aac) continue;
            if (track.group >= 0 && track.group == group) continue;  // one decode tells for the group
            const uint32_t n = track.aac->FrameAt(b, avail);
            if (n == 0) continue;
            if (found >= 0) return false;  // two tracks take it: it cannot be told whose
            found = t;
            group = track.group;
            length = n;
        }
        if (found < 0) {
            // Sound without syntax fills the rest when one track has such.
            int pcm = -1;
            for (int t : sound_)
                if (tracks_[size_t(t)].kind == SampleKind::Pcm) pcm = pcm < 0 ? t : -2;
            if (pcm < 0) return false;
            const int64_t frame = tracks_[size_t(pcm)].pcm.bytesPerFrame();
            if (frame <= 0 || int64_t(avail) % frame) return false;
            *piece = {pcm, at, uint32_t(avail), uint32_t(int64_t(avail) / frame)};
            return true;
        }
        if (group >= 0) {
            const std::vector<int> &order = rules_.groupOrder[size_t(group)];
            if (order.empty()) {
                found = -1;  // found, but whose is not known
            } else {
                found = order[(*cycle)[size_t(group)]++ % order.size()];
            }
        }
        *piece = {found, at, length, 1};
        return true;
    }

    bool Take(const std::vector<SoundPiece> &pieces, int64_t end, int64_t *next) {
        for (const SoundPiece &piece : pieces) {
            if (piece.track < 0) {
                ++outcome_.droppedSamples;
                continue;
            }
            FoundSample s;
            s.pos = piece.pos;
            s.size = piece.size;
            s.frames = piece.frames;
            s.key = s.intra = true;
            s.picturesBefore = timing_ >= 0 ? int64_t(tracks_[size_t(timing_)].found.size()) - 1 : -1;
            Record(tracks_[size_t(piece.track)], s);
        }
        *next = end;
        return !pieces.empty();
    }

    // Frames one after the other where no picture closes the run: each
    // frame decodes whole and the next begins where it ends.
    bool TakeOpenRun(int64_t p, int64_t *next) {
        std::vector<SoundPiece> pieces;
        std::vector<size_t> cycle(rules_.groupOrder.size(), 0);
        int64_t at = p;
        for (int n = 0; n < kMostOpenRunFrames && at < file_.end(); ++n) {
            size_t got = 0;
            const uint8_t *b = file_.UpTo(at, 8192, &got);
            SoundPiece piece;
            if (!b || !NextFrame(b, got, at, &cycle, &piece)) break;
            if (tracks_[size_t(piece.track < 0 ? sound_[0] : piece.track)].kind == SampleKind::Pcm) break;
            pieces.push_back(piece);
            at += piece.size;
            int track;
            Picture pic;
            if (timing_ >= 0 && PictureAt(at, &track, &pic)) break;
        }
        // The last frame is sure only if what follows it is: a frame torn
        // by bytes of noise can decode, at a wrong length. A torn write
        // after it is sure too: the bytes before the zeros are the start of
        // the frame the write left unfinished, and a frame that decodes to
        // its end ahead of them was written whole.
        if (!pieces.empty() && !FollowedWell(at) && !TornAt(at)) {
            at = pieces.back().pos;
            pieces.pop_back();
        }
        if (pieces.empty()) return false;
        return Take(pieces, at, next);
    }

    // The next place from `from` on where a picture begins whole (for a
    // movie of sound alone: where several frames follow each other), or
    // the end of the data.
    int64_t Resync(int64_t from) {
        for (int64_t q = from; q < file_.end(); ++q) {
            const uint8_t *b = file_.Bytes(q, 4);
            if (!b) break;
            if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
                q = NextNonZero(q) - 4;  // a length field may end in the first byte that is not 0
                continue;
            }
            if (timing_ >= 0) {
                int track;
                Picture pic;
                if (MayStartPicture(q) && PictureAt(q, &track, &pic)) return q;
            } else if (SoundChainAt(q)) {
                return q;
            }
        }
        return file_.end();
    }

    int64_t NextNonZero(int64_t q) {
        while (q < file_.end()) {
            size_t got = 0;
            const uint8_t *b = file_.UpTo(q, 1 << 16, &got);
            if (!b) return file_.end();
            for (size_t i = 0; i < got; ++i)
                if (b[i]) return q + int64_t(i);
            q += int64_t(got);
        }
        return file_.end();
    }

    bool SoundChainAt(int64_t q) {
        std::vector<size_t> cycle(rules_.groupOrder.size(), 0);
        int64_t at = q;
        for (int n = 0; n < kResyncFrames; ++n) {
            size_t got = 0;
            const uint8_t *b = file_.UpTo(at, 8192, &got);
            SoundPiece piece;
            if (!b || !NextFrame(b, got, at, &cycle, &piece)) return false;
            if (piece.track >= 0 && tracks_[size_t(piece.track)].kind == SampleKind::Pcm) return false;
            at += piece.size;
            if (at == file_.end()) return true;
        }
        return true;
    }

    void Skip(int64_t begin, int64_t end) {
        SkippedRange r{begin, end, true};
        for (int64_t at = begin; at < end && r.zeros;) {
            size_t got = 0;
            const uint8_t *b = file_.UpTo(at, size_t(std::min<int64_t>(end - at, 1 << 16)), &got);
            if (!b) break;
            for (size_t i = 0; i < got; ++i)
                if (b[i]) {
                    r.zeros = false;
                    break;
                }
            at += int64_t(got);
        }
        if (!outcome_.skipped.empty() && outcome_.skipped.back().end == begin) {
            outcome_.skipped.back().end = end;
            outcome_.skipped.back().zeros = outcome_.skipped.back().zeros && r.zeros;
        } else {
            outcome_.skipped.push_back(r);
        }
        for (ScanTrack &t : tracks_) {
            if (t.pendingLostAt < 0) t.pendingLostAt = begin;
            t.pendingLostBytes += end - begin;
        }
    }

    void Record(ScanTrack &t, FoundSample s) {
        if (t.pendingLostBytes > 0) {
            s.lostBytesBefore = t.pendingLostBytes;
            s.lostAt = t.pendingLostAt;
        }
        t.pendingLostBytes = 0;
        t.pendingLostAt = -1;
        t.found.push_back(s);
    }

    FileWindow &file_;
    std::vector<ScanTrack> &tracks_;
    const ScanRules &rules_;
    std::vector<int> sound_;
    int timing_ = -1;
    ScanOutcome outcome_;
    int64_t cachedPos_ = -1;
    int cachedTrack_ = -1;
    bool cachedOnTrial_ = false;
    Picture cached_;
    int trial_ = -1;         // the track whose last picture is taken on trial
    int64_t trialEnd_ = -1;
};

}  // namespace

ScanOutcome ScanMediaData(FileWindow &file, std::vector<ScanTrack> &tracks, const ScanRules &rules) {
    return Scanner(file, tracks, rules).Run();
}

}  // namespace qtml::repair
