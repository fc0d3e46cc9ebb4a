// GetMediaHandler and QTGetComponentProperty: a media made from a file has a
// handler that answers for its protection. Encrypted media are protected,
// and never authorised here, since no key is ever at hand.
#include "platform/qtml/movies/file_movie.h"

#include <cstring>

namespace {

struct FileMediaHandler : ComponentInstanceRecord {
    explicit FileMediaHandler(const qtml::FileMedia &m) : media(m) {}

    ComponentResult GetProperty(ComponentPropertyClass propertyClass, ComponentPropertyID id,
                                ByteCount size, ComponentValuePtr value,
                                ByteCount *used) const override {
        if (propertyClass != kQTPropertyClass_DRM ||
            (id != kQTDRMPropertyID_IsProtected && id != kQTDRMPropertyID_IsAuthorized))
            return kQTPropertyNotSupportedErr;
        if (!value || size < sizeof(Boolean)) return paramErr;
        const Boolean answer = id == kQTDRMPropertyID_IsProtected ? media.encrypted : !media.encrypted;
        std::memcpy(value, &answer, sizeof answer);
        if (used) *used = sizeof answer;
        return noErr;
    }
    bool OwnedByCaller() const override { return false; }

    const qtml::FileMedia &media;
};

}  // namespace

extern "C" {

MediaHandler GetMediaHandler(Media theMedia) {
    qtml::FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) {
        qtml::SetMoviesError(invalidMedia);
        return nullptr;
    }
    if (!media->handler) media->handler = std::make_unique<FileMediaHandler>(*media);
    qtml::SetMoviesError(noErr);
    return media->handler.get();
}

ComponentResult QTGetComponentProperty(ComponentInstance inComponent, ComponentPropertyClass inPropClass,
                                       ComponentPropertyID inPropID, ByteCount inPropValueSize,
                                       ComponentValuePtr outPropValueAddress,
                                       ByteCount *outPropValueSizeUsed) {
    if (!inComponent) return badComponentInstance;
    return inComponent->GetProperty(inPropClass, inPropID, inPropValueSize, outPropValueAddress,
                                    outPropValueSizeUsed);
}

}  // extern "C"
