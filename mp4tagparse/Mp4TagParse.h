// The tag library: reads a movie file's text tags.
#pragma once

class CMp4TagParse {
public:
    explicit CMp4TagParse(const char *fileName);
    virtual ~CMp4TagParse();

    // Each getter points *value at a terminated text owned by this object and
    // returns non-zero when the tag exists; otherwise returns 0.
    int MP4Get_metadata_name(char **value);
    int MP4Get_metadata_artist(char **value);
    int MP4Get_metadata_album(char **value);
    int MP4Get_metadata_genre(char **value);
    int MP4Get_metadata_comment(char **value);

    CMp4TagParse(const CMp4TagParse &) = delete;
    CMp4TagParse &operator=(const CMp4TagParse &) = delete;

private:
    struct Tags;
    Tags *tags_;
};
