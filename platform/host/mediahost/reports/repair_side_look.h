// The one place where the host looks at an input behind the qt reader for
// the repair (--reference), for what the reader's records cannot carry:
// whether an input the reader could not open is a movie that lost its
// index, and what a repair of it found (the samples of each track, the
// bytes taken for no sample and where). Both through the QuickTime
// services' own repair, over the descriptors the inputs were opened with,
// so that every file is still opened once.
#pragma once

#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/reports/probe_report.h"
#include "platform/host/mediahost/inputs/repair_inputs.h"

#include <string>

namespace mediahost {

// The line to give for an input the qt reader could not open when it is a
// movie that lost its index; "" when it is not one.
std::string NoIndexHint(const InputFile &in);

// Repairs `in` as the qt reader does with the same options; false with the
// repair's one line of why it cannot be made.
bool RepairFindings(const InputFile &in, const RepairInputs &repair, ProbeRepair *out, std::string *error);

// Writes the repaired movie: `in`'s bytes with the rebuilt index, every
// sample where it was and as it was, to `out_fd`. False with the one line.
bool WriteRepairedMovie(const InputFile &in, const RepairInputs &repair, int out_fd, ProbeRepair *found,
                        std::string *error);

}  // namespace mediahost
