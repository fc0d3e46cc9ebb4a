// Start-up is counted per process, failures can be injected, and calls made
// while QuickTime is not started fail.
#include "quicktime/QuickTime.h"
#include "platform/qtml/qtml_testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Startup, CountsNestAndUnmatchedShutdownsDoNothing) {
    ASSERT_EQ(QTMLTestInitializeCount(), 0);
    TerminateQTML();
    ExitMovies();
    EXPECT_EQ(QTMLTestInitializeCount(), 0);
    EXPECT_EQ(QTMLTestEnterCount(), 0);

    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    ASSERT_EQ(InitializeQTML(0), noErr);  // a second user, e.g. a writer
    ASSERT_EQ(EnterMovies(), noErr);
    ExitMovies();
    TerminateQTML();
    // One user remains: calls still work.
    FSSpec fsSpec;
    Str255 name = {4, '/', 't', 'm', 'p'};
    EXPECT_EQ(FSMakeFSSpec(0, 0, name, &fsSpec), noErr);
    ExitMovies();
    TerminateQTML();
    EXPECT_EQ(QTMLTestInitializeCount(), 0);
    EXPECT_EQ(QTMLTestEnterCount(), 0);
    EXPECT_NE(FSMakeFSSpec(0, 0, name, &fsSpec), noErr);
}

TEST(Startup, CallsFailWhileNotStarted) {
    FSSpec fsSpec = {};
    Str255 name = {4, '/', 't', 'm', 'p'};
    std::memcpy(fsSpec.name, name, 5);
    int16_t ref = 7;
    EXPECT_EQ(OpenMovieFile(&fsSpec, &ref, fsRdPerm), movieToolboxUninitialized);
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(GetMoviesError(), movieToolboxUninitialized);

    // EnterMovies needs InitializeQTML first.
    EXPECT_NE(EnterMovies(), noErr);
    EXPECT_EQ(QTMLTestEnterCount(), 0);
}

TEST(Startup, InjectedFailuresAreReturnedAndNotCounted) {
    QTMLTestSetStartupFailure(qtmlDllLoadErr, noErr);
    EXPECT_EQ(InitializeQTML(0), qtmlDllLoadErr);
    EXPECT_EQ(QTMLTestInitializeCount(), 0);

    QTMLTestSetStartupFailure(noErr, movieToolboxUninitialized);
    ASSERT_EQ(InitializeQTML(0), noErr);
    EXPECT_EQ(EnterMovies(), movieToolboxUninitialized);
    EXPECT_EQ(QTMLTestEnterCount(), 0);
    TerminateQTML();

    QTMLTestSetStartupFailure(noErr, noErr);
    ASSERT_EQ(InitializeQTML(0), noErr);
    EXPECT_EQ(EnterMovies(), noErr);
    ExitMovies();
    TerminateQTML();
}

}  // namespace
