// The names that `convert --vcodec/--acodec` take for the "qt" output, and
// the host codec ids they stand for.
#pragma once

#include <string>
#include <vector>

struct AVOutputFormat;

namespace mediahost {

struct CodecName {
    const char *name;
    int codec_id;  // CODEC_ID_NONE: the qt output format's default codec of this kind
    const char *description;  // what the format is
    bool encodable = true;    // false: no encoder anywhere, refused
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

// Why the video format `name` cannot hold pictures of that size ("" when it
// can), naming the sizes it takes: H.261 and H.263 take their standard sizes
// only, Cinepak multiples of 4; the others any size, odd ones too.
std::string PictureSizeProblem(const std::string &name, int width, int height);

}  // namespace mediahost
