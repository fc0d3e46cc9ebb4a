// The record behind graphics ports: off-screen worlds over the caller's
// '2vuy' pixels, and the default port that is current before any other.
#pragma once

#include "platform/qtml/qtml_internal.h"

struct GDevice {
    int32_t unused;
};

struct OpaqueGrafPort {
    PixMap pixMap = {};
    PixMapPtr pixMapMaster = &pixMap;   // PixMapHandle points here
    GDevice device = {};
    GDevice *deviceMaster = &device;    // GDHandle points here
    bool offscreen = false;
    bool locked = false;
    int32_t rowBytes = 0;

    PixMapHandle PixMapHandleOf() { return &pixMapMaster; }
    GDHandle DeviceHandle() { return &deviceMaster; }
    int32_t Width() const { return pixMap.bounds.right - pixMap.bounds.left; }
    int32_t Height() const { return pixMap.bounds.bottom - pixMap.bounds.top; }
    uint8_t *Pixels() const { return reinterpret_cast<uint8_t *>(pixMap.baseAddr); }
};

namespace qtml {

// The world whose pixel map `pm` is, or null.
OpaqueGrafPort *WorldOfPixMap(PixMapHandle pm);

// Whether `port` is a live off-screen world made by QTNewGWorldFromPtr.
bool IsLiveWorld(CGrafPtr port);

}  // namespace qtml
