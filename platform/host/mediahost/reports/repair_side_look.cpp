#include "platform/host/mediahost/reports/repair_side_look.h"

#include "platform/qtml/repair/repair.h"

#include <cstdio>

namespace mediahost {
namespace {

std::string FormatCode(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

ProbeRepair Findings(const qtml::repair::RepairReport &r) {
    ProbeRepair p;
    p.media_data_begin = r.dataBegin;
    p.media_data_end = r.dataEnd;
    for (const qtml::repair::TrackReport &t : r.tracks)
        p.tracks.push_back({t.number, t.kind, FormatCode(t.format), t.samples, t.bytes, t.seconds});
    for (const qtml::repair::SkippedRange &s : r.skipped) p.skipped.push_back({s.begin, s.end, s.zeros});
    p.skipped_bytes = r.skippedBytes;
    p.notes = r.notes;
    p.lines = qtml::repair::ReportLines(r);
    return p;
}

qtml::repair::RepairResult Repair(const InputFile &in, const RepairInputs &repair) {
    qtml::repair::RepairRequest request;
    request.brokenFd = in.Descriptor();
    request.referenceFd = repair.Reference() ? repair.Reference()->Descriptor() : -1;
    request.hints.rateNum = uint32_t(repair.Options().rate_num);
    request.hints.rateDen = uint32_t(repair.Options().rate_den);
    std::string why;
    request.hints.audioGiven = !repair.Options().audio_format.empty() &&
                               qtml::repair::ParseAudioFormat(repair.Options().audio_format, &request.hints.audio, &why);
    return qtml::repair::RepairMovie(request);
}

}  // namespace

std::string NoIndexHint(const InputFile &in) {
    if (!in.IsFile()) return "";
    qtml::repair::BrokenLayout layout;
    std::string why;
    if (!qtml::repair::ReadBrokenLayout(in.Descriptor(), &layout, &why) || layout.hasMovieAtom) return "";
    // A recorder that stopped leaves its media data running to the end of
    // the file; media data that claims more than the file holds, or a
    // movie atom begun after it, is a file cut short (a download that
    // stopped), which the reader's own line names.
    if (layout.cutShort || layout.moreAtomsAt >= 0 || layout.dataEnd <= layout.dataBegin) return "";
    return "the movie has no index (its movie atom was never written); --reference GOOD.mov, a movie "
           "recorded with the same settings, can repair it";
}

bool RepairFindings(const InputFile &in, const RepairInputs &repair, ProbeRepair *out, std::string *error) {
    const qtml::repair::RepairResult r = Repair(in, repair);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    *out = Findings(r.report);
    return true;
}

bool WriteRepairedMovie(const InputFile &in, const RepairInputs &repair, int out_fd, ProbeRepair *found,
                        std::string *error) {
    const qtml::repair::RepairResult r = Repair(in, repair);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    *found = Findings(r.report);
    return qtml::repair::WriteRepairedFile(r.file, in.Descriptor(), out_fd, error);
}

}  // namespace mediahost
