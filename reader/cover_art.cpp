// Cover art: pictures a movie keeps among its tags (iTunes 'covr' items),
// found through QuickTime 7's metadata calls. They are described, so that
// the host lists them as ffprobe does, and never read as the movie's
// pictures.
#include "reader/QTReader.h"

#include <cstring>

namespace {

const UInt8 kCoverKey[4] = {'c', 'o', 'v', 'r'};

// The `index`th (1-based) cover item of the metadata; 0 for none.
QTMetaDataItem CoverItem(QTMetaDataRef metadata, int32_t index) {
    QTMetaDataItem item = kQTMetaDataItemUninitialized;
    for (int32_t n = 0; n < index; ++n) {
        QTMetaDataItem next = kQTMetaDataItemUninitialized;
        if (QTMetaDataGetNextItem(metadata, kQTMetaDataStorageFormatiTunes, item,
                                  kQTMetaDataKeyFormatiTunesShortForm, kCoverKey, sizeof kCoverKey,
                                  &next) != noErr ||
            next == kQTMetaDataItemUninitialized)
            return kQTMetaDataItemUninitialized;
        item = next;
    }
    return item;
}

// The codec name the host gives pictures of a data type.
const char *ImageCodecName(UInt32 dataType) {
    switch (dataType) {
    case kQTMetaDataTypeJPEGImage: return "mjpeg";
    case kQTMetaDataTypePNGImage: return "png";
    case kQTMetaDataTypeBMPImage: return "bmp";
    default: return "";
    }
}

}  // namespace

int32_t CQTReader::CountCoverArt() {
    QTMetaDataRef metadata = nullptr;
    if (!movie || QTCopyMovieMetaData(movie, &metadata) != noErr || !metadata) return 0;
    int32_t count = 0;
    // A movie holds a handful at most; the bound only stops a runaway count.
    while (count < 64 && CoverItem(metadata, count + 1) != kQTMetaDataItemUninitialized) ++count;
    QTMetaDataRelease(metadata);
    return count;
}

int CQTReader::GetCoverArtInfo(QTTrackInfo *out, int32_t index) {
    if (!out || !movie || index < 1) return -1;
    QTMetaDataRef metadata = nullptr;
    if (QTCopyMovieMetaData(movie, &metadata) != noErr || !metadata) return -1;
    const QTMetaDataItem item = CoverItem(metadata, index);
    UInt32 dataType = 0;
    ByteCount used = 0;
    const bool found =
        item != kQTMetaDataItemUninitialized &&
        QTMetaDataGetItemProperty(metadata, item, kPropertyClass_MetaDataItem,
                                  kQTMetaDataItemPropertyID_DataType, sizeof dataType, &dataType,
                                  &used) == noErr;
    QTMetaDataRelease(metadata);
    if (!found) return -1;
    memset(out, 0, sizeof *out);
    out->kind = QT_KIND_VIDEO;
    out->coverArt = 1;
    strncpy(out->codecName, ImageCodecName(dataType), sizeof out->codecName - 1);
    strncpy(out->notRead, "a picture kept as a tag", sizeof out->notRead - 1);
    return 0;
}
