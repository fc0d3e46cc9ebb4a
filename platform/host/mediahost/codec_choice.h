// The names that `convert --vcodec/--acodec` take for the "qt" output, and
// the host codec ids they stand for.
#pragma once

#include <string>
#include <vector>

namespace mediahost {

struct CodecName {
    const char *name;
    int codec_id;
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

// The id for a name, or false.
bool VideoCodecId(const std::string &name, int *codec_id);
bool AudioCodecId(const std::string &name, int *codec_id);

// Why the video format `name` cannot hold pictures of that size ("" when it can).
std::string PictureSizeProblem(const std::string &name, int width, int height);

}  // namespace mediahost
