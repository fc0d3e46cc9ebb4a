// The tags a conversion carries into the qt output: the input's title,
// author (artist), album, genre and comment, with `--metadata key=value`
// (ffmpeg's -metadata) setting or, with an empty value, removing one.
#pragma once

#include "hostav/host_framework.h"

#include "platform/host/mediahost/command_line/command_line.h"

#include <string>
#include <vector>

namespace mediahost {

struct MovieTags {
    std::string title, author, album, genre, comment;
};

struct TagOptions {
    std::vector<std::string> assignments;  // "key=value", in command-line order
};

void AddTagOptions(Command &cmd, TagOptions *options);
inline const char *const kMetadataOption = "--metadata";

// The tags of a format context's fields.
MovieTags TagsOf(const AVFormatContext *ctx);

// Applies the assignments in order; "" or why one cannot apply. Keys:
// title, artist or author, album, genre, comment. (The command line takes
// only assignments that apply.)
std::string ApplyTagAssignments(const std::vector<std::string> &assignments, MovieTags *tags);

// Writes the tags into the context's fields, each cut to fit without
// splitting a UTF-8 character.
void StoreTags(const MovieTags &tags, AVFormatContext *ctx);

}  // namespace mediahost
