// Image descriptions and the Standard Compression component.
#pragma once

#include "quicktime/MacTypes.h"
#include "quicktime/QDOffscreen.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t CodecType;
typedef uint32_t CodecQ;
typedef struct ComponentRecord *Component;
typedef Component CodecComponent;
typedef struct ComponentInstanceRecord *ComponentInstance;

#pragma pack(push, 2)
typedef struct ImageDescription {
    int32_t idSize;
    CodecType cType;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revisionLevel;
    int32_t vendor;
    CodecQ temporalQuality;
    CodecQ spatialQuality;
    int16_t width;
    int16_t height;
    Fixed hRes;
    Fixed vRes;
    int32_t dataSize;
    int16_t frameCount;
    Str31 name;             // the compressor's name, length-prefixed
    int16_t depth;
    int16_t clutID;
} ImageDescription;

typedef struct SCTemporalSettings {
    CodecQ temporalQuality;
    Fixed frameRate;        // frames per second, 16.16
    int32_t keyFrameRate;
} SCTemporalSettings;

typedef struct SCSpatialSettings {
    CodecType codecType;
    CodecComponent codec;
    int16_t depth;
    CodecQ spatialQuality;
} SCSpatialSettings;
#pragma pack(pop)

typedef ImageDescription *ImageDescriptionPtr;
typedef ImageDescriptionPtr *ImageDescriptionHandle;

// The 'pasp' extension of an image description: a pixel is hSpacing wide for
// every vSpacing of height (16:15 for PAL 4:3 pictures of 720x576). As the
// extension's data, both fields are big-endian, as in the file.
typedef struct PixelAspectRatioImageDescriptionExtension {
    uint32_t hSpacing;
    uint32_t vSpacing;
} PixelAspectRatioImageDescriptionExtension;

// The 'colr' extension of an image description, of parameter type 'nclc'
// (QuickTime 7): the pictures' colour primaries, transfer function and
// matrix, numbered as ISO/IEC 23001-8 numbers them (1 for ITU-R BT.709, 6
// for SMPTE 170M, ...; 2 when not known). As the extension's data, the
// fields are big-endian, as in the file.
#pragma pack(push, 2)
typedef struct NCLCColorInfoImageDescriptionExtension {
    OSType colorParamType;
    uint16_t primaries;
    uint16_t transferFunction;
    uint16_t matrix;
} NCLCColorInfoImageDescriptionExtension;
#pragma pack(pop)

enum {
    kPixelAspectRatioImageDescriptionExtension = QT_FOURCC('p', 'a', 's', 'p'),
    kColorInfoImageDescriptionExtension = QT_FOURCC('c', 'o', 'l', 'r'),
    kVideoColorInfoImageDescriptionExtensionType = QT_FOURCC('n', 'c', 'l', 'c'),
};

// Extensions follow the description record; `index` counts from 1 among the
// extensions of that type. Get makes a new handle the caller disposes of.
// An extension's data is the atom's payload in file byte order (big-endian
// numbers): the caller swaps what it reads and what it adds.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle *extension,
                                   int32_t idType, int32_t index);
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension,
                                   int32_t idType);

enum {
    StandardCompressionType = QT_FOURCC('s', 'c', 'd', 'i'),
    StandardCompressionSubType = QT_FOURCC('i', 'm', 'a', 'g'),
    scTemporalSettingsType = QT_FOURCC('t', 'p', 'r', 'l'),
    scSpatialSettingsType = QT_FOURCC('s', 'p', 't', 'l'),
    scDataRateSettingsType = QT_FOURCC('d', 'r', 'a', 't'),
};

enum {
    codecMinQuality = 0x000,
    codecLowQuality = 0x100,
    codecNormalQuality = 0x200,
    codecHighQuality = 0x300,
    codecMaxQuality = 0x3FF,
    codecLosslessQuality = 0x400,
};

enum {
    kRawCodecType = QT_FOURCC('r', 'a', 'w', ' '),
    kJPEGCodecType = QT_FOURCC('j', 'p', 'e', 'g'),
    kMotionJPEGACodecType = QT_FOURCC('m', 'j', 'p', 'a'),
    kMotionJPEGBCodecType = QT_FOURCC('m', 'j', 'p', 'b'),
    kH261CodecType = QT_FOURCC('h', '2', '6', '1'),
    kH263CodecType = QT_FOURCC('h', '2', '6', '3'),
    kSorensonCodecType = QT_FOURCC('S', 'V', 'Q', '1'),
    kSorenson3CodecType = QT_FOURCC('S', 'V', 'Q', '3'),
    kCinepakCodecType = QT_FOURCC('c', 'v', 'i', 'd'),
    kMPEG4VisualCodecType = QT_FOURCC('m', 'p', '4', 'v'),
    kYUV420CodecType = QT_FOURCC('y', '4', '2', '0'),
};

// Image codecs: the component that decompresses (or compresses) pictures
// of a codec type. `specCodec` anyCodec (0) asks for any of them; a null
// output is not asked for. noCodecErr when there is none.
typedef Component CodecComponent;
typedef Component CompressorComponent;
typedef Component DecompressorComponent;
#define anyCodec ((CodecComponent)0)
OSErr FindCodec(CodecType cType, CodecComponent specCodec, CompressorComponent *compressor,
                DecompressorComponent *decompressor);

// Component Manager.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
OSErr CloseComponent(ComponentInstance aComponentInstance);

// Component properties (QuickTime 7): a property of a class, its value
// copied into the caller's buffer.
typedef OSType ComponentPropertyClass;
typedef OSType ComponentPropertyID;
typedef void *ComponentValuePtr;
ComponentResult QTGetComponentProperty(ComponentInstance inComponent,
                                       ComponentPropertyClass inPropClass,
                                       ComponentPropertyID inPropID, ByteCount inPropValueSize,
                                       ComponentValuePtr outPropValueAddress,
                                       ByteCount *outPropValueSizeUsed);

// Properties of protected media, asked of the media's handler: whether its
// samples are protected (encrypted), and whether this machine may play them
// (Booleans).
enum {
    kQTPropertyClass_DRM = QT_FOURCC('d', 'r', 'm', ' '),
    kQTDRMPropertyID_IsProtected = QT_FOURCC('p', 'r', 'o', 't'),
    kQTDRMPropertyID_IsAuthorized = QT_FOURCC('a', 'u', 't', 'h'),
};

// Standard Compression.
ComponentResult SCDefaultPixMapSettings(ComponentInstance ci, PixMapHandle src,
                                        int16_t motion);
ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void *info);
ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void *info);
// Begins a sequence over the pictures of `src`. On success `*desc` is replaced
// by the component's image description of the compressed frames; it belongs
// to the component and stays valid until CloseComponent. A handle the caller
// had put in `*desc` stays the caller's.
ComponentResult SCCompressSequenceBegin(ComponentInstance ci, PixMapHandle src,
                                        const Rect *srcRect,
                                        ImageDescriptionHandle *desc);
// Compresses the picture now in `src`. `data` belongs to the component and
// stays valid until the next frame or the end of the sequence.
ComponentResult SCCompressSequenceFrame(ComponentInstance ci, PixMapHandle src,
                                        const Rect *srcRect, Handle *data,
                                        int32_t *dataSize, int16_t *notSyncFlag);
ComponentResult SCCompressSequenceEnd(ComponentInstance ci);

#ifdef __cplusplus
}
#endif
