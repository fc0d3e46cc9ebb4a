#include "cli.h"
#include "printed_lines.h"
#include "process_setup.h"

int main(int argc, char **argv) {
    mediahost::PrepareProcess();
    mediahost::InstallPrintedLines();
    return mediahost::Run(argc, argv);
}
