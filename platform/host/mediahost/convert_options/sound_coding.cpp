/*
 * Parses the sound bit rate when the option is read, then hands it to the codec context once the
 * output format is known. The second step also notes a usage error when the option was given for
 * another output.
 */
#include "platform/host/mediahost/convert_options/sound_coding.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace mediahost {

std::string TakeBitRate(const std::string &text, int *bits_per_second) {
    const std::string wrong = "'" + text + "' is not a bit rate (bits a second, or with k or M: 64k)";
    // Requiring a leading digit keeps out what strtod would accept: blanks, signs, "inf" and
    // "nan".
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return wrong;
    // strtod sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || !end) return wrong;
    if (*end == 'k' || *end == 'K') {
        value *= 1000;
        ++end;
    } else if (*end == 'M') {
        value *= 1000000;
        ++end;
    }
    if (*end != '\0') return wrong;
    const double rounded = std::round(value);
    // The range is tested on the double, before the cast to int could overflow. "0.5M" gives
    // 500000; "0.4" rounds to 0 and is refused.
    if (rounded < 1 || rounded > INT_MAX) return "takes 1 to " + std::to_string(INT_MAX) + " bits a second, not " + text;
    *bits_per_second = int(rounded);
    return "";
}

void AddSoundCodingOptions(Command &cmd, SoundCodingOptions *options) {
    cmd.Add({"-b:a", "-ab", kAudioBitRateOption},
             "RATE",
             "qt output sound bit rate, bits a second (64000, 64k); qdm2 takes about 16k to 256k "
             "(default by rate and channels, 64k for 44100 Hz stereo); formats of a fixed rate "
             "ignore it",
             [options](const std::string &value) { return TakeBitRate(value, &options->bit_rate); });
}

void ChooseSoundCoding(const SoundCodingOptions &options, const GivenOptions &given,
                       bool qt_output, int *bit_rate, FirstUsageError *error) {
    *bit_rate = options.bit_rate;
    if (given.Has(kAudioBitRateOption) && !qt_output)
        error->Note(given.Position(kAudioBitRateOption),
                    given.Typed(kAudioBitRateOption) + ": sets how the qt output compresses its sound only");
}

}  // namespace mediahost
