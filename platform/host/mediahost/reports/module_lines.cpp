/*
 * Folds several lines into one parenthesised suffix, stripping trailing spaces and carriage
 * returns and dropping lines left empty: "a \r\n\nb\n" becomes " (a; b)".
 */
#include "platform/host/mediahost/reports/module_lines.h"

#include <sstream>

namespace mediahost {

std::string FoldedModuleLines(const std::string &lines) {
    std::string joined;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        joined += (joined.empty() ? "" : "; ") + line;
    }
    return joined.empty() ? "" : " (" + joined + ")";
}

}  // namespace mediahost
