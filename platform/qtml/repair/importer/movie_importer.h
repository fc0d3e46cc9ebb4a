// The repair importer as a movie import component: its settings come as a
// QT atom container (quicktime/MovieRepairImporter.h), and MovieImportDataRef
// makes a new movie of a recording that lost its index, whose samples are
// the recording's own bytes where they lie.
#pragma once

#include "quicktime/QuickTime.h"

#include <string>

namespace qtml::repair {

// The importer of the subtype asked for; null for a subtype there is none of.
ComponentInstance OpenMovieImporter(OSType subType);

// The path a file URL data reference names ("file://" and an absolute
// path, %XX escapes decoded); empty when it names none.
std::string PathOfFileURL(const std::string &url);

}  // namespace qtml::repair
