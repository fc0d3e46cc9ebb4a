// User data of movies: the items each movie keeps, by type and number.
// Movies being written store their text items as the file's tags when the
// movie resource is added (see movie_writer.cpp).
#include "platform/qtml/qtml_internal.h"

#include <cstring>

namespace {

// Item `index` (from 1) of the type, or null.
UserDataRecord::Item *FindItem(UserData userData, OSType type, int32_t index) {
    // Items of all types share one list, so the number counts only those of this type: in a list
    // of types A, B, A, index 2 of A is the third entry. An index below 1 matches nothing, as the
    // count is already 1 at the first comparison.
    int32_t seen = 0;
    for (UserDataRecord::Item &item : userData->items)
        if (item.type == type && ++seen == index) return &item;
    return nullptr;
}

}  // namespace

extern "C" {

UserData GetMovieUserData(Movie theMovie) {
    if (!theMovie) {
        qtml::SetMoviesError(invalidMovie);
        return nullptr;
    }
    qtml::SetMoviesError(noErr);
    // The address of the movie's own list, not a copy: changes made through it change the movie.
    return &theMovie->userData;
}

int16_t CountUserDataType(UserData theUserData, OSType udType) {
    if (!theUserData) return 0;
    int16_t count = 0;
    // Stops at INT16_MAX, so that a longer list cannot wrap the count to a negative number.
    for (const UserDataRecord::Item &item : theUserData->items)
        if (item.type == udType && count < INT16_MAX) ++count;
    return count;
}

OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, int32_t index,
                      int16_t) {
    if (!theUserData || !data || index < 1) return paramErr;
    const Size size = GetHandleSize(data);
    // The size is clamped before the cast, since a negative one would become a huge length.
    std::string text(*data ? *data : "", size_t(size > 0 ? size : 0));
    if (UserDataRecord::Item *item = FindItem(theUserData, udType, index)) {
        item->text = std::move(text);
        return noErr;
    }
    // Numbers stay without gaps: with two items of the type, 1 and 2 replace, 3 appends and 4 is
    // refused.
    if (index != CountUserDataType(theUserData, udType) + 1) return userDataItemNotFound;
    theUserData->items.push_back(UserDataRecord::Item{udType, std::move(text)});
    return noErr;
}

OSErr GetUserDataText(UserData theUserData, Handle data, OSType udType, int32_t index,
                      int16_t) {
    if (!theUserData || !data) return paramErr;
    const UserDataRecord::Item *item = FindItem(theUserData, udType, index);
    if (!item) return userDataItemNotFound;
    // Resizing may move the block, so the handle is dereferenced only afterwards, once MemError
    // has shown that the text fits.
    SetHandleSize(data, Size(item->text.size()));
    if (OSErr err = MemError()) return err;
    if (!item->text.empty()) std::memcpy(*data, item->text.data(), item->text.size());
    return noErr;
}

OSErr RemoveUserData(UserData theUserData, OSType udType, int32_t index) {
    if (!theUserData) return paramErr;
    int32_t seen = 0;
    for (auto it = theUserData->items.begin(); it != theUserData->items.end(); ++it) {
        if (it->type == udType && ++seen == index) {
            // Later items of the type move down by one, so removing them all means removing index
            // 1 until it is not found.
            theUserData->items.erase(it);
            return noErr;
        }
    }
    return userDataItemNotFound;
}

}  // extern "C"
