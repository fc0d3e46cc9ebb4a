#include "writer_movies.h"

#include "quicktime/QTMLTesting.h"

namespace writertest {

StartupCounts CurrentStartupCounts() {
    return StartupCounts{QTMLTestInitializeCount(), QTMLTestEnterCount()};
}

}  // namespace writertest
