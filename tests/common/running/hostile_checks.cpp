#include "tests/common/running/hostile_checks.h"

#include "tests/common/running/test_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {
namespace {

bool HasText(const std::string &s) {
    return s.find_first_not_of(" \t\r\n") != std::string::npos;
}

int64_t FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The fault of one run, or "" when it ended soundly. `result` is the
// output file a successful convert must leave ("" for probe).
std::string Judge(const child::Outcome &o, const std::string &what, const std::string &result) {
    const std::string how = what + ": " + child::Describe(o);
    const std::string tail = "\n    stderr: " + o.err.substr(0, 600);
    if (o.timedOut) return how + " (a hang)";
    if (!o.exited) return how + " (a crash)" + tail;
    if (child::SanitizerReported(o)) return how + " with a sanitizer report" + tail;
    if (o.exitCode == 1) return HasText(o.err) ? "" : how + " without a message on stderr";
    if (o.exitCode != 0) return how + " (neither success nor a refusal)" + tail;
    if (result.empty()) return HasText(o.out) ? "" : how + " but reported nothing";
    return FileSize(result) > 0 ? "" : how + " but left no output file";
}

}  // namespace

CaseResult ProbeAndConvert(const std::string &input, const std::string &label,
                           const std::string &scratch, const std::vector<std::string> &options) {
    const std::string mediahost = testsupport::BinPath("mediahost");
    const std::string output = scratch + "/converted.mov";
    unlink(output.c_str());

    std::vector<std::string> probeArgs = {mediahost, "probe"};
    std::vector<std::string> convertArgs = {mediahost, "convert", "--quiet", "-y"};
    for (auto *args : {&probeArgs, &convertArgs}) args->insert(args->end(), options.begin(), options.end());
    probeArgs.push_back(input);
    convertArgs.insert(convertArgs.end(), {input, output});
    const child::Outcome probe = child::Run(probeArgs, kTimeLimitSeconds);
    const child::Outcome convert = child::Run(convertArgs, kTimeLimitSeconds);

    CaseResult r;
    r.seconds = std::max(probe.seconds, convert.seconds);
    r.results = int(probe.exited && probe.exitCode == 0) + int(convert.exited && convert.exitCode == 0);
    for (const std::string &fault :
         {Judge(probe, label + ": probe", ""), Judge(convert, label + ": convert", output)}) {
        if (fault.empty()) continue;
        if (!r.fault.empty()) r.fault += "\n";
        r.fault += fault;
    }
    unlink(output.c_str());
    return r;
}

namespace {

// The fault of a run that ended unsoundly (a hang, a crash, a sanitizer
// report), or "".
std::string Unsound(const child::Outcome &o) {
    if (o.timedOut) return "a hang";
    if (!o.exited) return "a crash: " + child::Describe(o) + "\n" + o.err.substr(0, 600);
    if (child::SanitizerReported(o)) return "a sanitizer report:\n" + o.err.substr(0, 600);
    return "";
}

void ExpectEnding(const child::Outcome &o, const Ending &wanted, const std::string &what,
                  const std::string &output) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Unsound(o), "");
    EXPECT_EQ(o.exitCode, wanted.status) << o.err;
    if (!wanted.warns.empty())
        EXPECT_NE(o.err.find(wanted.warns), std::string::npos) << "said:\n" << o.err;
    if (output.empty()) {
        const std::string &text = wanted.status == 0 ? o.out : o.err;
        EXPECT_NE(text.find(wanted.says), std::string::npos) << "said:\n" << o.out << o.err;
    } else if (wanted.status == 0) {
        EXPECT_EQ(ffref::StreamSummary(output), wanted.says);
    } else {
        EXPECT_NE(o.err.find(wanted.says), std::string::npos) << "said:\n" << o.err;
        EXPECT_EQ(ffref::StreamSummary(output), "no file");  // nothing left behind
    }
}

}  // namespace

void ExpectEndings(const std::string &input, const std::string &scratch,
                   const std::vector<std::string> &options, const Ending &probe,
                   const Ending &convert) {
    const std::string mediahost = testsupport::BinPath("mediahost");
    const std::string output = scratch + "/converted.mov";
    unlink(output.c_str());
    std::vector<std::string> probeArgs = {mediahost, "probe"};
    std::vector<std::string> convertArgs = {mediahost, "convert", "--quiet", "-y"};
    for (auto *args : {&probeArgs, &convertArgs}) args->insert(args->end(), options.begin(), options.end());
    probeArgs.push_back(input);
    convertArgs.insert(convertArgs.end(), {input, output});
    ExpectEnding(child::Run(probeArgs, kTimeLimitSeconds), probe, "probe", "");
    ExpectEnding(child::Run(convertArgs, kTimeLimitSeconds), convert, "convert", output);
    unlink(output.c_str());
}

void Tally::Add(const CaseResult &r) {
    ++cases_;
    results_ += r.results;
    slowest_ = std::max(slowest_, r.seconds);
    if (!r.fault.empty()) faults_.push_back(r.fault);
}

std::string Tally::Report() const {
    std::string text;
    for (const auto &f : faults_) text += f + "\n";
    return text;
}

}  // namespace hostile
