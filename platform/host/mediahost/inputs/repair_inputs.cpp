#include "platform/host/mediahost/inputs/repair_inputs.h"

#include "platform/host/mediahost/timing/frame_rate.h"
#include "platform/qtml/repair/formats/pcm_layout.h"

#include <cstdlib>
#include <numeric>

namespace mediahost {

std::string TakeRate(const std::string &text, int *num, int *den) {
    const std::string wrong = "'" + text + "' is not a rate (30, 30000/1001, 29.97)";
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        int n = 0, d = 0;
        if (!TakeNumber(text.substr(0, slash), 1, 1000000, &n).empty() ||
            !TakeNumber(text.substr(slash + 1), 1, 1000000, &d).empty())
            return wrong;
        const int common = std::gcd(n, d);
        *num = n / common;
        *den = d / common;
        return "";
    }
    char *end = nullptr;
    const double fps = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !(fps > 0) || fps > 1000000) return wrong;
    const FrameRate rate = SnapFrameRate(fps);
    if (!rate.valid()) return wrong;
    *num = rate.num;
    *den = rate.den;
    return "";
}

void AddRepairOptions(Command &cmd, RepairOptions *o) {
    cmd.Add({kReferenceOption}, "GOOD.mov",
            "Repair IN, a recording that lost its index (its movie atom was never written), "
            "after GOOD.mov, a movie recorded with the same settings (camera, phone or encoder "
            "settings); none repairs what IN says of itself (H.264 or HEVC carrying its "
            "parameter sets, Motion JPEG)",
            [o](const std::string &value) -> std::string {
                if (value.empty()) return "names no file (GOOD.mov, or none)";
                o->reference = value;
                return "";
            });
    cmd.Add({kRateOption}, "RATE",
            "With --reference none: the pictures' rate (30, 30000/1001, 29.97); without it "
            "the stream's own, else a guess that is said to be one",
            [o](const std::string &value) { return TakeRate(value, &o->rate_num, &o->rate_den); });
    cmd.Add({kAudioFormatOption}, "FORMAT[:RATE[:CHANNELS]]",
            "With --reference none: the layout of the uncompressed sound between the pictures, "
            "FORMAT one of ffmpeg's raw sample formats (s16le, s16be, s24le, s24be, s32le, s32be, "
            "u8, s8, f32le, f32be, f64le, f64be, mulaw, alaw); what is not given is guessed",
            [o](const std::string &value) -> std::string {
                qtml::repair::PcmLayout layout;
                std::string why;
                if (!qtml::repair::ParseAudioFormat(value, &layout, &why)) return why;
                o->audio_format = value;
                return "";
            });
}

void CheckRepairOptions(const RepairOptions &o, const GivenOptions &given, FirstUsageError *error) {
    if (given.Has(kRateOption) && o.reference != "none")
        error->Note(given.Position(kRateOption),
                    std::string(kRateOption) + ": only with " + kReferenceOption +
                        " none (a reference gives its own rate)");
    if (given.Has(kAudioFormatOption) && o.reference != "none")
        error->Note(given.Position(kAudioFormatOption),
                    std::string(kAudioFormatOption) + ": only with " + kReferenceOption +
                        " none (a reference gives its own sound's layout)");
}

std::unique_ptr<RepairInputs> RepairInputs::Open(const RepairOptions &options, std::string *error) {
    std::unique_ptr<RepairInputs> inputs(new RepairInputs());
    inputs->options_ = options;
    if (options.reference == "none") return inputs;
    std::string why;
    inputs->reference_ = InputFile::Open(options.reference, &why);
    if (!inputs->reference_) {
        *error = options.reference + ": " + why;
        return nullptr;
    }
    // The reference is read from anywhere, as a movie is.
    if (!inputs->reference_->IsFile()) {
        *error = options.reference + ": not a regular file (a reference is read as a movie)";
        return nullptr;
    }
    return inputs;
}

}  // namespace mediahost
