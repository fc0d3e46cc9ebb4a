// QuickTime 7's metadata calls, for the kinds of item movies here keep:
// user data text, added to a movie being written (an item's key is its type
// as the file spells it, its value UTF-8 text; it joins the movie's user
// data, whose text items become the file's tags when the movie is
// completed), and the cover art of a movie made from a file, read as its
// iTunes 'covr' items.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/qtml_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

struct OpaqueQTMetaDataRef {
    Movie movie;
};

extern "C" {

OSStatus QTCopyMovieMetaData(Movie inMovie, QTMetaDataRef *outMetaData) {
    if (outMetaData) *outMetaData = nullptr;
    if (!inMovie || !outMetaData) return paramErr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    *outMetaData = new (std::nothrow) OpaqueQTMetaDataRef{inMovie};
    return *outMetaData ? OSStatus(noErr) : OSStatus(memFullErr);
}

OSStatus QTMetaDataAddItem(QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat,
                           QTMetaDataKeyFormat inKeyFormat, const UInt8 *inKeyPtr,
                           ByteCount inKeySize, const UInt8 *inValuePtr, ByteCount inValueSize,
                           UInt32 inDataType, QTMetaDataItem *outItem) {
    if (outItem) *outItem = 0;
    if (!inMetaData || !inMetaData->movie || !inKeyPtr || (inValueSize && !inValuePtr))
        return paramErr;
    if (inMetaDataFormat != kQTMetaDataStorageFormatUserData ||
        inKeyFormat != kQTMetaDataKeyFormatUserData || inKeySize != 4 ||
        inDataType != kQTMetaDataTypeUTF8)
        return paramErr;
    // The key's bytes as the file has them: the type's first character first.
    const OSType type = QT_FOURCC(inKeyPtr[0], inKeyPtr[1], inKeyPtr[2], inKeyPtr[3]);
    auto &items = inMetaData->movie->userData.items;
    items.push_back(UserDataRecord::Item{
        type, std::string(reinterpret_cast<const char *>(inValuePtr), inValueSize)});
    if (outItem) *outItem = QTMetaDataItem(items.size());
    return noErr;
}

void QTMetaDataRelease(QTMetaDataRef inMetaData) { delete inMetaData; }

}  // extern "C"

namespace {

const UInt8 kCoverKey[4] = {'c', 'o', 'v', 'r'};

// The cover art behind an item (numbered from 1 in the movie's order), or
// null.
const qtml::FileMovie::Artwork *ArtworkOf(QTMetaDataRef ref, QTMetaDataItem item) {
    qtml::FileMovie *movie = ref ? qtml::AsFileMovie(ref->movie) : nullptr;
    if (!movie || item == kQTMetaDataItemUninitialized || item > movie->artwork.size()) return nullptr;
    return &movie->artwork[size_t(item - 1)];
}

}  // namespace

extern "C" {

OSStatus QTMetaDataGetNextItem(QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat,
                               QTMetaDataItem inCurrentItem, QTMetaDataKeyFormat inKeyFormat,
                               const UInt8 *inKeyPtr, ByteCount inKeySize,
                               QTMetaDataItem *outNextItem) {
    if (!inMetaData || !outNextItem) return paramErr;
    *outNextItem = kQTMetaDataItemUninitialized;
    qtml::FileMovie *movie = qtml::AsFileMovie(inMetaData->movie);
    const bool storage = inMetaDataFormat == kQTMetaDataStorageFormatWildcard ||
                         inMetaDataFormat == kQTMetaDataStorageFormatiTunes;
    const bool key = inKeyFormat == kQTMetaDataKeyFormatWildcard ||
                     (inKeyFormat == kQTMetaDataKeyFormatiTunesShortForm && inKeyPtr &&
                      inKeySize == sizeof kCoverKey && std::memcmp(inKeyPtr, kCoverKey, 4) == 0);
    if (!movie || !storage || !key || inCurrentItem >= movie->artwork.size())
        return kQTMetaDataNoMoreItemsErr;
    *outNextItem = inCurrentItem + 1;
    return noErr;
}

OSStatus QTMetaDataGetItemValue(QTMetaDataRef inMetaData, QTMetaDataItem inItem, UInt8 *outValuePtr,
                                ByteCount inValueSize, ByteCount *outActualSize) {
    const qtml::FileMovie::Artwork *art = ArtworkOf(inMetaData, inItem);
    if (!art) return paramErr;
    if (outActualSize) *outActualSize = art->bytes.size();
    if (!outValuePtr) return noErr;
    if (inValueSize < art->bytes.size()) return paramErr;
    std::memcpy(outValuePtr, art->bytes.data(), art->bytes.size());
    return noErr;
}

OSStatus QTMetaDataGetItemProperty(QTMetaDataRef inMetaData, QTMetaDataItem inItem,
                                   QTPropertyClass inPropClass, QTPropertyID inPropID,
                                   ByteCount inPropValueSize, QTPropertyValuePtr outPropValueAddress,
                                   ByteCount *outPropValueSizeUsed) {
    const qtml::FileMovie::Artwork *art = ArtworkOf(inMetaData, inItem);
    if (!art) return paramErr;
    if (inPropClass != kPropertyClass_MetaDataItem || inPropID != kQTMetaDataItemPropertyID_DataType)
        return paramErr;
    if (!outPropValueAddress || inPropValueSize < sizeof(UInt32)) return paramErr;
    std::memcpy(outPropValueAddress, &art->dataType, sizeof(UInt32));
    if (outPropValueSizeUsed) *outPropValueSizeUsed = sizeof(UInt32);
    return noErr;
}

}  // extern "C"
