#include "cli.h"

int main(int argc, char **argv) { return mediahost::Run(argc, argv); }
