// Reference numbers of open movie files, shared by both sides.
#include "platform/qtml/qtml_internal.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_tableMutex;
std::map<int16_t, std::unique_ptr<MovieFileRecord>> g_files;
int16_t g_lastRefNum = 0;

}  // namespace

namespace qtml {

int16_t AddMovieFile(std::unique_ptr<MovieFileRecord> file) {
    if (!file) return 0;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    // Positive numbers, reused only after they wrap and are free again.
    for (int attempt = 0; attempt < 0x7FFF; ++attempt) {
        g_lastRefNum = int16_t(g_lastRefNum == 0x7FFF ? 1 : g_lastRefNum + 1);
        if (g_files.count(g_lastRefNum) == 0) {
            g_files[g_lastRefNum] = std::move(file);
            return g_lastRefNum;
        }
    }
    return 0;
}

MovieFileRecord *FindMovieFile(int16_t refNum) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto found = g_files.find(refNum);
    return found == g_files.end() ? nullptr : found->second.get();
}

bool RemoveMovieFile(int16_t refNum) {
    std::unique_ptr<MovieFileRecord> removed;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto found = g_files.find(refNum);
        if (found == g_files.end()) return false;
        removed = std::move(found->second);
        g_files.erase(found);
    }
    return true;  // `removed` is destroyed outside the lock
}

}  // namespace qtml
