#include "cli.h"
#include "process_setup.h"

int main(int argc, char **argv) {
    mediahost::PrepareProcess();
    return mediahost::Run(argc, argv);
}
