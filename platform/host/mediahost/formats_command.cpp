// mediahost formats: lists every registered codec and format, and the
// QuickTime formats the qt output writes.
#include "codec_choice.h"
#include "commands.h"
#include "registry_listing.h"
#include "standard_output.h"


namespace mediahost {

void AddFormatsCommand(CLI::App &app, CommandAction &action) {
    CLI::App *command = app.add_subcommand(
        "formats", "List the registered codecs and formats, the module's and the host's own");
    command->callback([&action] {
        action = [] {
            const std::string listing = ListRegisteredCodecsAndFormats() + ListQtOutputCodecs();
            return WriteStandardOutput(listing) ? 0 : 1;
        };
    });
}

}  // namespace mediahost
