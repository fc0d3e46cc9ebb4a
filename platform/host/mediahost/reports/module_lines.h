// The lines the module prints, caught while its output would mix with data,
// as the closing parenthesis of one error line.
#pragma once

#include <string>

namespace mediahost {

// " (first line; second line)", or "" when there are none.
std::string FoldedModuleLines(const std::string &lines);

}  // namespace mediahost
