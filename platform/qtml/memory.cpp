// Memory Manager: pointer blocks with their size kept in front of the data,
// and relocatable handles (a Handle points to its master pointer, which
// points to the data). Every call sets MemError. These calls work whether or
// not QuickTime is started: memory obtained while it ran must stay releasable.
#include "platform/qtml/qtml_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kPtrMagic = 0x51505452;     // tags live pointer blocks
constexpr uint32_t kHandleMagic = 0x5148444C;  // tags live handles

// Sits in front of a pointer block's data; 16 bytes keep the data aligned.
struct alignas(16) PtrHeader {
    Size size;
    uint32_t magic;
};

// A handle's record; `master` comes first, so a Handle is its address.
struct HandleRecord {
    Ptr master;
    Size size;
    Size capacity;
    bool locked;
    uint32_t magic;
};

OSErr Result(OSErr err) {
    qtml::SetMemError(err);
    return err;
}

PtrHeader *HeaderOf(Ptr p) {
    auto *header = reinterpret_cast<PtrHeader *>(p) - 1;
    return header->magic == kPtrMagic ? header : nullptr;
}

HandleRecord *RecordOf(Handle h) {
    if (!h) return nullptr;
    auto *record = reinterpret_cast<HandleRecord *>(h);
    return record->magic == kHandleMagic ? record : nullptr;
}

Ptr AllocatePtr(Size byteCount, bool clear) {
    if (byteCount < 0) {
        Result(paramErr);
        return nullptr;
    }
    const size_t total = sizeof(PtrHeader) + size_t(byteCount);
    void *block = clear ? std::calloc(1, total) : std::malloc(total);
    if (!block) {
        Result(memFullErr);
        return nullptr;
    }
    auto *header = static_cast<PtrHeader *>(block);
    header->size = byteCount;
    header->magic = kPtrMagic;
    Result(noErr);
    return reinterpret_cast<Ptr>(header + 1);
}

Handle AllocateHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        Result(paramErr);
        return nullptr;
    }
    auto *record = static_cast<HandleRecord *>(std::calloc(1, sizeof(HandleRecord)));
    // At least one byte, so that an empty handle still has a master pointer.
    const size_t capacity = byteCount > 0 ? size_t(byteCount) : 1;
    void *data = clear ? std::calloc(1, capacity) : std::malloc(capacity);
    if (!record || !data) {
        std::free(record);
        std::free(data);
        Result(memFullErr);
        return nullptr;
    }
    record->master = static_cast<Ptr>(data);
    record->size = byteCount;
    record->capacity = Size(capacity);
    record->magic = kHandleMagic;
    Result(noErr);
    return &record->master;
}

// Resizes a handle's data. A locked handle keeps its address, so it can only
// grow within what it already holds; otherwise the data may move.
OSErr Resize(HandleRecord *record, Size newSize) {
    if (newSize < 0) return paramErr;
    if (newSize <= record->capacity) {
        record->size = newSize;
        return noErr;
    }
    if (record->locked) return memFullErr;
    void *data = std::realloc(record->master, size_t(newSize));
    if (!data) return memFullErr;
    record->master = static_cast<Ptr>(data);
    record->size = newSize;
    record->capacity = newSize;
    return noErr;
}

}  // namespace

extern "C" {

Ptr NewPtr(Size byteCount) { return AllocatePtr(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return AllocatePtr(byteCount, true); }

void DisposePtr(Ptr p) {
    if (!p) {
        Result(noErr);
        return;
    }
    PtrHeader *header = HeaderOf(p);
    if (!header) {
        Result(paramErr);
        return;
    }
    header->magic = 0;
    std::free(header);
    Result(noErr);
}

Size GetPtrSize(Ptr p) {
    PtrHeader *header = p ? HeaderOf(p) : nullptr;
    if (!header) {
        Result(p ? paramErr : nilHandleErr);
        return 0;
    }
    Result(noErr);
    return header->size;
}

Handle NewHandle(Size byteCount) { return AllocateHandle(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return AllocateHandle(byteCount, true); }

void DisposeHandle(Handle h) {
    if (!h) {
        Result(noErr);
        return;
    }
    HandleRecord *record = RecordOf(h);
    if (!record) {
        Result(paramErr);
        return;
    }
    record->magic = 0;
    std::free(record->master);
    std::free(record);
    Result(noErr);
}

Size GetHandleSize(Handle h) {
    HandleRecord *record = RecordOf(h);
    if (!record) {
        Result(nilHandleErr);
        return 0;
    }
    Result(noErr);
    return record->size;
}

void SetHandleSize(Handle h, Size newSize) {
    HandleRecord *record = RecordOf(h);
    Result(record ? Resize(record, newSize) : OSErr(nilHandleErr));
}

void HLock(Handle h) {
    HandleRecord *record = RecordOf(h);
    if (record) record->locked = true;
    Result(record ? noErr : nilHandleErr);
}

void HUnlock(Handle h) {
    HandleRecord *record = RecordOf(h);
    if (record) record->locked = false;
    Result(record ? noErr : nilHandleErr);
}

void MoveHHi(Handle h) { Result(RecordOf(h) ? noErr : nilHandleErr); }

OSErr PtrToXHand(const void *srcPtr, Handle dstHndl, Size size) {
    HandleRecord *record = RecordOf(dstHndl);
    if (!record) return Result(nilHandleErr);
    if (size > 0 && !srcPtr) return Result(paramErr);
    OSErr err = Resize(record, size);
    if (err == noErr && size > 0) std::memmove(record->master, srcPtr, size_t(size));
    return Result(err);
}

void BlockMoveData(const void *srcPtr, void *destPtr, Size byteCount) {
    if (byteCount > 0 && srcPtr && destPtr) std::memmove(destPtr, srcPtr, size_t(byteCount));
    Result(noErr);
}

}  // extern "C"
