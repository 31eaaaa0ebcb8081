// Messages printed through DOS as lines of Linux text in the locale's set.
#include "host/console.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, CodePage866BecomesUtf8) {
    const host::Charset utf8;
    host::ConsoleText console(utf8);
    // "Наберите" in code page 866, then CR LF.
    EXPECT_EQ(console.Feed("\x8d\xa0\xa1\xa5\xe0\xa8\xe2\xa5\r\n"), "\xd0\x9d\xd0\xb0\xd0\xb1\xd0\xb5\xd1\x80\xd0\xb8\xd1\x82\xd0\xb5\n");
    EXPECT_EQ(console.Feed("\xba\x01"), "\xe2\x95\x91\xe2\x98\xba");  // ║ and the smiling face
}

TEST(ConsoleText, FollowsTheLocalesSet) {
    // "Наберите" and a double vertical line in code page 866.
    const std::string message = "\x8d\xa0\xa1\xa5\xe0\xa8\xe2\xa5 \xba\r\n";
    struct Case {
        const char* set;
        std::string text;
    };
    const Case cases[] = {
        {"KOI8-R", "\xee\xc1\xc2\xc5\xd2\xc9\xd4\xc5 \xa1\n"},
        {"CP1251", "\xcd\xe0\xe1\xe5\xf0\xe8\xf2\xe5 |\n"},
        {"ANSI_X3.4-1968", "Naberite |\n"},
    };
    for (const auto& c : cases) {
        const host::Charset set(c.set);
        host::ConsoleText console(set);
        EXPECT_EQ(console.Feed(message), c.text) << c.set;
    }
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
