// mediahost's --reference and --rate: the repair of an input that lost its
// index (a recording stopped before its movie atom was written), which the
// qt reader makes through its repair importer. The reference movie, one
// recorded with the same settings, is opened once and read-only as IN is,
// and every reader reads it through that descriptor (/proc/self/fd/N).
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"
#include "platform/host/mediahost/inputs/input_file.h"

#include <memory>
#include <string>

namespace mediahost {

inline const char *const kReferenceOption = "--reference";
inline const char *const kRateOption = "--rate";
inline const char *const kAudioFormatOption = "--audio-format";

struct RepairOptions {
    std::string reference;           // GOOD.mov, "none", or empty: no repair asked
    int rate_num = 0, rate_den = 0;  // --rate, 0/0 when not given
    std::string audio_format;        // --audio-format, as typed
};

// Adds --reference, --rate and --audio-format to a command.
void AddRepairOptions(Command &cmd, RepairOptions *options);
// What is wrong with them together: a rate and a sound layout are the
// repair's without a reference only.
void CheckRepairOptions(const RepairOptions &options, const GivenOptions &given, FirstUsageError *error);

// A rate as ffmpeg's -r takes it: "30", "30000/1001", "29.97" (taken as
// 30000/1001). "" or what is wrong with it.
std::string TakeRate(const std::string &text, int *num, int *den);

// The repair asked for, with the reference opened.
class RepairInputs {
public:
    // Null with `error` set when the reference cannot be read.
    static std::unique_ptr<RepairInputs> Open(const RepairOptions &options, std::string *error);

    const RepairOptions &Options() const { return options_; }
    // The reference, or null for "none".
    const InputFile *Reference() const { return reference_.get(); }
    // What the qt reader is given: the reference's /proc/self/fd/N, or "none".
    std::string ReaderReference() const { return reference_ ? reference_->ReadPath() : "none"; }

private:
    RepairInputs() = default;
    RepairOptions options_;
    std::unique_ptr<InputFile> reference_;
};

}  // namespace mediahost
