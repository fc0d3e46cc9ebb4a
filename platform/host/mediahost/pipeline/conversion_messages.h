// The lines a conversion ends with when it converts nothing, fails to write
// its output, or converts only what there was of a file cut short.
#pragma once

#include "hostav/host_framework.h"
#include "platform/host/mediahost/outputs/output_target.h"

#include <cstdint>
#include <string>

namespace mediahost {

// "stream 0 (video) is not read: REASON", for each stream of the kinds asked
// for that its reader does not read, joined by "; ".
std::string StreamsNotRead(const AVFormatContext &ctx, bool video, bool audio);

// Why nothing of `input` is converted: the streams of the kinds the output
// takes that cannot be read, else that it has none the output takes.
std::string NothingToConvertText(const std::string &input, const AVFormatContext &ctx,
                                 bool video_taken, bool audio_taken,
                                 const std::string &format_name);

// A failure to write OUT, named with OUT and, for a muxer that writes its
// file itself (`muxer_writes_file`), with what the file system says of it.
std::string OutputFailureText(const std::string &output, const std::string &error,
                              const OutputTarget *target, bool muxer_writes_file);

// The line that says how much of a file cut short was converted ("... of
// 12.3 s" when its whole duration is known, `expected_us` > 0).
std::string CutShortLine(const std::string &input, int64_t written_us, int64_t expected_us);

// "Track 1 (video): 3 pictures could not be decoded", for video stream
// `stream` of `ctx` as its reader counted them; "" when none was lost.
std::string PicturesLostText(const AVFormatContext &ctx, int stream);

}  // namespace mediahost
