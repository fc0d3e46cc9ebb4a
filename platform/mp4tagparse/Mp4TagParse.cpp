// Tag reading is not built yet: every file reads as having no tags.
#include "Mp4TagParse.h"

struct CMp4TagParse::Tags {};

CMp4TagParse::CMp4TagParse(const char *) : tags_(nullptr) {}
CMp4TagParse::~CMp4TagParse() {}
int CMp4TagParse::MP4Get_metadata_name(char **) { return 0; }
int CMp4TagParse::MP4Get_metadata_artist(char **) { return 0; }
int CMp4TagParse::MP4Get_metadata_album(char **) { return 0; }
int CMp4TagParse::MP4Get_metadata_genre(char **) { return 0; }
int CMp4TagParse::MP4Get_metadata_comment(char **) { return 0; }
