// Playing H.264 movies of sizes from 160x120 to 3840x2160 through the
// QuickTime services (every frame drawn into a '2vuy' world with
// MoviesTask), with the decoder on 1 (and none of the services' own
// threads), 2, 3, 4, 6, 8, 12 and 16 threads and on the count the services
// choose for the size (threads 0). Each figure is
// the wall time of one pass, with the processor time of the whole process
// beside it: on as many processors as a run is given (run it under
// `taskset -c 0,1` and `taskset -c 0-3` as well), the services' count
// should be about as fast as the fastest and cost no more processor time.
// On a busy machine give --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and read the medians.
//
// The movies are made once in the temporary folder ($TMPDIR, else /tmp),
// x264's medium preset at 25 fps.
#include "platform/qtml/qtml_testing.h"
#include "quicktime/QuickTime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct MovieSize {
    int width, height, seconds;
};

constexpr MovieSize kSizes[] = {{160, 120, 20}, {320, 240, 20}, {640, 360, 10},
                                {1280, 720, 5}, {1920, 1080, 4}, {3840, 2160, 2}};

std::string BenchMovie(const MovieSize &size) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/qtml_bench_threads_" + name + ".mov";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + name +
                                 ":rate=25 -t " + std::to_string(size.seconds) +
                                 " -c:v libx264 -preset medium -pix_fmt yuv420p " + path;
        if (std::system(make.c_str()) != 0) return "";
    }
    return path;
}

// Draws every frame of the movie; the number drawn, or -1.
int64_t PlayEveryFrame(const std::string &path) {
    FSSpec fsSpec;
    int16_t ref = -1;
    Movie movie = nullptr;
    if (NativePathNameToFSSpec(path.c_str(), &fsSpec, 0) != noErr ||
        OpenMovieFile(&fsSpec, &ref, fsRdPerm) != noErr ||
        NewMovieFromFile(&movie, ref, nullptr, nullptr, newMovieActive, nullptr) != noErr)
        return -1;
    Rect box;
    GetMovieBox(movie, &box);
    std::vector<uint8_t> pixels(size_t(box.right) * box.bottom * 2);
    GWorldPtr world = nullptr;
    QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &box, nullptr, nullptr, 0, pixels.data(), box.right * 2);
    SetMovieGWorld(movie, world, GetGWorldDevice(world));
    const OSType video[] = {VideoMediaType};
    TimeValue t = 0, duration = 0;
    int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;
    int64_t frames = 0;
    for (;;) {
        GetMovieNextInterestingTime(movie, flags, 1, video, t, 0, &t, &duration);
        if (t < 0 || duration == 0) break;
        SetMovieTimeValue(movie, t);
        MoviesTask(movie, 0);
        if (GetMoviesError() != noErr) {
            frames = -1;
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
        ++frames;
        flags = nextTimeMediaSample;
    }
    DisposeMovie(movie);
    DisposeGWorld(world);
    CloseMovieFile(ref);
    return frames;
}

void BM_PlayOnThreads(benchmark::State &state) {
    const MovieSize &size = kSizes[state.range(0)];
    const std::string path = BenchMovie(size);
    QTMLTestSetCodecThreads(int(state.range(1)));
    InitializeQTML(0);
    EnterMovies();
    // Once before the timing, so that every row finds the file cached.
    int64_t frames = PlayEveryFrame(path) < 0 ? -1 : 0;
    for (auto _ : state) {
        const int64_t drawn = frames < 0 ? -1 : PlayEveryFrame(path);
        if (drawn < 0) {
            state.SkipWithError("the movie was not played");
            break;
        }
        frames += drawn;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
    ExitMovies();
    TerminateQTML();
    QTMLTestSetCodecThreads(0);
}

void Arguments(benchmark::internal::Benchmark *b) {
    for (int size = 0; size < int(std::size(kSizes)); ++size)
        for (int threads : {0, 1, 2, 3, 4, 6, 8, 12, 16}) b->Args({size, threads});
}

}  // namespace

BENCHMARK(BM_PlayOnThreads)
    ->Apply(Arguments)
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_MAIN();
