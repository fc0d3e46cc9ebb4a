// The names that `convert --vcodec/--acodec` take for the "qt" output, and
// the host codec ids they stand for.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct AVOutputFormat;

namespace mediahost {

// What a format's compressor takes, so that a refusal says the rule: fixed
// picture sizes, a largest side or count of 16x16 blocks, a multiple the
// sides must be of, the most sound channels, the sound rates (0: no such
// rule).
struct CodecRules {
    std::vector<std::pair<int, int>> sizes;
    int side_multiple = 1;
    int largest_side = 0;
    int most_blocks = 0;
    int most_channels = 0;
    int lowest_rate = 0, highest_rate = 0;  // Hz
};

struct CodecName {
    const char *name;
    int codec_id;  // CODEC_ID_NONE: the qt output format's default codec of this kind
    const char *description;  // what the format is
    bool encodable = true;    // false: no encoder anywhere, refused
    CodecRules rules = {};
};

const std::vector<CodecName> &VideoCodecNames();
const std::vector<CodecName> &AudioCodecNames();

// "name (description), ..." for a help line; formats without an encoder say so.
std::string DescribeCodecNames(const std::vector<CodecName> &names);
// The table of both lists for `mediahost formats`: a heading, then one row
// per format (name, kind, description).
std::string ListQtOutputCodecs();

// The id for a name, or false. The module's own formats have ids the host does
// not know: they are the defaults that `qt` (the registered output format)
// names for video and sound.
bool VideoCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id);
bool AudioCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id);

// Why the video format `name` cannot hold pictures of that size, or the
// sound format `name` that many channels: the rule its compressor keeps
// ("h263 takes 128x96, ... or 1408x1152, not 200x150"); "" when it can.
// Formats without such a rule take any size, odd ones too.
std::string PictureSizeProblem(const std::string &name, int width, int height);
std::string SoundChannelsProblem(const std::string &name, int channels);
// Why the sound format `name` cannot hold sound of that rate ("" when it can).
std::string SoundRateProblem(const std::string &name, int sample_rate);

}  // namespace mediahost
