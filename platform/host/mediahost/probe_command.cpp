// mediahost probe [--json] [--packets] FILE
#include "commands.h"
#include "probe_report.h"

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
};

int Fail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return 1;
}

// While the reader runs, fd 1 points at standard error, so that lines the
// module prints cannot mix with the report.
class ReportOnlyOnStdout {
public:
    ReportOnlyOnStdout() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~ReportOnlyOnStdout() {
        fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

int RunProbe(const ProbeOptions &o) {
    AVInputFormat *format = av_find_input_format(o.input_format.c_str());
    if (!format) return Fail("unknown input format '" + o.input_format + "'");
    if (access(o.file.c_str(), R_OK) != 0) return Fail(o.file + ": " + strerror(errno));
    ProbeReport report;
    std::string error;
    bool ok;
    {
        ReportOnlyOnStdout guard;
        ok = BuildProbeReport(o.file, format, o.packets, &report, &error);
    }
    if (!ok) return Fail(o.file + ": " + error);
    const std::string text = o.json ? ProbeJson(report) : ProbeText(report);
    fwrite(text.data(), 1, text.size(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

void AddProbeCommand(CLI::App &app, CommandAction &action) {
    auto options = std::make_shared<ProbeOptions>();
    CLI::App *cmd = app.add_subcommand("probe", "Describe a file's streams, duration and tags");
    cmd->add_option("FILE", options->file, "File to describe")->required();
    cmd->add_option("--input-format", options->input_format,
                    "Input format: qt (default) or host (the system FFmpeg)");
    cmd->add_flag("--json", options->json, "JSON with ffprobe's key names");
    cmd->add_flag("--packets", options->packets, "List every packet too");
    cmd->callback([options, &action] { action = [options] { return RunProbe(*options); }; });
}

}  // namespace mediahost
