// The registered codecs and formats as a table, for `mediahost formats`.
#pragma once

#include <string>

namespace mediahost {

// One line per codec record (name, kind, id in hex, encoder/decoder) and per
// format record (name, input/output, extensions, long name), in
// registration order, under the headings "Codecs:" and "Formats:". The
// columns are fixed so that scripts can pick them out.
std::string ListRegisteredCodecsAndFormats();

}  // namespace mediahost
