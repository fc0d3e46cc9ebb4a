// The cost of a QuickTime call into the services through their exported
// entry points, the trace switch (QTML_TRACE) off as users run them: calls
// that do almost nothing, so that what is timed is the call itself. Run with
// QTML_TRACE=1 (and standard error to /dev/null) for the cost of tracing.
#include "quicktime/QuickTime.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetHandleSize(benchmark::State &state) {
    Handle h = NewHandle(64);
    for (auto _ : state) benchmark::DoNotOptimize(GetHandleSize(h));
    DisposeHandle(h);
}
BENCHMARK(BM_GetHandleSize);

void BM_GetMoviesError(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetMoviesError());
}
BENCHMARK(BM_GetMoviesError);

void BM_FixRatio(benchmark::State &state) {
    int16_t numerator = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FixRatio(numerator, 3));
        numerator = int16_t(numerator % 1000 + 1);
    }
}
BENCHMARK(BM_FixRatio);

}  // namespace

BENCHMARK_MAIN();
