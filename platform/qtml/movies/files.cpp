// Pascal strings and FSSpec records. An FSSpec names its file
// either by its Pascal name (the whole path, up to 255 bytes) or, when made
// with NativePathNameToFSSpec, by the native path it carries.
#include "platform/qtml/qtml_internal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

namespace qtml {

std::string SpecPath(const FSSpec &fsSpec) {
    if (fsSpec.nativePath[0] != '\0')
        return std::string(fsSpec.nativePath, strnlen(fsSpec.nativePath, sizeof fsSpec.nativePath));
    return std::string(reinterpret_cast<const char *>(fsSpec.name) + 1, fsSpec.name[0]);
}

OSErr ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case ENAMETOOLONG: return bdNamErr;
    case EACCES:
    case EPERM:
    case EISDIR: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC: return dskFulErr;
    default: return ioErr;
    }
}

}  // namespace qtml

extern "C" {

StringPtr c2pstr(char *aStr) {
    if (!aStr) return nullptr;
    size_t length = strlen(aStr);
    if (length > 255) length = 255;
    std::memmove(aStr + 1, aStr, length);
    aStr[0] = char(length);
    return reinterpret_cast<StringPtr>(aStr);
}

char *p2cstr(StringPtr aStr) {
    if (!aStr) return nullptr;
    const size_t length = aStr[0];
    std::memmove(aStr, aStr + 1, length);
    aStr[length] = '\0';
    return reinterpret_cast<char *>(aStr);
}

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *fsSpec) {
    if (!fsSpec || !fileName) return paramErr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    // There are no volumes or directory ids here: the name is the whole path.
    if (vRefNum != 0 || dirID != 0) return paramErr;
    if (fileName[0] == 0) return bdNamErr;
    std::memset(fsSpec, 0, sizeof *fsSpec);
    std::memcpy(fsSpec->name, fileName, size_t(fileName[0]) + 1);
    return Exists(qtml::SpecPath(*fsSpec)) ? OSErr(noErr) : OSErr(fnfErr);
}

OSErr NativePathNameToFSSpec(const char *inName, FSSpec *outFile, int32_t) {
    if (!inName || !outFile) return paramErr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    const size_t length = strlen(inName);
    if (length == 0 || length >= QT_NATIVE_PATH_MAX) return bdNamErr;
    std::memset(outFile, 0, sizeof *outFile);
    std::memcpy(outFile->nativePath, inName, length + 1);
    // The Pascal name holds the file's own name, for those who show it.
    const char *slash = std::strrchr(inName, '/');
    const char *leaf = slash ? slash + 1 : inName;
    const size_t leafLength = std::min<size_t>(strlen(leaf), 255);
    outFile->name[0] = uint8_t(leafLength);
    std::memcpy(outFile->name + 1, leaf, leafLength);
    return Exists(inName) ? OSErr(noErr) : OSErr(fnfErr);
}

}  // extern "C"
