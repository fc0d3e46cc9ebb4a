// ffmpeg spells some options with one dash and several letters (-ss, -to,
// -metadata); the command-line parser takes one-dash options of one letter
// only. Such words are given their two-dash spelling before parsing.
#pragma once

#include <string>
#include <vector>

namespace mediahost {

// argv with every word that is exactly one of those options respelled; words
// after "--" are left alone.
std::vector<std::string> RespellFfmpegStyleOptions(int argc, char **argv);

}  // namespace mediahost
