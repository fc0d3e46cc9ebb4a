#include "platform/host/mediahost/pipeline/input_opening.h"

#include "platform/host/mediahost/convert_options/stream_map.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_choice.h"
#include "platform/host/mediahost/reports/repair_side_look.h"

namespace mediahost {
namespace {

// Why IN did not open: what the repair asked for says why it cannot be made,
// and a movie that lost its index says that a repair can mend it.
std::string WhyNotOpened(const ConvertOptions &opts, const OpenedInputFile &in, const std::string &error) {
    std::string why;
    if (in.repair) {
        ProbeRepair found;
        return RepairFindings(*in.file, *in.repair, &found, &why) ? error : why;
    }
    if (opts.input_format.empty() || opts.input_format == "qt") why = NoIndexHint(*in.file);
    return why.empty() ? error : why;
}

}  // namespace

Opening OpenInputFile(const ConvertOptions &opts, OpenedInputFile *opened, std::string *message) {
    if (!opts.input_format.empty() && !av_find_input_format(opts.input_format.c_str())) {
        *message = "--input-format: unknown input format '" + opts.input_format + "'";
        return Opening::UsageError;
    }
    std::string error;
    // IN is opened here, once, read-only, and never again by its name.
    opened->file = InputFile::Open(opts.input, &error);
    if (!opened->file) {
        *message = opts.input + ": " + error;
        return Opening::Failed;
    }
    const std::string format_name =
        opts.input_format.empty() ? DefaultInputFormat(*opened->file) : opts.input_format;
    opened->format = av_find_input_format(format_name.c_str());
    if (!opened->format) {
        *message = "unknown input format '" + format_name + "'";
        return Opening::Failed;
    }
    if (opened->format != HostInputFormat() && opened->file->IsStream()) {
        *message = opts.input + ": not a regular file (the " + format_name +
                   " reader needs a file it can seek)";
        return Opening::Failed;
    }
    if (!opts.repair.reference.empty()) {
        if (format_name != "qt") {
            *message = std::string(kReferenceOption) + ": the qt reader repairs, not the " + format_name + " reader";
            return Opening::UsageError;
        }
        opened->repair = RepairInputs::Open(opts.repair, &error);
        if (!opened->repair) {
            *message = error;
            return Opening::Failed;
        }
    }
    return Opening::Opened;
}

Opening OpenInputSession(const ConvertOptions &opts, const OpenedInputFile &in,
                         std::unique_ptr<InputSession> *session, std::string *message) {
    std::string error;
    const bool stream_only = in.file->IsStream();
    if (stream_only && !in.file->WaitForData(&error)) {
        *message = opts.input + ": " + error;
        return Opening::Failed;
    }
    RepairAsk repair;
    if (in.repair)
        repair = {in.repair->ReaderReference(), opts.repair.rate_num, opts.repair.rate_den, opts.repair.audio_format};
    *session = InputSession::Open(in.file->ReadPath(), in.format, &error, repair);
    if (!*session) {
        *message = opts.input + ": " + WhyNotOpened(opts, in, error);
        return Opening::Failed;
    }
    AVFormatContext *ctx = (*session)->Context();
    // Standard input that is a pipe goes to the host's reader, for what it
    // reads as a stream; a movie is the module's, which cannot read a pipe.
    if (stream_only && opts.input_format.empty() && HostInputIsMovie(ctx)) {
        *message = opts.input + ": a movie through a pipe: the qt reader needs a file it can seek "
                                "(name the file, or give it as < FILE)";
        return Opening::Failed;
    }
    // Text alone, no tracks, or none that can be read: there is nothing to
    // choose from.
    if (!AnyStreamReadable(ctx)) {
        *message = opts.input + ": " + NothingReadableText(ctx);
        return Opening::Failed;
    }
    if (opts.maps.empty()) return Opening::Opened;
    StreamChoice mapped;
    switch (ChooseMappedStreams(opts.maps, *ctx, &mapped, &error)) {
    case MapOutcome::UsageError: *message = error; return Opening::UsageError;
    case MapOutcome::NotRead: *message = opts.input + ": " + error; return Opening::Failed;
    case MapOutcome::Chosen: break;
    }
    (*session)->ChooseStreams(mapped.video, mapped.audio);
    return Opening::Opened;
}

}  // namespace mediahost
