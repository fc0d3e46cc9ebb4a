// The host's own codecs and formats: none registered yet.
#include "commands.h"

namespace mediahost {
void RegisterHostCodecsAndFormats() {}
}  // namespace mediahost
