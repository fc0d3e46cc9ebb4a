// QuickDraw's off-screen graphics worlds over the caller's '2vuy' pixels,
// the current port and device, and erasing.
#include "platform/qtml/playback/graphics_world.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// The port that is current before any other is set: it has no pixels.
OpaqueGrafPort g_screenPort;

thread_local CGrafPtr t_currentPort = &g_screenPort;
thread_local GDHandle t_currentDevice = g_screenPort.DeviceHandle();

std::mutex g_worldsMutex;
std::set<CGrafPtr> g_worlds;

constexpr int32_t kMaxRowBytes = 0x3FFF;  // the pixel map keeps 14 bits of it
constexpr uint16_t kPixMapFlag = 0x8000;

}  // namespace

namespace qtml {

bool IsLiveWorld(CGrafPtr port) {
    std::lock_guard<std::mutex> lock(g_worldsMutex);
    return port && g_worlds.count(port) != 0;
}

OpaqueGrafPort *WorldOfPixMap(PixMapHandle pm) {
    if (!pm) return nullptr;
    std::lock_guard<std::mutex> lock(g_worldsMutex);
    for (CGrafPtr world : g_worlds)
        if (world->PixMapHandleOf() == pm) return world;
    return nullptr;
}

}  // namespace qtml

extern "C" {

OSErr QTNewGWorldFromPtr(GWorldPtr *gw, OSType pixelFormat, const Rect *boundsRect, CTabHandle,
                         GDHandle, GWorldFlags, void *baseAddr, int32_t rowBytes) {
    if (!gw) return paramErr;
    *gw = nullptr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    if (pixelFormat != k2vuyPixelFormat || !boundsRect || !baseAddr) return paramErr;
    const int32_t width = boundsRect->right - boundsRect->left;
    const int32_t height = boundsRect->bottom - boundsRect->top;
    if (width <= 0 || height <= 0 || rowBytes < width * 2 || rowBytes > kMaxRowBytes) return paramErr;

    auto *world = new (std::nothrow) OpaqueGrafPort;
    if (!world) return memFullErr;
    PixMap &pm = world->pixMap;
    pm.baseAddr = static_cast<Ptr>(baseAddr);
    pm.rowBytes = int16_t(uint16_t(rowBytes) | kPixMapFlag);
    pm.bounds = *boundsRect;
    pm.hRes = pm.vRes = 72 << 16;
    pm.pixelType = 16;  // direct colour
    pm.pixelSize = 16;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pixelFormat = k2vuyPixelFormat;
    world->offscreen = true;
    world->rowBytes = rowBytes;
    {
        std::lock_guard<std::mutex> lock(g_worldsMutex);
        g_worlds.insert(world);
    }
    *gw = world;
    return noErr;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
    {
        std::lock_guard<std::mutex> lock(g_worldsMutex);
        if (!offscreenGWorld || g_worlds.erase(offscreenGWorld) == 0) return;
    }
    // A disposed world must not stay current.
    if (t_currentPort == offscreenGWorld) {
        t_currentPort = &g_screenPort;
        t_currentDevice = g_screenPort.DeviceHandle();
    }
    delete offscreenGWorld;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
    return qtml::IsLiveWorld(offscreenGWorld) ? offscreenGWorld->PixMapHandleOf() : nullptr;
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) {
    return qtml::IsLiveWorld(offscreenGWorld) ? offscreenGWorld->DeviceHandle() : nullptr;
}

Boolean LockPixels(PixMapHandle pm) {
    OpaqueGrafPort *world = qtml::WorldOfPixMap(pm);
    if (!world) return false;
    world->locked = true;
    return true;
}

void UnlockPixels(PixMapHandle pm) {
    if (OpaqueGrafPort *world = qtml::WorldOfPixMap(pm)) world->locked = false;
}

Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }

int32_t GetPixRowBytes(PixMapHandle pm) { return pm && *pm ? (*pm)->rowBytes & 0x3FFF : 0; }

void GetGWorld(CGrafPtr *port, GDHandle *gdh) {
    if (port) *port = t_currentPort;
    if (gdh) *gdh = t_currentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
    if (!port) return;
    t_currentPort = port;
    t_currentDevice = gdh ? gdh : port->DeviceHandle();
}

void GetPort(GrafPtr *port) {
    if (port) *port = t_currentPort;
}

void SetPort(GrafPtr port) {
    if (port) t_currentPort = port;
}

void EraseRect(const Rect *r) {
    CGrafPtr port = t_currentPort;
    if (!r || !port || !port->offscreen || !qtml::IsLiveWorld(port)) return;
    const Rect &b = port->pixMap.bounds;
    // Local coordinates: the bounds' top-left corner is the first pixel.
    const int32_t top = std::max<int32_t>(r->top, b.top) - b.top;
    const int32_t bottom = std::min<int32_t>(r->bottom, b.bottom) - b.top;
    const int32_t left = std::max<int32_t>(r->left, b.left) - b.left;
    const int32_t right = std::min<int32_t>(r->right, b.right) - b.left;
    // An odd last pixel in rows that hold its whole pair: the pair's second
    // half (its Cr and the repeated luma) goes with it.
    const int32_t width = int32_t(b.right) - int32_t(b.left);
    const int32_t end = right == width && (width & 1) && port->rowBytes >= 2 * width + 2
                            ? right + 1 : right;
    for (int32_t row = top; row < bottom; ++row) {
        uint8_t *p = port->Pixels() + ptrdiff_t(row) * port->rowBytes;
        for (int32_t col = left; col < end; ++col) {
            // Black in video range: chroma 128, luma 16.
            p[col * 2] = 128;
            p[col * 2 + 1] = 16;
        }
    }
}

}  // extern "C"
