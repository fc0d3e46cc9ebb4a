#include "reader/color_info.h"

#include <cstring>

void ReadColorInfo(Media media, uint16_t *primaries, uint16_t *transfer, uint16_t *matrix) {
    *primaries = *transfer = *matrix = kColorNotKnown;
    Handle description = NewHandle(0);
    if (!description) return;
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    Handle extension = nullptr;
    // Other parameter types ('prof', an ICC profile) say nothing this reader uses.
    if (GetMoviesError() == noErr && GetHandleSize(description) >= Size(sizeof(ImageDescription)) &&
        GetImageDescriptionExtension(reinterpret_cast<ImageDescriptionHandle>(description),
                                     &extension, kColorInfoImageDescriptionExtension,
                                     1) == noErr &&
        GetHandleSize(extension) >= Size(sizeof(NCLCColorInfoImageDescriptionExtension))) {
        // The extension's data is the atom's, big-endian as in the file.
        NCLCColorInfoImageDescriptionExtension colr;
        memcpy(&colr, *extension, sizeof colr);
        if (EndianU32_BtoN(colr.colorParamType) == kVideoColorInfoImageDescriptionExtensionType) {
            *primaries = EndianU16_BtoN(colr.primaries);
            *transfer = EndianU16_BtoN(colr.transferFunction);
            *matrix = EndianU16_BtoN(colr.matrix);
        }
    }
    if (extension) DisposeHandle(extension);
    DisposeHandle(description);
}
