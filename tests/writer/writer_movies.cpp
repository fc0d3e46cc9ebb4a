/*
 * Snapshots two QTML start-up counters as one comparable value.
 */
#include "tests/writer/writer_movies.h"

#include "platform/qtml/qtml_testing.h"

namespace writertest {

StartupCounts CurrentStartupCounts() {
    // Positional: initialize must come before enter.
    return StartupCounts{QTMLTestInitializeCount(), QTMLTestEnterCount()};
}

}  // namespace writertest
