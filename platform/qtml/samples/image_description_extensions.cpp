// Extensions of image descriptions (such as 'pasp', the pixel aspect ratio),
// kept as atoms after the description record.
#include "platform/qtml/samples/description_atoms.h"

#include <cstring>

extern "C" {

// Hands the caller a new handle with a copy of the payload, without the atom's header. The result
// is cleared before the checks, so a failed call leaves null there. A missing extension and an
// inconsistent description both give badFormat.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle *extension,
                                   int32_t idType, int32_t index) {
    if (extension) *extension = nullptr;
    if (!desc || !*desc || !extension) return paramErr;
    std::vector<uint8_t> payload;
    if (!qtml::FindDescriptionAtom(reinterpret_cast<Handle>(desc), sizeof(ImageDescription),
                                   OSType(idType), index, payload))
        return badFormat;
    Handle h = NewHandle(Size(payload.size()));
    if (!h) return MemError() ? MemError() : OSErr(memFullErr);
    // An empty payload may have a null data(), which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(*h, payload.data(), payload.size());
    *extension = h;
    return noErr;
}

// The handle holds the payload alone, and its whole size is taken; AppendDescriptionAtom copies it
// in behind a header, and the caller keeps the handle.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension,
                                   int32_t idType) {
    if (!desc || !*desc || !extension || !*extension) return paramErr;
    return qtml::AppendDescriptionAtom(reinterpret_cast<Handle>(desc), sizeof(ImageDescription),
                                       OSType(idType), *extension,
                                       size_t(GetHandleSize(extension)));
}

}  // extern "C"
