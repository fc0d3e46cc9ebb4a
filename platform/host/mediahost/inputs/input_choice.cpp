#include "platform/host/mediahost/inputs/input_choice.h"

namespace mediahost {

std::string DefaultInputFormat(const InputFile &in) {
    // A stream's first bytes belong to its one reader: they are not looked at.
    if (in.IsStream()) return in.IsStandardInput() ? "host" : "qt";
    const std::string head = in.Head(12);
    const bool y4m = head.compare(0, 10, "YUV4MPEG2 ") == 0 && head.size() >= 10;
    const bool wav = head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 &&
                     head.compare(8, 4, "WAVE") == 0;
    return y4m || wav ? "host" : "qt";
}

}  // namespace mediahost
