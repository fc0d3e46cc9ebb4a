// Which formats of the qt output QuickTime Player and Final Cut Pro no longer
// play since macOS 10.15, which dropped QuickTime 7: Apple's support article
// HT209000 ("About incompatible media in Final Cut Pro") lists the formats
// that still play. Of our video formats it lists only MPEG-4 SP (mp4v):
// Motion JPEG only as OpenDML (AVI), uncompressed video only as 8-bit or
// 10-bit 4:2:2, neither of which the qt output writes. For sound it lists
// containers only (AIFF, WAV, ...), naming none of our sound formats either
// way, so nothing is said of them.
#pragma once

#include <string>

namespace mediahost {

// One line for a qt output whose video (when written) is in a format that
// no longer plays there, naming ours that still do; "" otherwise.
std::string LegacyFormatWarning(const std::string &vcodec, bool writes_video);

}  // namespace mediahost
