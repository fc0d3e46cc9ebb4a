// Sound: component data records, sound descriptions, compression information
// and sound converters.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueSoundConverter *SoundConverter;

enum {
    kSoundNotCompressed = QT_FOURCC('N', 'O', 'N', 'E'),
    k8BitOffsetBinaryFormat = QT_FOURCC('r', 'a', 'w', ' '),
    k16BitBigEndianFormat = QT_FOURCC('t', 'w', 'o', 's'),
    k16BitLittleEndianFormat = QT_FOURCC('s', 'o', 'w', 't'),
    k24BitFormat = QT_FOURCC('i', 'n', '2', '4'),
    k32BitFormat = QT_FOURCC('i', 'n', '3', '2'),
    k32BitLittleEndianFormat = QT_FOURCC('2', '3', 'n', 'i'),
    kFloat32Format = QT_FOURCC('f', 'l', '3', '2'),
    kFloat64Format = QT_FOURCC('f', 'l', '6', '4'),
    kULawCompression = QT_FOURCC('u', 'l', 'a', 'w'),
    kALawCompression = QT_FOURCC('a', 'l', 'a', 'w'),
    kIMACompression = QT_FOURCC('i', 'm', 'a', '4'),
    kMACE3Compression = QT_FOURCC('M', 'A', 'C', '3'),
    kMACE6Compression = QT_FOURCC('M', 'A', 'C', '6'),
    kQDesignCompression = QT_FOURCC('Q', 'D', 'M', 'C'),
    kQDesign2Compression = QT_FOURCC('Q', 'D', 'M', '2'),
    kMPEGLayer3Format = QT_FOURCC('.', 'm', 'p', '3'),
    kMPEG4AudioFormat = QT_FOURCC('m', 'p', '4', 'a'),
};

// Information selectors.
enum {
    siClientAcceptsVBR = QT_FOURCC('c', 'v', 'b', 'r'),
    siDecompressionParams = QT_FOURCC('w', 'a', 'v', 'e'),
    siCompressionParams = QT_FOURCC('e', 'v', 'a', 'w'),
    siCompressionChannels = QT_FOURCC('c', 'p', 'c', 't'),
    siCompressionFactor = QT_FOURCC('c', 'm', 'f', 'a'),
};

// Compression ids of sound descriptions and compressed sound headers.
enum {
    variableCompression = -2,
    fixedCompression = -1,
    notCompressed = 0,
};

// SoundComponentData flags.
enum {
    kExtendedSoundData = 0x4000,
};

// ExtendedSoundComponentData extendedFlags.
enum {
    kExtendedSoundBufferSizeValid = 1,
    kExtendedSoundSampleCountNotValid = 2,
    kExtendedSoundFrameSizesValid = 4,
    kExtendedSoundCommonFrameSizeValid = 8,
};

// SoundConverterFillBuffer output flags.
enum {
    kSoundConverterDidntFillBuffer = 1,
    kSoundConverterHasLeftOverData = 2,
};

enum { kFullVolume = 0x0100 };

#pragma pack(push, 2)

typedef struct SoundComponentData {
    int32_t flags;
    OSType format;
    int16_t numChannels;
    int16_t sampleSize;
    UnsignedFixed sampleRate;
    int32_t sampleCount;
    Byte *buffer;
    int32_t reserved;
} SoundComponentData;

typedef SoundComponentData *SoundComponentDataPtr;

// What a fill procedure hands the converter: `desc` first, so that a pointer
// to this record serves as a SoundComponentDataPtr.
typedef struct ExtendedSoundComponentData {
    SoundComponentData desc;
    int32_t recordSize;
    int32_t extendedFlags;
    int32_t bufferSize;     // bytes in desc.buffer
    int32_t frameCount;
    int32_t *frameSizesArray;
    int32_t commonFrameSize;
    void *extensionsPtr;
    int32_t extensionsSize;
    uint32_t bufferFlags;
    uint32_t bufferFlagsMask;
} ExtendedSoundComponentData;

typedef struct CmpSoundHeader {
    Ptr samplePtr;
    uint32_t numChannels;
    UnsignedFixed sampleRate;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t encode;
    uint8_t baseFrequency;
    uint32_t numFrames;
    uint8_t AIFFSampleRate[10];
    Ptr markerChunk;
    OSType format;
    uint32_t futureUse2;
    void *stateVars;
    void *leftOverSamples;
    int16_t compressionID;
    uint16_t packetSize;
    uint16_t snthID;
    uint16_t sampleSize;
    uint8_t sampleArea[1];
} CmpSoundHeader;

typedef struct SampleDescription {
    int32_t descSize;
    int32_t dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
} SampleDescription;

typedef struct SoundDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revlevel;
    int32_t vendor;
    int16_t numChannels;
    int16_t sampleSize;
    int16_t compressionID;
    int16_t packetSize;
    UnsignedFixed sampleRate;
} SoundDescription;

typedef struct SoundDescriptionV1 {
    SoundDescription desc;
    uint32_t samplesPerPacket;
    uint32_t bytesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t bytesPerSample;
} SoundDescriptionV1;

typedef struct CompressionInfo {
    int32_t recordSize;
    OSType format;
    int16_t compressionID;
    uint16_t samplesPerPacket;
    uint16_t bytesPerPacket;
    uint16_t bytesPerFrame;
    uint16_t bytesPerSample;
    uint16_t futureUse1;
} CompressionInfo;

#pragma pack(pop)

typedef SampleDescription *SampleDescriptionPtr;
typedef SampleDescriptionPtr *SampleDescriptionHandle;
typedef SoundDescription *SoundDescriptionPtr;
typedef SoundDescriptionPtr *SoundDescriptionHandle;
typedef SoundDescriptionV1 *SoundDescriptionV1Ptr;
typedef SoundDescriptionV1Ptr *SoundDescriptionV1Handle;
typedef CompressionInfo *CompressionInfoPtr;

// The converter's source callback: sets `*data` and returns true while it
// supplies more source, false when there is none.
typedef Boolean (*SoundConverterFillBufferDataProcPtr)(SoundComponentDataPtr *data,
                                                      void *refCon);
typedef SoundConverterFillBufferDataProcPtr SoundConverterFillBufferDataUPP;

// Sound description extensions (atoms such as 'wave' after the description).
// An extension's data is the atom's payload in file byte order: 'enda' is
// one big-endian 16-bit flag, 1 for little-endian samples.
OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle *extension,
                                   OSType idType);
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension,
                                   OSType idType);

// Packet geometry of a sound format.
OSErr GetCompressionInfo(int16_t compressionID, OSType format, int16_t numChannels,
                         int16_t sampleSize, CompressionInfoPtr cp);

// Sound converters: decompression from any decodable format to 'NONE', and
// compression from 'NONE' 16-bit PCM to the stored formats.
OSErr SoundConverterOpen(const SoundComponentData *inputFormat,
                         const SoundComponentData *outputFormat, SoundConverter *sc);
OSErr SoundConverterClose(SoundConverter sc);
OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void *infoPtr);
OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void *infoPtr);
OSErr SoundConverterGetBufferSizes(SoundConverter sc, uint32_t inputBytesTarget,
                                   uint32_t *inputFrames, uint32_t *inputBytes,
                                   uint32_t *outputBytes);
OSErr SoundConverterBeginConversion(SoundConverter sc);
OSErr SoundConverterConvertBuffer(SoundConverter sc, const void *inputPtr,
                                  uint32_t inputFrames, void *outputPtr,
                                  uint32_t *outputFrames, uint32_t *outputBytes);
OSErr SoundConverterFillBuffer(SoundConverter sc,
                               SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void *fillBufferDataRefCon, void *outputBuffer,
                               uint32_t outputBufferByteSize, uint32_t *bytesWritten,
                               uint32_t *framesWritten, uint32_t *outputFlags);
OSErr SoundConverterEndConversion(SoundConverter sc, void *outputPtr,
                                  uint32_t *outputFrames, uint32_t *outputBytes);

#ifdef __cplusplus
}
#endif
