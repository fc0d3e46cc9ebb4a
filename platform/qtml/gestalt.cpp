// Gestalt: the selectors these QuickTime services answer. One is their own:
// QuickTime 7 does not know it, so a caller that asks learns whether it
// runs on these services, and on QuickTime 7 goes without what they add.
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/qtml_testing.h"

#include <atomic>

namespace {

// 'qsTS': bit 0 set when GetTrackStatus tells, before anything plays,
// whether a track's media has a decompressor that takes it. (QuickTime 7
// reports through it only the errors a track met while playing.)
constexpr OSType kTrackStatusSelector = QT_FOURCC('q', 's', 'T', 'S');

std::atomic<bool> g_asQuickTime7{false};

}  // namespace

namespace qtml {

bool TrackStatusAsQuickTime7() { return g_asQuickTime7.load(); }

}  // namespace qtml

extern "C" {

void QTMLTestSetQuickTime7TrackStatus(int on) { g_asQuickTime7 = on != 0; }

OSErr Gestalt(OSType selector, SInt32 *response) {
    if (!response) return paramErr;
    if (selector == kTrackStatusSelector && !g_asQuickTime7) {
        *response = 1;
        return noErr;
    }
    return gestaltUndefSelectorErr;
}

}  // extern "C"
