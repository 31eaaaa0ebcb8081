// Messages printed through DOS as UTF-8 lines of Linux text.
#include "host/console.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, CodePage866BecomesUtf8) {
    host::ConsoleText console;
    // "Наберите" in code page 866, then CR LF.
    EXPECT_EQ(console.Feed("\x8d\xa0\xa1\xa5\xe0\xa8\xe2\xa5\r\n"), "\xd0\x9d\xd0\xb0\xd0\xb1\xd0\xb5\xd1\x80\xd0\xb8\xd1\x82\xd0\xb5\n");
    EXPECT_EQ(console.Feed("\xba\x01"), "\xe2\x95\x91\xe2\x98\xba");  // ║ and the smiling face
}

TEST(ConsoleText, LineEndSplitAcrossPieces) {
    host::ConsoleText console;
    EXPECT_EQ(console.Feed("one\r"), "one");
    EXPECT_EQ(console.Feed("\ntwo\r"), "\ntwo");
    EXPECT_EQ(console.Feed("x"), "\rx");  // a CR alone stays
    EXPECT_EQ(console.Feed("\r"), "");
    EXPECT_EQ(console.Finish(), "\r");
    EXPECT_EQ(console.Finish(), "");
}

}  // namespace
