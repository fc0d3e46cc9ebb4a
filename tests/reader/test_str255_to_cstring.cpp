// Counted (Pascal) strings the services give, as C strings.
#include "reader/QTReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(Str255ToCString, CopiesTheCountedBytes) {
    const unsigned char pascal[] = {5, 'h', 'e', 'l', 'l', 'o', 'X'};
    char *text = Str255ToCString(pascal);
    EXPECT_STREQ(text, "hello");
    free(text);
    const unsigned char empty[] = {0, 'X'};
    text = Str255ToCString(empty);
    EXPECT_STREQ(text, "");
    free(text);
}

}  // namespace
