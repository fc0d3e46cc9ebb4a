#include "platform/host/mediahost/commands/cli.h"
#include "platform/host/mediahost/reports/printed_lines.h"
#include "platform/host/mediahost/command_line/process_setup.h"

int main(int argc, char **argv) {
    mediahost::PrepareProcess();
    mediahost::InstallPrintedLines();
    return mediahost::Run(argc, argv);
}
