/*
 * Builds the warning for a qt output with a video format outside a short list of playable ones,
 * and names the alternatives by filtering the codec table through that same list.
 */
#include "platform/host/mediahost/convert_options/legacy_formats.h"

#include "platform/host/mediahost/convert_options/codec_choice.h"

#include <algorithm>
#include <iterator>

namespace mediahost {
namespace {

// Our video formats HT209000 lists among those that still play.
const char *const kStillPlaying[] = {"mp4v"};

bool StillPlays(const std::string &vcodec) {
    return std::find(std::begin(kStillPlaying), std::end(kStillPlaying), vcodec) !=
           std::end(kStillPlaying);
}

}  // namespace

std::string LegacyFormatWarning(const std::string &vcodec, bool writes_video) {
    // A sound-only output gets no warning, whatever vcodec holds.
    if (!writes_video || StillPlays(vcodec)) return "";
    std::string playing;
    // Only names present in both lists are offered. The sentence ends in "does", which suits a
    // single name.
    for (const CodecName &n : VideoCodecNames())
        if (StillPlays(n.name)) playing += std::string(playing.empty() ? "" : ", ") + n.name;
    return vcodec +
           " video does not play in QuickTime Player or Final Cut Pro on macOS 10.15 and later "
           "(Apple's HT209000); of the qt output's video formats, " +
           playing + " does.";
}

}  // namespace mediahost
