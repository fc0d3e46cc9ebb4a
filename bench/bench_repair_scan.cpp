// The repair's scan of a broken recording's media data: 300 s of 1280x720
// H.264 at 30 fps with 3 B-frames and AAC stereo at 44.1 kHz, its movie
// atom cut off, repaired after a 5 s reference of other content made with
// the same settings. Figures: the media data's bytes a second, from the
// page cache and (after the file's pages are dropped) from the disk.
//
// The files are made once with ffmpeg, beside the build's programs in
// bench-repair/ (about 200 MB and a minute's encoding), or named by
// $REPAIR_BENCH_BROKEN and $REPAIR_BENCH_REFERENCE.
#include "platform/qtml/repair/repair.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Folder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/')) + "/../bench-repair";
    mkdir(dir.c_str(), 0755);
    return dir;
}

bool Make(const std::string &path, const std::string &inputs) {
    if (Exists(path)) return true;
    const std::string settings = " -c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p -c:a aac -ac 2 -ar 44100 ";
    const std::string temp = path + ".part.mov";
    const std::string cmd = "ffmpeg -nostdin -v error -y " + inputs + settings + temp;
    return std::system(cmd.c_str()) == 0 && rename(temp.c_str(), path.c_str()) == 0;
}

// The recording cut where its movie atom begins, its media data's size 0.
bool CutIndex(const std::string &original, const std::string &broken) {
    if (Exists(broken)) return true;
    std::ifstream in(original, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    auto find = [&](const char *type, size_t from) -> long {
        for (size_t i = from + 4; i + 4 <= b.size(); ++i)
            if (std::equal(type, type + 4, b.begin() + long(i))) return long(i) - 4;
        return -1;
    };
    const long mdat = find("mdat", 0), moov = find("moov", size_t(mdat < 0 ? 0 : mdat));
    if (mdat < 0 || moov < mdat) return false;
    b.resize(size_t(moov));
    std::fill(b.begin() + mdat, b.begin() + mdat + 4, 0);
    const std::string temp = broken + ".part";
    std::ofstream(temp, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    return rename(temp.c_str(), broken.c_str()) == 0;
}

struct Files {
    std::string broken, reference;
    bool ok = false;
};

const Files &BenchFiles() {
    static Files f = [] {
        Files files;
        if (const char *b = std::getenv("REPAIR_BENCH_BROKEN")) {
            const char *r = std::getenv("REPAIR_BENCH_REFERENCE");
            files = {b, r ? r : "", r != nullptr};
            return files;
        }
        const std::string dir = Folder();
        const std::string original = dir + "/h264_720p30_aac_300s.mov";
        files.broken = dir + "/h264_720p30_aac_300s_no_index.mov";
        files.reference = dir + "/reference_720p30_aac_5s.mov";
        files.ok = Make(original, "-f lavfi -i testsrc2=size=1280x720:rate=30,noise=alls=8:allf=t -f lavfi -i "
                                  "sine=frequency=440:sample_rate=44100 -t 300") &&
                   Make(files.reference, "-f lavfi -i mandelbrot=size=1280x720:rate=30 -f lavfi -i "
                                         "anoisesrc=seed=1:sample_rate=44100:amplitude=0.3 -t 5") &&
                   CutIndex(original, files.broken);
        return files;
    }();
    return f;
}

void Scan(benchmark::State &state, bool fromDisk) {
    const Files &files = BenchFiles();
    if (!files.ok) {
        state.SkipWithError("the bench's recordings could not be made");
        return;
    }
    qtml::repair::RepairRequest request;
    request.brokenFd = open(files.broken.c_str(), O_RDONLY);
    request.referenceFd = open(files.reference.c_str(), O_RDONLY);
    int64_t data = 0, samples = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        if (fromDisk) {
            state.PauseTiming();
            fdatasync(request.brokenFd);
            posix_fadvise(request.brokenFd, 0, 0, POSIX_FADV_DONTNEED);
            state.ResumeTiming();
        }
        const qtml::repair::RepairResult r = qtml::repair::RepairMovie(request);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        data = r.report.dataEnd - r.report.dataBegin;
        samples = 0;
        for (const qtml::repair::TrackReport &t : r.report.tracks) samples += t.samples;
        scanSeconds += r.report.scanSeconds;
        benchmark::DoNotOptimize(r.file.movieAtom.data());
    }
    close(request.brokenFd);
    close(request.referenceFd);
    state.SetBytesProcessed(int64_t(state.iterations()) * data);
    state.counters["MB"] = double(data) / 1e6;
    state.counters["samples"] = double(samples);
    // The scan alone, without reading the reference and writing the index.
    state.counters["scan_MB/s"] = state.iterations() ? double(data) * double(state.iterations()) / scanSeconds / 1e6 : 0;
}

void BM_RepairFromPageCache(benchmark::State &state) { Scan(state, false); }
void BM_RepairFromDisk(benchmark::State &state) { Scan(state, true); }

BENCHMARK(BM_RepairFromPageCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RepairFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
