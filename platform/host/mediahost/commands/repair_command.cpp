// mediahost repair --reference GOOD.mov|none [--rate RATE] [-y] BROKEN FIXED
//
// Writes FIXED: BROKEN's bytes with the index rebuilt after GOOD.mov (or
// after what BROKEN says of itself), every sample where it lay and as it
// was, nothing coded again. What the repair found goes to standard error.
#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/pipeline/convert_pipeline.h"
#include "platform/host/mediahost/outputs/output_target.h"
#include "platform/host/mediahost/inputs/repair_inputs.h"
#include "platform/host/mediahost/reports/repair_side_look.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace mediahost {
namespace {

// `given` records which options stood on the command line and where, which the plain values cannot
// tell; the usage checks in RunRepair need it.
struct RepairCommandOptions {
    std::string broken, fixed;
    RepairOptions repair;
    bool overwrite = false, never_overwrite = false;
    GivenOptions given;
};

int Fail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return 1;
}

int UsageFail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return kUsageError;
}

// FIXED may not be BROKEN, nor the reference: a repair reads both to its end.
std::string OutputIsAnInput(const std::string &fixed, const InputFile &broken, const InputFile *reference) {
    struct stat out;
    // For "-" the open standard output is examined, so a shell redirection onto BROKEN is caught
    // as well. stat follows symbolic links, so a link to an input is compared as the file it leads
    // to.
    const bool exists = fixed == "-" ? fstat(1, &out) == 0 : stat(fixed.c_str(), &out) == 0;
    // An output that does not exist yet cannot be an input, and a character device such as a
    // terminal or /dev/null holds no recording to overwrite.
    if (!exists || S_ISCHR(out.st_mode)) return "";
    if (broken.Is(out)) return fixed + ": is the recording to repair; it cannot be the output too";
    // `reference` may be null, and then there is nothing more to compare.
    if (reference && reference->Is(out)) return fixed + ": is the reference; it cannot be the output too";
    return "";
}

// Checks usage before opening anything, and opens and checks the inputs before preparing the
// output, so that a bad option or input fails before FIXED is touched.
int RunRepair(const RepairCommandOptions &o) {
    FirstUsageError usage;
    CheckRepairOptions(o.repair, o.given, &usage);
    NoteExclusive(o.given, kOverwriteOption, kNeverOverwriteOption, &usage);
    // A missing option has no position on the line, so it is noted at the largest one, behind
    // errors in options that were given.
    if (o.repair.reference.empty())
        usage.Note(INT_MAX, std::string(kReferenceOption) +
                                " is needed: GOOD.mov, a movie recorded with the same settings, or none to "
                                "repair what BROKEN says of itself");
    if (usage.Any()) return UsageFail(usage.Message());

    std::string error;
    const auto in = InputFile::Open(o.broken, &error);
    if (!in) return Fail(o.broken + ": " + error);
    if (!in->IsFile()) return Fail(o.broken + ": not a regular file (a repair reads it from anywhere)");
    const auto repair = RepairInputs::Open(o.repair, &error);
    if (!repair) return Fail(error);
    // Must come before the target is prepared, while the inputs are still untouched. The
    // assignment also clears `error` when the output is acceptable.
    if (!(error = OutputIsAnInput(o.fixed, *in, repair->Reference())).empty()) return Fail(error);

    auto target = OutputTarget::Prepare(o.fixed, o.overwrite, false, &error);
    if (!target) return Fail(error);
    ProbeRepair found;
    // From here the target ends in one of two ways: abandoned when the writing fails, or committed
    // when it succeeds.
    if (!WriteRepairedMovie(*in, *repair, target->Fd(), &found, &error)) {
        target->Abandon();
        return Fail(o.broken + ": " + error);
    }
    if (!target->Commit(&error)) return Fail(error);
    // Printed only once the output is committed, so findings are not reported for a file that
    // failed. They go to standard error because FIXED may be standard output.
    for (const std::string &line : found.lines) fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

}  // namespace

Command MakeRepairCommand(CommandAction &action) {
    auto o = std::make_shared<RepairCommandOptions>();
    Command cmd("repair", "Write FIXED, BROKEN (a recording that lost its index) with its index rebuilt: "
                          "the same samples, where they were, nothing coded again");
    cmd.AddArgument({"BROKEN", "The recording that lost its index", &o->broken});
    cmd.AddArgument({"FIXED", "The repaired movie to write, or - for standard output", &o->fixed});
    AddRepairOptions(cmd, &o->repair);
    cmd.AddFlag({"-y", kOverwriteOption}, "Replace an existing FIXED", &o->overwrite);
    // RunRepair acts on `overwrite` alone, which is false without -y; this flag counts through
    // `given`, where it is checked against -y.
    cmd.AddFlag({kNeverOverwriteOption}, "Never replace an existing FIXED (as without -y)", &o->never_overwrite);
    cmd.OnParsed([o, &action](const GivenOptions &given) {
        o->given = given;
        action = [o] { return RunRepair(*o); };
    });
    return cmd;
}

}  // namespace mediahost
