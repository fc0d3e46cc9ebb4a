#include "platform/host/system_ffmpeg/display_matrix.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdio>

namespace sysav {

bool DisplayMatrixTransforms(const int32_t matrix[9]) {
    static const int32_t kIdentity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    bool zero = true, identity = true;
    for (int i = 0; i < 9; ++i) {
        zero = zero && matrix[i] == 0;
        identity = identity && matrix[i] == kIdentity[i];
    }
    return !zero && !identity;
}

long long DisplayRotationDegrees(const int32_t matrix[9]) {
    const double rotation = av_display_rotation_get(matrix);
    return std::isnan(rotation) ? 0 : static_cast<long long>(rotation);
}

std::string DisplayRotationText(const int32_t matrix[9]) {
    const double rotation = av_display_rotation_get(matrix);
    char text[32];
    snprintf(text, sizeof text, "%.2f", std::isnan(rotation) ? 0.0 : rotation);
    return text;
}

bool DisplayMatrixTurnsSideways(const int32_t matrix[9]) {
    const double rotation = av_display_rotation_get(matrix);
    if (std::isnan(rotation)) return false;
    const long quarters = std::lround(rotation / 90.0);
    return quarters % 2 != 0;
}

std::string DisplayMatrixText(const int32_t matrix[9]) {
    std::string text = "\n";
    char row[64];
    for (int r = 0; r < 3; ++r) {
        snprintf(row, sizeof row, "%08x:  %11d %11d %11d\n", r, matrix[3 * r], matrix[3 * r + 1],
                 matrix[3 * r + 2]);
        text += row;
    }
    return text;
}

}  // namespace sysav
