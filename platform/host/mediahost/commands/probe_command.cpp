// mediahost probe [--json] [--packets] [--reference GOOD.mov] FILE
#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/reports/module_lines.h"
#include "platform/host/mediahost/reports/printed_lines.h"
#include "platform/host/mediahost/reports/probe_report.h"
#include "platform/host/mediahost/reports/standard_output.h"
#include "platform/host/mediahost/reports/repair_side_look.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace mediahost {
namespace {

struct ProbeOptions {
    std::string file;
    std::string input_format = "qt";
    bool json = false;
    bool packets = false;
    RepairOptions repair;  // --reference, --rate
    GivenOptions given;
};

int Fail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return 1;
}

// While the reader runs, what the module prints to standard output is
// caught in a temporary file, so that it cannot mix with the report; it is
// passed on afterwards to standard error, or into the one error line when
// the file cannot be read: standard output carries the report only.
class ModuleLinesCatcher {
public:
    ModuleLinesCatcher() {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = dup(STDOUT_FILENO);
        if (!file_ || saved_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0) {
            Restore();
        } else {
            KeepPrintedLinesApart(true);
        }
    }
    ~ModuleLinesCatcher() { Restore(); }

    // Stops catching and gives what was caught.
    std::string Release() {
        Restore();
        std::string text;
        if (file_) {
            rewind(file_);
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
            fclose(file_);
            file_ = nullptr;
        }
        // Every line passed on ends as a line.
        if (!text.empty() && text.back() != '\n') text += '\n';
        return text;
    }

private:
    void Restore() {
        KeepPrintedLinesApart(false);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    FILE *file_ = nullptr;
    int saved_ = -1;
};

int UsageFail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return kUsageError;
}

int RunProbe(const ProbeOptions &o) {
    FirstUsageError usage;
    CheckRepairOptions(o.repair, o.given, &usage);
    if (!o.repair.reference.empty() && o.input_format != "qt")
        usage.Note(o.given.Position(kReferenceOption),
                   std::string(kReferenceOption) + ": the qt reader repairs, not the " + o.input_format + " reader");
    if (usage.Any()) return UsageFail(usage.Message());
    AVInputFormat *format = av_find_input_format(o.input_format.c_str());
    if (!format) return Fail("unknown input format '" + o.input_format + "'");
    std::string error;
    // Opened once, read-only; its type is told from that descriptor, and
    // the reader reads that same file.
    const auto in = InputFile::Open(o.file, &error);
    if (!in) return Fail(o.file + ": " + error);
    if (in->IsStream() && format != HostInputFormat())
        return Fail(o.file + ": not a regular file (the " + o.input_format +
                    " reader needs a file it can seek; --input-format host reads a stream)");
    if (in->IsStream() && !in->WaitForData(&error)) return Fail(o.file + ": " + error);
    ProbeReport report;
    // A repair is described by what it found, which the reader's records
    // do not carry; one that cannot be made says why.
    std::unique_ptr<RepairInputs> repair;
    RepairAsk ask;
    if (!o.repair.reference.empty()) {
        repair = RepairInputs::Open(o.repair, &error);
        if (!repair) return Fail(error);
        if (!RepairFindings(*in, *repair, &report.repair, &error)) return Fail(o.file + ": " + error);
        report.repaired = true;
        ask = {repair->ReaderReference(), o.repair.rate_num, o.repair.rate_den, o.repair.audio_format};
    }
    bool ok;
    ModuleLinesCatcher catcher;
    ok = BuildProbeReport(o.file, in->ReadPath(), format, o.packets, &report, &error, ask);
    const std::string module_lines = catcher.Release();
    // A movie that lost its index can be repaired: the line says how.
    if (!ok && !repair && format != HostInputFormat()) {
        const std::string hint = NoIndexHint(*in);
        if (!hint.empty()) error = hint;
    }
    if (!ok) return Fail(o.file + ": " + error + FoldedModuleLines(module_lines));
    fputs(module_lines.c_str(), stderr);
    if (!WriteStandardOutput(o.json ? ProbeJson(report) : ProbeText(report))) return 1;
    // A file cut short is described as far as it goes, and said to be cut.
    if (report.cut_short) fprintf(stderr, "mediahost: %s: %s\n", o.file.c_str(), CutShortText(report).c_str());
    // What is there is described; that none of it can be read is a failure,
    // as converting it would be.
    if (!report.readable) return Fail(o.file + ": " + report.nothing_readable);
    return 0;
}

}  // namespace

Command MakeProbeCommand(CommandAction &action) {
    auto options = std::make_shared<ProbeOptions>();
    Command cmd("probe", "Describe a file's streams, duration and tags");
    cmd.AddArgument({"FILE", "File to describe (or -i FILE), or - for standard input", &options->file});
    cmd.Add({"-i"}, "FILE", "The file, as ffprobe takes it", nullptr).fills_argument = "FILE";
    cmd.Add({"--input-format"}, "NAME", "Input format: qt (default) or host (the system FFmpeg)",
            [options](const std::string &value) {
                options->input_format = value;
                return std::string();
            });
    cmd.AddFlag({"--json"}, "JSON with ffprobe's key names", &options->json);
    cmd.AddFlag({"--packets"},
                "List every packet too. For streams read through \"qt\" these are the pictures "
                "and sound blocks the module delivers, decoded (raw I420 and PCM), not the "
                "file's compressed packets that ffprobe -show_packets lists (so are the host "
                "reader's)",
                &options->packets);
    AddRepairOptions(cmd, &options->repair);
    cmd.OnParsed([options, &action](const GivenOptions &given) {
        options->given = given;
        action = [options] { return RunProbe(*options); };
    });
    return cmd;
}

}  // namespace mediahost
