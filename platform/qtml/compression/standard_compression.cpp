// The Standard Compression component ('scdi', 'imag'): settings and the
// sequence calls that compress the '2vuy' pictures of a pixel map.
#include "platform/qtml/samples/description_atoms.h"
#include "platform/qtml/repair/importer/movie_importer.h"
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/compression/standard_compression_codecs.h"
#include "platform/qtml/compression/standard_compression_session.h"

#include <algorithm>
#include <cstring>

// Holds one compression component's settings, its open session and the two handles it lends out,
// and serves the calls that work on them. A caller opens an instance, reads or replaces its
// settings as whole structures, begins a sequence, compresses pictures one at a time and ends it.
// Beginning picks the compressor by codec type, checks the picture size, opens the session and
// builds the image description. The settings are read at that point, so later changes wait for the
// next beginning. The frame handle goes when the sequence ends, while the description stays until
// a later sequence replaces it or the component closes.
struct StandardCompression : ComponentInstanceRecord {
    ~StandardCompression() override {
        if (description) DisposeHandle(reinterpret_cast<Handle>(description));
        if (frameData) DisposeHandle(frameData);
    }

    SCSpatialSettings spatial{};
    SCTemporalSettings temporal{};
    std::unique_ptr<qtml::CompressionSession> session;
    Rect sequenceBounds{};
    ImageDescriptionHandle description = nullptr;  // the component's, until closed
    Handle frameData = nullptr;                     // the latest frame
};

namespace {

// The instance behind a handle when it is the Standard Compression
// component's, else null.
StandardCompression *AsStandardCompression(ComponentInstance instance) {
    // A null instance also casts to null, so callers need one test for both no component and a
    // component of another kind.
    return dynamic_cast<StandardCompression *>(instance);
}

constexpr int16_t kColourDepth = 24;
// Fixed holds 16 fraction bits, so 72.0 is stored as 72 x 65536 = 4718592.
constexpr Fixed kScreenResolution = 72 << 16;

bool PictureOf(PixMapHandle pixMap, Rect &bounds) {
    // A handle is a pointer to a pointer: both levels are tested before the pixel format is read
    // through them.
    if (!pixMap || !*pixMap || (*pixMap)->pixelFormat != k2vuyPixelFormat) return false;
    bounds = (*pixMap)->bounds;
    // Empty and inverted rectangles are refused, so a width or height taken from accepted bounds
    // is at least 1.
    return bounds.right > bounds.left && bounds.bottom > bounds.top;
}

bool SameRect(const Rect &a, const Rect &b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Only the whole picture is compressed.
bool WholePicture(const Rect *srcRect, const Rect &bounds) {
    // A null rectangle stands for the whole picture; any other must equal the bounds in their own
    // coordinates, including an origin that is not 0, 0.
    return !srcRect || SameRect(*srcRect, bounds);
}

// Needs an open session, whose global header it reads. The new description is completed before the
// old one is disposed of, so a failure leaves ci->description as it was.
OSErr FillDescription(StandardCompression *ci, const qtml::Compressor &compressor, int width,
                      int height) {
    // The name is a Pascal string of a length byte and at most 31 characters: "Photo - JPEG" is
    // stored as 12 and then its 12 characters.
    const size_t nameLength = std::min<size_t>(std::strlen(compressor.name), 31);
    Handle desc = NewHandleClear(Size(sizeof(ImageDescription)));
    if (!desc) return MemError() ? MemError() : OSErr(memFullErr);
    // This reference points into the handle's block, which may move when the handle grows, so the
    // fields are all set before an atom is appended.
    ImageDescription &d = *reinterpret_cast<ImageDescriptionPtr>(*desc);
    d.idSize = int32_t(sizeof(ImageDescription));
    d.cType = compressor.type;
    d.version = 1;
    d.revisionLevel = 1;
    // Only recorded in the description: SCCompressSequenceBegin does not pass the temporal quality
    // on to the session.
    d.temporalQuality = ci->temporal.temporalQuality;
    d.spatialQuality = ci->spatial.spatialQuality;
    d.width = int16_t(width);
    d.height = int16_t(height);
    d.hRes = d.vRes = kScreenResolution;
    d.frameCount = 1;
    d.name[0] = uint8_t(nameLength);
    std::memcpy(d.name + 1, compressor.name, nameLength);
    d.depth = kColourDepth;
    d.clutID = -1;
    const std::vector<uint8_t> &global = ci->session->GlobalHeader();
    if (!global.empty()) {
        if (OSErr err = qtml::AppendDescriptionAtom(desc, sizeof(ImageDescription),
                                                    compressor.configurationAtom, global.data(),
                                                    global.size())) {
            DisposeHandle(desc);
            return err;
        }
    }
    if (ci->description) DisposeHandle(reinterpret_cast<Handle>(ci->description));
    ci->description = reinterpret_cast<ImageDescriptionHandle>(desc);
    return noErr;
}

}  // namespace

extern "C" {

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
    if (!qtml::Started()) return nullptr;
    if (componentType == MovieImportType) return qtml::repair::OpenMovieImporter(componentSubType);
    if (componentType != StandardCompressionType ||
        componentSubType != StandardCompressionSubType)
        return nullptr;
    // The temporal settings start zeroed, and JPEG at normal quality lets a caller begin a
    // sequence without setting anything.
    auto *ci = new StandardCompression();
    ci->spatial.codecType = kJPEGCodecType;
    ci->spatial.depth = kColourDepth;
    ci->spatial.spatialQuality = codecNormalQuality;
    return ci;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
    if (!aComponentInstance) return paramErr;
    if (!aComponentInstance->OwnedByCaller()) return paramErr;  // a media's handler is the media's
    // The destructor is virtual, so this also releases the session and handles of a
    // StandardCompression.
    delete aComponentInstance;
    return noErr;
}

ComponentResult SCDefaultPixMapSettings(ComponentInstance instance, PixMapHandle src,
                                        int16_t motion) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    Rect bounds;
    if (!PictureOf(src, bounds)) return paramErr;
    // The picture is only checked, not analysed, and the codec type chosen earlier is kept.
    ci->spatial.codec = nullptr;
    ci->spatial.depth = kColourDepth;
    ci->spatial.spatialQuality = codecNormalQuality;
    // A key-frame rate of 0 leaves the interval to the compressor (one key
    // frame a second); the frame rate stays as the caller sets it.
    ci->temporal.temporalQuality = motion ? codecNormalQuality : 0;
    ci->temporal.keyFrameRate = 0;
    return noErr;
}

ComponentResult SCGetInfo(ComponentInstance instance, OSType infoType, void *info) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    if (!info) return paramErr;
    switch (infoType) {
    // The type selects which structure is copied out, so `info` must point to storage for that
    // one.
    case scTemporalSettingsType:
        *static_cast<SCTemporalSettings *>(info) = ci->temporal;
        return noErr;
    case scSpatialSettingsType:
        *static_cast<SCSpatialSettings *>(info) = ci->spatial;
        return noErr;
    default:
        return badComponentSelector;
    }
}

ComponentResult SCSetInfo(ComponentInstance instance, OSType infoType, void *info) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    if (!info) return paramErr;
    switch (infoType) {
    case scTemporalSettingsType:
        // Stored unchecked; an unknown codec type, for instance, is reported only by
        // SCCompressSequenceBegin, as noCodecErr.
        ci->temporal = *static_cast<const SCTemporalSettings *>(info);
        return noErr;
    case scSpatialSettingsType:
        ci->spatial = *static_cast<const SCSpatialSettings *>(info);
        return noErr;
    default:
        return badComponentSelector;
    }
}

ComponentResult SCCompressSequenceBegin(ComponentInstance instance, PixMapHandle src,
                                        const Rect *srcRect, ImageDescriptionHandle *desc) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    if (!qtml::Started()) return movieToolboxUninitialized;
    Rect bounds;
    if (!PictureOf(src, bounds) || !WholePicture(srcRect, bounds)) return paramErr;
    const qtml::Compressor *compressor = qtml::FindCompressor(ci->spatial.codecType);
    if (!compressor) return noCodecErr;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    // For example, Cinepak takes only multiples of 4, so 320 x 242 stops here with codecSizeErr.
    if (compressor->sizeAllowed && !compressor->sizeAllowed(width, height)) return codecSizeErr;

    // The refusals above leave a running sequence usable; from here on the old session is gone,
    // and a failure leaves none open.
    ci->session.reset();
    qtml::SequenceSettings settings;
    settings.width = width;
    settings.height = height;
    settings.spatialQuality = ci->spatial.spatialQuality;
    settings.frameRate = ci->temporal.frameRate;
    settings.keyFrameRate = ci->temporal.keyFrameRate;
    std::unique_ptr<qtml::CompressionSession> session;
    if (OSErr err = qtml::CompressionSession::Open(*compressor, settings, session)) return err;
    ci->session = std::move(session);
    if (OSErr err = FillDescription(ci, *compressor, width, height)) {
        ci->session.reset();
        return err;
    }
    ci->sequenceBounds = bounds;
    // The caller borrows this handle and must not dispose of it; the next successful beginning
    // does, and so does closing the component.
    if (desc) *desc = ci->description;
    return noErr;
}

ComponentResult SCCompressSequenceFrame(ComponentInstance instance, PixMapHandle src,
                                        const Rect *srcRect, Handle *data, int32_t *dataSize,
                                        int16_t *notSyncFlag) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    if (!data || !dataSize) return paramErr;
    if (!ci->session) return codecErr;
    Rect bounds;
    // The bounds must match those of the beginning, not just their size: the same picture shifted
    // 10 pixels is refused. Row bytes may differ, as they are passed with each frame.
    if (!PictureOf(src, bounds) || !SameRect(bounds, ci->sequenceBounds) ||
        !WholePicture(srcRect, bounds))
        return paramErr;
    const uint8_t *frame = nullptr;
    int size = 0;
    bool sync = false;
    const uint8_t *pixels = reinterpret_cast<const uint8_t *>(GetPixBaseAddr(src));
    if (OSErr err = ci->session->Compress(pixels, GetPixRowBytes(src), frame, size, sync))
        return err;
    // One handle, made at the first frame, serves the whole sequence.
    if (!ci->frameData) {
        ci->frameData = NewHandle(0);
        if (!ci->frameData) return memFullErr;
    }
    // Resizes the handle to this frame and overwrites the previous one, so a caller must use or
    // copy each frame before asking for the next.
    if (OSErr err = PtrToXHand(frame, ci->frameData, size)) return err;
    *data = ci->frameData;
    *dataSize = size;
    if (notSyncFlag) *notSyncFlag = sync ? 0 : int16_t(mediaSampleNotSync);
    return noErr;
}

ComponentResult SCCompressSequenceEnd(ComponentInstance instance) {
    StandardCompression *ci = AsStandardCompression(instance);
    if (!ci) return badComponentInstance;
    if (!ci->session) return paramErr;
    ci->session.reset();
    // The handle returned for the last frame ends here. Clearing the field keeps the destructor
    // from disposing of it again and makes the next sequence allocate its own.
    if (ci->frameData) DisposeHandle(ci->frameData);
    ci->frameData = nullptr;
    return noErr;
}

}  // extern "C"
