#include "reader/pixel_aspect.h"

#include <cstring>

void ReadPixelAspect(Media media, uint32_t *hSpacing, uint32_t *vSpacing) {
    *hSpacing = *vSpacing = 0;
    Handle description = NewHandle(0);
    if (!description) return;
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    Handle extension = nullptr;
    if (GetMoviesError() == noErr && GetHandleSize(description) >= Size(sizeof(ImageDescription)) &&
        GetImageDescriptionExtension(reinterpret_cast<ImageDescriptionHandle>(description),
                                     &extension, kPixelAspectRatioImageDescriptionExtension,
                                     1) == noErr &&
        GetHandleSize(extension) == Size(sizeof(PixelAspectRatioImageDescriptionExtension))) {
        // The extension's data is the atom's, big-endian as in the file.
        PixelAspectRatioImageDescriptionExtension pasp;
        memcpy(&pasp, *extension, sizeof pasp);
        const uint32_t h = EndianU32_BtoN(pasp.hSpacing), v = EndianU32_BtoN(pasp.vSpacing);
        // A spacing of 0 on either side says nothing about the shape.
        if (h > 0 && v > 0) {
            *hSpacing = h;
            *vSpacing = v;
        }
    }
    if (extension) DisposeHandle(extension);
    DisposeHandle(description);
}
