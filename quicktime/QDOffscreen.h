// QuickDraw ports, off-screen graphics worlds and pixel maps.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueGrafPort *CGrafPtr;
typedef CGrafPtr GrafPtr;
typedef CGrafPtr GWorldPtr;
typedef struct GDevice **GDHandle;
typedef struct ColorTable **CTabHandle;
typedef struct OpaqueRgnHandle **RgnHandle;
typedef uint32_t GWorldFlags;

enum { k2vuyPixelFormat = QT_FOURCC('2', 'v', 'u', 'y') };

#pragma pack(push, 2)
typedef struct PixMap {
    Ptr baseAddr;
    int16_t rowBytes;       // the top two bits are flags; the low 14 the row bytes
    Rect bounds;
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    Fixed hRes;
    Fixed vRes;
    int16_t pixelType;
    int16_t pixelSize;
    int16_t cmpCount;
    int16_t cmpSize;
    OSType pixelFormat;
    CTabHandle pmTable;
    void *pmExt;
} PixMap;
#pragma pack(pop)

typedef PixMap *PixMapPtr;
typedef PixMapPtr *PixMapHandle;

// A graphics world over the caller's pixels (`baseAddr`, `rowBytes` per row),
// bounds `boundsRect`. Only k2vuyPixelFormat is offered.
OSErr QTNewGWorldFromPtr(GWorldPtr *gw, OSType pixelFormat, const Rect *boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags,
                         void *baseAddr, int32_t rowBytes);
void DisposeGWorld(GWorldPtr offscreenGWorld);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
int32_t GetPixRowBytes(PixMapHandle pm);

void GetGWorld(CGrafPtr *port, GDHandle *gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
void GetPort(GrafPtr *port);
void SetPort(GrafPtr port);
// Erases the rectangle of the current port to black (video-range '2vuy').
void EraseRect(const Rect *r);
void DisposeRgn(RgnHandle rgn);

#ifdef __cplusplus
}
#endif
