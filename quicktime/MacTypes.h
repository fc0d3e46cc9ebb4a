// Basic QuickTime / Mac OS types, records and result codes used by the module.
// QuickTime's records are laid out with 2-byte packing, as QuickTime lays them
// out; its 32-bit "long" values are int32_t here on every platform.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int32_t ComponentResult;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef uint8_t Boolean;
typedef uint8_t Byte;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint8_t UInt8;
typedef uint32_t ByteCount;     // a count of bytes, 32 bits as QuickTime's "long"
typedef uint32_t ItemCount;     // a count of items, likewise
typedef int32_t Size;
typedef int32_t Fixed;          // 16.16 signed fixed point
typedef uint32_t UnsignedFixed; // 16.16 unsigned fixed point
typedef int16_t ScriptCode;

typedef char *Ptr;
typedef Ptr *Handle;

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStr255Param;

// A FourCC from four characters, the first in the most significant byte.
#define QT_FOURCC(a, b, c, d) \
    ((OSType)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

#pragma pack(push, 2)

typedef struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} Rect;

// QuickTime's file specification. `name` holds the path as a Pascal string
// (at most 255 bytes). `nativePath` carries the operating system's path when
// the file was named with NativePathNameToFSSpec, which is how files whose
// path does not fit a Str255 are named; it is empty otherwise.
#define QT_NATIVE_PATH_MAX 4096
typedef struct FSSpec {
    int16_t vRefNum;
    int32_t parID;
    Str255 name;
    char nativePath[QT_NATIVE_PATH_MAX];
} FSSpec;

#pragma pack(pop)

enum {
    noErr = 0,
    dskFulErr = -34,
    ioErr = -36,
    eofErr = -39,
    bdNamErr = -37,
    fnfErr = -43,
    dupFNErr = -48,
    wPrErr = -44,
    fLckdErr = -45,
    paramErr = -50,
    permErr = -54,
    wrPermErr = -61,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    dirNFErr = -120,
    badFormat = -206,
    siUnknownInfoType = -231,
    couldNotResolveDataRef = -2000,
    badImageDescription = -2001,
    cantFindHandler = -2003,
    cantOpenHandler = -2004,
    noMediaHandler = -2006,
    invalidMedia = -2008,
    invalidTrack = -2009,
    invalidMovie = -2010,
    invalidSampleTable = -2011,
    invalidDuration = -2014,
    invalidTime = -2015,
    movieToolboxUninitialized = -2020,
    userDataItemNotFound = -2026,
    maxSizeToGrowTooSmall = -2027,
    badTrackIndex = -2028,
    timeNotInMedia = -2032,
    invalidSampleDescIndex = -2039,
    dataNotOpenForRead = -2042,
    dataNotOpenForWrite = -2043,
    endOfDataReached = -2046,
    noMovieFound = -2048,
    featureUnsupported = -2053,
    qtmlDllLoadErr = -2092,
    cannotFindAtomErr = -2101,
    atomIndexInvalidErr = -2104,
    duplicateAtomTypeAndIDErr = -2105,
    invalidAtomErr = -2106,
    invalidAtomContainerErr = -2107,
    // A property its component or record does not have.
    kQTPropertyNotSupportedErr = -2195,
    codecErr = -8960,
    noCodecErr = -8961,
    codecUnimpErr = -8962,
    codecSizeErr = -8963,
    codecBadDataErr = -8969,
    // A display offset for a media made without room for them.
    kQTMediaDoesNotSupportDisplayOffsetsErr = -9460,
    // A 32-bit call cannot give or take a time that needs 64 bits.
    kQTTimeValueTooBigErr = -9464,
};

// Component Manager results are 32-bit.
#define badComponentInstance ((ComponentResult)0x80008001)
#define badComponentSelector ((ComponentResult)0x80008002)

#ifdef __cplusplus
}
#endif
