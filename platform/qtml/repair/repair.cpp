/*
 * Runs a repair from end to end and puts its report into words. RepairMovie reads the layout,
 * builds a setup from the reference or from the stream itself, scans the media data, times the
 * samples found, and turns each track that has any into a rebuilt one before planning the file.
 * The setup's tracks, the described tracks and the timing tables are matched by index, so their
 * order must stay the same throughout. A failure returns early with one line in result.error and
 * ok still false, and what was filled in before it stays in the result.
 */
#include "platform/qtml/repair/repair.h"

#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/repair/movie/movie_atom_writer.h"
#include "platform/qtml/repair/setup/repair_setup.h"
#include "platform/qtml/repair/movie/sample_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qtml::repair {
namespace {

// At least 8 MiB, else twice the largest sample plus 1 MiB: a 16 MiB sample gets 33 MiB.
// FileWindow hands out at most seven eighths of its buffer at once, so a window just the size of
// the sample could not deliver it whole.
size_t WindowFor(uint32_t largestSample) {
    return std::max<size_t>(size_t(8) << 20, size_t(largestSample) * 2 + (size_t(1) << 20));
}

// 1536 gives "1536 bytes (1.5 KiB)". The buffer just holds the longest text, that of the largest
// int64_t: 47 characters and the terminator.
std::string Bytes(int64_t n) {
    char t[48];
    if (n >= (int64_t(1) << 20)) std::snprintf(t, sizeof t, "%lld bytes (%.1f MiB)", (long long)n, double(n) / (1 << 20));
    else if (n >= 1024) std::snprintf(t, sizeof t, "%lld bytes (%.1f KiB)", (long long)n, double(n) / 1024);
    else std::snprintf(t, sizeof t, "%lld bytes", (long long)n);
    return t;
}

// Sorts first, because the merge compares each range only with the last one kept. Ranges that
// touch are joined as well as those that overlap: 100 to 200 and 200 to 260 become 100 to 260.
void AddSkipped(std::vector<SkippedRange> &ranges, const SkippedRange &r) {
    ranges.push_back(r);
    std::sort(ranges.begin(), ranges.end(), [](const SkippedRange &a, const SkippedRange &b) { return a.begin < b.begin; });
    std::vector<SkippedRange> merged;
    for (const SkippedRange &x : ranges) {
        if (!merged.empty() && merged.back().end >= x.begin) {
            merged.back().end = std::max(merged.back().end, x.end);
            // A joined range counts as all zeros only if every part of it does.
            merged.back().zeros = merged.back().zeros && x.zeros;
        } else {
            merged.push_back(x);
        }
    }
    ranges = merged;
}

// Copies what describes the track, not its samples or edits. RepairMovie fills those in afterwards
// and replaces the time scale with the one the timing used.
RebuiltTrack TrackAfterReference(const ReferenceTrack &r) {
    RebuiltTrack t;
    t.id = r.id;
    t.handler = r.handler;
    t.timeScale = r.timeScale;
    t.description = r.description;
    t.tkhd = r.tkhd;
    t.mdhd = r.mdhd;
    t.mediaHandler = r.mediaHandler;
    t.infoHeader = r.infoHeader;
    t.dataHandler = r.dataHandler;
    t.dinf = r.dinf;
    t.sgpd = r.sgpd;
    t.tref = r.tref;
    t.sbgpGrouping = r.sbgpGrouping;
    t.sbgpIndex = r.sbgpIndex;
    t.enabled = r.enabled;
    t.width = r.width;
    t.height = r.height;
    return t;
}

}  // namespace

RepairResult RepairMovie(const RepairRequest &req) {
    RepairResult result;
    std::string why;
    if (!ReadBrokenLayout(req.brokenFd, &result.layout, &why)) {
        result.error = "it cannot be repaired: " + why;
        return result;
    }
    const BrokenLayout &layout = result.layout;
    if (layout.hasMovieAtom) {
        result.error = "it has its index (a movie atom): it needs no repair";
        return result;
    }

    RepairSetup setup;
    ReferenceMovie reference;
    std::vector<DescribedTrack> described;
    const bool withReference = req.referenceFd >= 0;
    if (withReference) {
        if (!ReadReferenceMovie(req.referenceFd, &reference, &why)) {
            result.error = "the reference cannot be used: " + why;
            return result;
        }
        if (!SetUpFromReference(reference, req.referenceFd, &setup, &why)) {
            result.error = "the reference cannot be used: " + why;
            return result;
        }
    } else {
        // A window of its own for the setup, since the largest sample, which sizes the scan's
        // window, is known only once the setup is done.
        FileWindow head(req.brokenFd, layout.dataBegin, layout.dataEnd, WindowFor(16 << 20));
        if (!SetUpFromStream(head, req.hints, &setup, &described, &why)) {
            result.error = why;
            return result;
        }
    }

    FileWindow data(req.brokenFd, layout.dataBegin, layout.dataEnd, WindowFor(setup.largestSample));
    const auto start = std::chrono::steady_clock::now();
    ScanOutcome scan = ScanMediaData(data, setup.tracks, setup.rules);
    result.report.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken before DescribeSound reads through the same window, so the figure covers the scan
    // alone.
    result.report.bytesRead = data.bytesRead();
    if (scan.readFailed) {
        result.error = "it could not be read to its end";
        return result;
    }
    std::vector<std::string> notes = setup.leftOut;
    // Runs after the scan because it judges the sound by what was found. Without a reference,
    // track 1 is taken to be the sound, so SetUpFromStream has to provide at least two tracks.
    if (!withReference && !DescribeSound(data, req.hints, setup, described) && !setup.tracks[1].found.empty()) {
        int64_t bytes = 0;
        for (const FoundSample &f : setup.tracks[1].found) {
            AddSkipped(scan.skipped, {f.pos, f.pos + f.size, false});
            bytes += f.size;
        }
        // Has to happen before TimeSamples, or bytes now reported as skipped would also be timed
        // as samples.
        setup.tracks[1].found.clear();
        notes.push_back(Bytes(bytes) + " between the pictures do not read as uncompressed sound (compressed sound "
                        "does not describe itself): a reference file is needed for them (--reference GOOD.mov)");
    }
    for (const std::string &g : setup.guesses) notes.push_back(g);
    if (scan.droppedSamples > 0)
        notes.push_back(std::to_string(scan.droppedSamples) + " sound frames of tracks that cannot be told apart are left out");

    const TimingOutcome timing = TimeSamples(setup, setup.tracks);
    for (const std::string &e : timing.estimates) notes.push_back(e);

    RebuiltMovie &movie = result.movie;
    movie.timeScale = setup.movieTimeScale;
    if (withReference) {
        movie.ftyp = reference.ftyp;
        movie.mvhd = reference.mvhd;
    }
    uint32_t nextId = 1;
    for (size_t i = 0; i < setup.tracks.size(); ++i) {
        const ScanTrack &st = setup.tracks[i];
        // Tracks without samples are passed over, so movie.tracks can be shorter than
        // setup.tracks, and the report numbers only the tracks kept.
        if (timing.samples[i].empty()) continue;
        RebuiltTrack t;
        if (withReference) {
            t = TrackAfterReference(reference.tracks[size_t(st.referenceIndex)]);
        } else {
            const DescribedTrack &d = described[i];
            t.id = nextId;
            t.handler = d.handler;
            t.description = d.entry;
            t.width = d.width;
            t.height = d.height;
        }
        // Tracks after a reference keep its ids. Without one they get 1, 2 and so on, with no gap
        // for a track passed over.
        nextId = std::max(nextId, t.id + 1);
        const TrackTiming &tm = timing.timing[i];
        t.timeScale = tm.timeScale;
        t.samples = timing.samples[i];
        t.hasDisplayOffsets = tm.hasDisplayOffsets;
        if (st.kind == SampleKind::Pcm) {
            t.frameSampleSize = uint32_t(st.pcm.bytesPerFrame());
            if (withReference) {
                // The size the reference's own table gives its first sample wins over the one
                // worked out from the sound format.
                const ReferenceTrack &r = reference.tracks[size_t(st.referenceIndex)];
                if (!r.samples.empty()) t.frameSampleSize = r.samples[0].size;
            }
        }
        // Needs the samples in place, for where the last one shown ends, and the movie's time
        // scale, set before the loop.
        t.edits = CarriedEdits(tm, ShownEnd(t.samples), movie.timeScale);
        TrackReport tr;
        tr.number = int(movie.tracks.size()) + 1;
        tr.kind = t.handler == AtomCode("vide") ? "video"
                  : t.handler == AtomCode("soun") ? "sound"
                  : t.handler == AtomCode("tmcd") ? "time code"
                                                  : "data";
        // A sample description entry begins with its 4-byte size, and its format code follows at
        // byte 4.
        tr.format = Big32(t.description.data() + 4);
        // One entry can stand for many sound frames, and its size covers them all: a count of 1024
        // with a size of 4096 adds 1024 samples and 4096 bytes.
        for (const RebuiltSample &s : t.samples) tr.samples += s.count, tr.bytes += s.size;
        tr.seconds = tm.timeScale ? double(t.MediaDuration()) / tm.timeScale : 0;
        result.report.tracks.push_back(tr);
        movie.tracks.push_back(std::move(t));
    }
    result.report.dataBegin = layout.dataBegin;
    result.report.dataEnd = layout.dataEnd;
    result.report.skipped = scan.skipped;
    for (const SkippedRange &r : scan.skipped) result.report.skippedBytes += r.end - r.begin;
    result.report.notes = notes;
    // Checked only once the report is filled in, so a repair that found nothing still tells what
    // was skipped and noted.
    if (movie.tracks.empty()) {
        result.error = withReference ? "no sample of the reference's tracks was found in it"
                                     : "no picture that describes itself was found in it";
        return result;
    }
    if (!PlanRepairedFile(layout, WriteMovieAtom(movie), &result.file, &why)) {
        result.error = "its repair cannot be written: " + why;
        return result;
    }
    result.ok = true;
    return result;
}

// Lines with numbers go through the fixed buffer, where snprintf would cut an overlong one. Notes
// are joined as strings and can be any length.
std::vector<std::string> ReportLines(const RepairReport &r) {
    std::vector<std::string> lines;
    char t[256];
    std::snprintf(t, sizeof t, "media data: bytes %lld to %lld", (long long)r.dataBegin, (long long)r.dataEnd);
    lines.push_back(t);
    for (const TrackReport &tr : r.tracks) {
        std::snprintf(t, sizeof t, "track %d (%s, '%s'): %lld samples found, %s, %.3f s", tr.number, tr.kind.c_str(),
                      CodeName(tr.format).c_str(), (long long)tr.samples, Bytes(tr.bytes).c_str(), tr.seconds);
        lines.push_back(t);
    }
    if (r.skipped.empty()) {
        lines.push_back("skipped: nothing");
    } else {
        lines.push_back("skipped: " + Bytes(r.skippedBytes) + " in " + std::to_string(r.skipped.size()) +
                        (r.skipped.size() == 1 ? " range" : " ranges"));
        for (const SkippedRange &s : r.skipped) {
            // The end is exclusive: 100 to 260 is 160 bytes.
            std::snprintf(t, sizeof t, "  bytes %lld to %lld: %s%s", (long long)s.begin, (long long)s.end,
                          Bytes(s.end - s.begin).c_str(), s.zeros ? ", all zeros" : "");
            lines.push_back(t);
        }
    }
    for (const std::string &n : r.notes) lines.push_back("note: " + n);
    return lines;
}

}  // namespace qtml::repair
