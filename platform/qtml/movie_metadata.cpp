// QuickTime 7's metadata calls, for the one kind of item movies here keep:
// user data text. An item's key is its type as the file spells it, its
// value UTF-8 text; it joins the movie's user data, whose text items become
// the file's tags when a movie being written is completed.
#include "platform/qtml/qtml_internal.h"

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
