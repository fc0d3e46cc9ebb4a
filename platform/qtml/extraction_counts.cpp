#include "platform/qtml/extraction_counts.h"
#include "platform/qtml/qtml_testing.h"

#include <atomic>

namespace {

std::atomic<int64_t> g_videoDecoders{0};
std::atomic<int64_t> g_soundDecoders{0};

}  // namespace

namespace qtml {

void NoteVideoDecoderMade() { ++g_videoDecoders; }
void NoteSoundDecoderOpened() { ++g_soundDecoders; }

}  // namespace qtml

extern "C" {

int64_t QTMLTestVideoDecodersMade(void) { return g_videoDecoders.load(); }
int64_t QTMLTestSoundDecodersOpened(void) { return g_soundDecoders.load(); }

}  // extern "C"
