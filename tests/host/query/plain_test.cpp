// PlainText: a loaded section's text as the lines the viewer shows, in a
// character set, with or without its links marked.
#include <gtest/gtest.h>

#include "host/query/plain.h"

namespace {

using host::query::PlainText;

std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(PlainText, RowsAsTheViewerLaysThemOut) {
    struct Case {
        const char* what;
        std::string text;  // code page 866, as loaded
        std::string lines;  // UTF-8
    };
    const std::string row77(77, 'a');
    const Case cases[] = {
        {"lines end at line ends, without their trailing blanks", "one  \rtwo\r\r", "one\ntwo\n\n"},
        {"a last line without its line end", "one\rtwo", "one\ntwo\n"},
        {"the empty text", "", ""},
        {"77 characters fill a row", row77 + "\r", row77 + "\n"},
        {"the 78th character of a row is lost", row77 + "X\r", row77 + "\n\n"},
        {"a long line runs on, losing each 78th", row77 + "X" + row77 + "Yend", row77 + "\n" + row77 + "\nend\n"},
        {"marks take no cell", "\x07" "Head\x04 \x05" "link\x04 \x06" "text\r", "Head link text\n"},
        {"hexadecimal escapes, in either case", "\x08" "41\x08" "0d\x08" "Ef\r", Utf8(u8"A♪я\n")},
        {"control codes as their glyphs", "\x01\x0A\x09\x1B\x7F\r", Utf8(u8"☺◙○←⌂\n")},
        {"Cyrillic and lines", "\x8F\xE0\xA8\xAC\xA5\xE0 \xC9\xCD\xBB\r", Utf8(u8"Пример ╔═╗\n")},
        {"an escape cut off by the end reads blanks, as on screen", "ab\x08", Utf8(u8"abЁ\n")},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainText(c.text, host::Charset(), false), c.lines) << c.what;
}

// STX before and ETX after each run of link cells on a row, as the viewer
// finds links: two links with nothing between them are one.
TEST(PlainText, LinksMarked) {
    struct Case {
        const char* what;
        std::string text;
        std::string lines;
    };
    const std::string row76(76, 'a');
    const Case cases[] = {
        {"a link in a line", "See \x05" "FCLOSE\x04, \x05" "FREAD\x04.\r", "See \x02" "FCLOSE\x03, \x02" "FREAD\x03.\n"},
        {"a link up to the line end", "See \x05" "FCLOSE\r", "See \x02" "FCLOSE\x03\n"},
        {"two links that touch are one", "\x05" "AB\x05" "CD\x04\r", "\x02" "ABCD\x03\n"},
        {"a link ends with its row, the rest of it text", row76 + "\x05" "LINKS\x04\r", row76 + "\x02L\x03\nNKS\n"},
        {"the accent the first link became is text", "\x07" "Head\x04\r", "Head\n"},
        {"blanks inside a link stay", "\x05" "A B  \x04 x\r", "\x02" "A B  \x03 x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainText(c.text, host::Charset(), true), c.lines) << c.what;
}

TEST(PlainText, InTheLocalesCharacterSet) {
    const std::string text = "\x8F\xE0\xA8\x05\xAC\xA5\xE0\x04 \xC4\x10\r";  // При[мер] ─►
    EXPECT_EQ(PlainText(text, host::Charset("KOI8-R"), true),
              "\xF0\xD2\xC9\x02\xCD\xC5\xD2\x03 \x80>\n");  // KOI8-R has the line, not the arrow
    EXPECT_EQ(PlainText(text, host::Charset("ANSI_X3.4-1968"), false), "Primer ->\n");
}

}  // namespace
