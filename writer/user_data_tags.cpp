// The movie's tags, stored as text items of its user data.
#include "writer/QTWriter.h"

#include <cstdio>
#include <cstring>

int CQTWriter::AddTextTag(OSType type, const char *text) {
    if (!movie || !text) return -1;
    const size_t length = strlen(text);
    if (length == 0) return 0;  // an empty text is no tag
    // The tag's text is UTF-8: QuickTime 7 takes that through the movie's
    // metadata, a user data item whose key is the type as the file spells
    // it, first character first.
    QTMetaDataRef metaData = nullptr;
    OSStatus status = QTCopyMovieMetaData(movie, &metaData);
    if (status == noErr) {
        const OSType key = EndianU32_NtoB(type);
        QTMetaDataItem item = 0;
        status = QTMetaDataAddItem(metaData, kQTMetaDataStorageFormatUserData,
                                   kQTMetaDataKeyFormatUserData,
                                   reinterpret_cast<const UInt8 *>(&key), sizeof key,
                                   reinterpret_cast<const UInt8 *>(text), ByteCount(length),
                                   kQTMetaDataTypeUTF8, &item);
    }
    if (metaData) QTMetaDataRelease(metaData);
    if (status != noErr) {
        lastError = status >= INT16_MIN && status <= INT16_MAX ? OSErr(status) : OSErr(paramErr);
        printf("tag error\n");
        return -1;
    }
    return 0;
}
