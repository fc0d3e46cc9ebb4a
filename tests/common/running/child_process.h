// Runs a program with a time limit and tells how it ended: exit status or
// signal, whether the limit struck, how long it took, and what it printed.
#pragma once

#include <string>
#include <vector>

namespace child {

struct Outcome {
    bool timedOut = false;   // killed at the limit
    bool exited = false;     // ended by exit; then exitCode is set
    int exitCode = -1;
    int signal = 0;          // the signal that ended it, if any
    double seconds = 0;      // wall time until it ended or was killed
    std::string out, err;    // standard output and error
};

// argv[0] is the program's path. Standard input is /dev/null.
Outcome Run(const std::vector<std::string> &argv, double timeLimitSeconds);

// One line for failure messages: "exit 1 after 0.12 s" and the like.
std::string Describe(const Outcome &outcome);

// Whether a sanitizer reported a fault in the output (the sanitizers exit
// with status 1 by default, which alone looks like an ordinary refusal).
bool SanitizerReported(const Outcome &outcome);

}  // namespace child
