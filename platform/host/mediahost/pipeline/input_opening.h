// Opening a conversion's input, in two steps around the output's
// preparation: IN itself and the reader that takes it, then the reader's
// session on it and the streams chosen with -map. Each refusal is the line
// the conversion fails with, and says whether the command line was at fault.
#pragma once

#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/inputs/repair_inputs.h"
#include "platform/host/mediahost/pipeline/convert_pipeline.h"

#include <memory>
#include <string>

namespace mediahost {

enum class Opening {
    Opened,
    UsageError,  // what the command line asks cannot be: exit 2
    Failed,
};

// IN, opened once, read-only, and the reader that takes it; with
// --reference, the repair asked for, its reference opened the same way.
struct OpenedInputFile {
    std::unique_ptr<InputFile> file;
    AVInputFormat *format = nullptr;
    std::unique_ptr<RepairInputs> repair;
};

// Opens IN and finds its reader: --input-format, else by the file's kind. A
// pipe, FIFO or device is only for the host's reader, which can read it as
// a stream. A repair is the qt reader's.
Opening OpenInputFile(const ConvertOptions &options, OpenedInputFile *opened,
                      std::string *message);

// The reader's session on IN, with the streams -map chooses, once there is
// something to read: not a movie through a pipe (its reader needs a file it
// can seek), not text alone or tracks of which none can be read. An IN the
// reader cannot open says why a repair asked for cannot be made, or, a
// movie that lost its index, that --reference can repair it.
Opening OpenInputSession(const ConvertOptions &options, const OpenedInputFile &in,
                         std::unique_ptr<InputSession> *session, std::string *message);

}  // namespace mediahost
