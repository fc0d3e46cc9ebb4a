/*
 * Moves the movie's tags between the fixed-size character fields of a format context and
 * std::string values, with the command line's assignments applied in between. The usual path is
 * TagsOf on the input, ApplyTagAssignments, then StoreTags on the output.
 */
#include "platform/host/mediahost/convert_options/tag_options.h"

#include <algorithm>
#include <cstring>

namespace mediahost {
namespace {

// N is deduced from the array, so a field filled to its last byte is still read within bounds.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <size_t N>
void SetField(char (&field)[N], const std::string &text) {
    // One byte is kept for the terminator. With N = 5 and "abcé" (5 bytes), the cut at 4 lands on
    // the second byte of "é" and moves back to 3, storing "abc".
    size_t length = std::min(text.size(), N - 1);
    // Back to the start of a character if the cut falls inside one.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Keys match exactly, in lower case. "artist" and "author" share one field, so the later of the
// two wins.
std::string *TagNamed(const std::string &key, MovieTags *tags) {
    if (key == "title") return &tags->title;
    if (key == "artist" || key == "author") return &tags->author;
    if (key == "album") return &tags->album;
    if (key == "genre") return &tags->genre;
    if (key == "comment") return &tags->comment;
    return nullptr;
}

}  // namespace

void AddTagOptions(Command &cmd, TagOptions *options) {
    cmd.Add({"-metadata", kMetadataOption},
             "KEY=VALUE",
             "qt output tag KEY=VALUE (title, artist or author, album, genre, comment); KEY= "
             "removes the input's; may be repeated",
             [options](const std::string &value) {
                 // The assignment is tried on a throwaway set of tags, so the command line and the
                 // conversion accept exactly the same keys.
                 MovieTags unused;
                 const std::string problem = ApplyTagAssignments({value}, &unused);
                 if (problem.empty()) options->assignments.push_back(value);
                 return problem;
             })
        .repeatable = true;
}

MovieTags TagsOf(const AVFormatContext *ctx) {
    MovieTags tags;
    tags.title = FieldText(ctx->title);
    tags.author = FieldText(ctx->author);
    tags.album = FieldText(ctx->album);
    tags.genre = FieldText(ctx->genre);
    tags.comment = FieldText(ctx->comment);
    return tags;
}

// Stops at the first bad assignment, with the earlier ones already applied to *tags.
std::string ApplyTagAssignments(const std::vector<std::string> &assignments, MovieTags *tags) {
    for (const std::string &assignment : assignments) {
        // Only the first '=' splits, so "comment=a=b" stores "a=b", and "title=" stores an empty
        // text.
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            return "takes KEY=VALUE, not '" + assignment + "'";
        const std::string key = assignment.substr(0, equals);
        std::string *tag = TagNamed(key, tags);
        if (!tag)
            return "the qt output has no tag '" + key +
                   "' (title, artist or author, album, genre, comment)";
        *tag = assignment.substr(equals + 1);
    }
    return "";
}

void StoreTags(const MovieTags &tags, AVFormatContext *ctx) {
    SetField(ctx->title, tags.title);
    SetField(ctx->author, tags.author);
    SetField(ctx->album, tags.album);
    SetField(ctx->genre, tags.genre);
    SetField(ctx->comment, tags.comment);
}

}  // namespace mediahost
