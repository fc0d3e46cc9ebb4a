// mediahost formats: lists every registered codec and format, and the
// QuickTime formats the qt output writes.
#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/reports/registry_listing.h"
#include "platform/host/mediahost/reports/standard_output.h"

namespace mediahost {

Command MakeFormatsCommand(CommandAction &action) {
    Command cmd("formats", "List the registered codecs and formats, the module's and the host's own");
    cmd.OnParsed([&action](const GivenOptions &) {
        action = [] {
            const std::string listing = ListRegisteredCodecsAndFormats() + ListQtOutputCodecs();
            return WriteStandardOutput(listing) ? 0 : 1;
        };
    });
    return cmd;
}

}  // namespace mediahost
