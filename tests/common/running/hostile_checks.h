// Runs `mediahost probe` and `mediahost convert` on a file that may be broken
// and checks that each ended the way a host must: within the time limit, by
// exit (no signal, no sanitizer report), with status 0 and a result or
// status 1 and a message on standard error; for a table's rows, that each
// ended as the row says.
#pragma once

#include <string>
#include <vector>

namespace hostile {

// Generous enough for sanitizer builds; a tiny file that takes this long hangs.
constexpr double kTimeLimitSeconds = 20;

struct CaseResult {
    std::string fault;    // empty when the case ended soundly
    double seconds = 0;   // the longer of the two runs
    int results = 0;      // runs that ended with status 0 (of two)
};

// `label` names the case in the fault text; `scratch` is a folder for the
// converted output; `options` go to both commands (e.g. an input format).
CaseResult ProbeAndConvert(const std::string &input, const std::string &label,
                           const std::string &scratch,
                           const std::vector<std::string> &options = {});

// How one run must end. `status` 0 or 1; with 1, `says` is found on
// standard error and convert leaves no output; with 0, `says` is found in
// probe's report, or is the converted movie's ffref::StreamSummary. `warns`,
// when given, is found on standard error either way.
struct Ending {
    int status;
    std::string says;
    std::string warns = "";
};

// Runs probe and convert (with `options` for both) on `input`, converting
// into `scratch`, and checks with EXPECT_* that each ended soundly and as
// `probe` and `convert` say.
void ExpectEndings(const std::string &input, const std::string &scratch,
                   const std::vector<std::string> &options, const Ending &probe,
                   const Ending &convert);

// Collects the faults of many cases and the slowest run, for one report.
class Tally {
public:
    void Add(const CaseResult &r);
    const std::vector<std::string> &Faults() const { return faults_; }
    int Cases() const { return cases_; }
    double SlowestSeconds() const { return slowest_; }
    int Results() const { return results_; }  // runs with status 0
    int Runs() const { return 2 * cases_; }
    std::string Report() const;  // the faults, one a line

private:
    std::vector<std::string> faults_;
    int cases_ = 0;
    int results_ = 0;
    double slowest_ = 0;
};

}  // namespace hostile
