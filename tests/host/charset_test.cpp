// The locale's character set: the PC's characters as the bytes of UTF-8, of
// the single-byte sets that hold Cyrillic and of ASCII, the terminal's bytes
// back, and what stands in for what a set lacks on the screen and in text.
#include "host/charset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "writer/cp866.h"

namespace {

using host::CellGlyph;
using host::Charset;

}  // namespace

namespace host {
void PrintTo(const CellGlyph& g, std::ostream* os) {
    *os << "U+" << std::hex << unsigned(g.character);
    if (g.lineDrawing) *os << " line " << g.lineDrawing;
}
}  // namespace host

namespace {

constexpr const char* Ascii = "ANSI_X3.4-1968";  // what glibc names the C locale's set
constexpr const char* CyrillicSets[] = {"KOI8-R", "KOI8-U", "CP1251", "IBM866", "ISO-8859-5"};

TEST(Charset, EncodesInTheNamedSet) {
    struct Case {
        const char* set;
        char32_t c;
        std::string bytes;  // empty: the set lacks it
    };
    const Case cases[] = {
        {"UTF-8", U'Я', "\xd0\xaf"},  {"utf8", U'╔', "\xe2\x95\x94"},
        {"KOI8-R", U'Я', "\xf1"},     {"KOI8-R", U'ё', "\xa3"},     {"KOI8-R", U'╔', "\xa5"},
        {"KOI8-R", U'│', "\x81"},     {"KOI8-R", U'№', ""},
        {"CP1251", U'Я', "\xdf"},     {"CP1251", U'№', "\xb9"},     {"CP1251", U'╔', ""},
        {"IBM866", U'Я', "\x9f"},     {"IBM866", U'╔', "\xc9"},
        {"ISO-8859-5", U'Я', "\xcf"}, {"ISO-8859-5", U'ё', "\xf1"}, {"ISO-8859-5", U'°', ""},
        {Ascii, U'A', "A"},           {Ascii, U'Я', ""},
        // Sets iconv does not know, and sets of several bytes, hold ASCII here.
        {"NO-SUCH-SET", U'z', "z"},   {"NO-SUCH-SET", U'Я', ""},    {"EUC-JP", U'Я', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(Charset(c.set).Encode(c.c), c.bytes);
    }
}

// What a Cyrillic key sends, and what the arguments hold, is the same code
// page 866 text in every set that has the letters.
TEST(Charset, CyrillicGoesThereAndBackInEverySetThatHasIt) {
    std::string letters;
    for (unsigned b = 0x80; b <= 0xAF; ++b) letters += static_cast<char>(b);
    for (unsigned b = 0xE0; b <= 0xF1; ++b) letters += static_cast<char>(b);
    for (const char* name : CyrillicSets) {
        SCOPED_TRACE(name);
        const Charset set(name);
        const std::string text = set.FromCp866Text(letters);
        EXPECT_EQ(text.size(), letters.size());  // one byte a letter
        EXPECT_EQ(set.ToCp866(text), letters);
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t at = i;
            const auto c = set.Decode(text, i);
            ASSERT_TRUE(c);
            EXPECT_EQ(cp866::FromUnicode(*c), static_cast<std::uint8_t>(letters[at]));
        }
    }
}

TEST(Charset, DecodesTheTerminalsBytes) {
    struct Case {
        const char* set;
        std::string bytes;
        std::optional<char32_t> c;
        std::size_t taken;
    };
    const Case cases[] = {
        {"UTF-8", "\xd0\xaf!", U'Я', 2},
        {"UTF-8", "\xd0", std::nullopt, 0},        // the rest may still come
        {"UTF-8", "\xd0x", U'\uFFFD', 1},          // it will not
        {"UTF-8", "\xff", U'\uFFFD', 1},
        {"KOI8-R", "\xf1\xd0", U'Я', 1},
        {"KOI8-R", "\x81", U'│', 1},
        // A byte the set does not define starts a UTF-8 character.
        {Ascii, "\xd0\xaf", U'Я', 2},
        {Ascii, "q", U'q', 1},
        {"CP1251", "\x98", U'\uFFFD', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << testing::PrintToString(c.bytes));
        std::size_t i = 0;
        EXPECT_EQ(Charset(c.set).Decode(c.bytes, i), c.c);
        EXPECT_EQ(i, c.taken);
    }
}

TEST(Charset, ToCodePage866SaysWhereItFails) {
    std::size_t bad = 99;
    EXPECT_EQ(Charset("KOI8-R").ToCp866("/S\xf0\xd2\xcf", &bad), "/S\x8f\xe0\xae");
    EXPECT_EQ(Charset("UTF-8").ToCp866("ok \xe2\x82\xac", &bad), std::nullopt);
    EXPECT_EQ(bad, 3u);
    EXPECT_EQ(Charset("CP1251").ToCp866("a\x88", &bad), std::nullopt);  // the euro sign
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(Charset("UTF-8").ToCp866("cut \xd0", &bad), std::nullopt);
    EXPECT_EQ(bad, 4u);
}

TEST(Charset, ScreenCellsShowWhatTheSetLacksInOneCell) {
    struct Case {
        const char* set;
        char32_t glyph;
        CellGlyph cell;
    };
    const Case cases[] = {
        {"UTF-8", U'╔', {U'╔'}},
        {"UTF-8", U'\u00A0', {U' '}},
        {"KOI8-R", U'╔', {U'╔'}},
        {"KOI8-R", U'Ж', {U'Ж'}},
        {"KOI8-R", U'№', {U'N'}},
        // Lines through the alternate set, double ones as single.
        {"CP1251", U'╔', {U'+', 'l'}},
        {"CP1251", U'═', {U'-', 'q'}},
        {"CP1251", U'│', {U'|', 'x'}},
        {"CP1251", U'№', {U'№'}},
        {"ISO-8859-5", U'▒', {U'#', 'a'}},
        {Ascii, U'Ж', {U'Z'}},
        {Ascii, U'ж', {U'z'}},
        {Ascii, U'Щ', {U'S'}},
        {Ascii, U'ь', {U'\''}},
        {Ascii, U'ё', {U'e'}},
        {Ascii, U'↑', {U'^', '-'}},
        {Ascii, U'°', {U'o', 'f'}},
        {Ascii, U'☺', {U'o'}},
        {Ascii, U'\u00A0', {U' '}},
        {Ascii, U'中', {U'?'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " U+" << std::hex << unsigned(c.glyph));
        EXPECT_EQ(Charset(c.set).ForCell(c.glyph), c.cell);
    }
}

TEST(Charset, TextTransliteratesAndDrawsLinesInAscii) {
    struct Case {
        const char* set;
        std::string cp866, text;
    };
    const Case cases[] = {
        {Ascii, cp866::FromUtf8("Щука ЖЁЛТАЯ, объём: 5\r\n").value(), "Shchuka ZhYoLTAYa, ob\"yom: 5\r\n"},
        {Ascii, cp866::FromUtf8("╔═╗║░").value(), "+-+|#"},
        {Ascii, "\x07\t\f\xff", "\x07\t\f "},
        {"KOI8-R", cp866::FromUtf8("Щука ╔═╗").value(), "\xfd\xd5\xcb\xc1 \xa5\xa0\xa8"},
        {"CP1251", cp866::FromUtf8("№ ╔").value(), "\xb9 +"},
        {"UTF-8", cp866::FromUtf8("Щ ╔ ☺").value(), "Щ ╔ ☺"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(Charset(c.set).FromCp866Text(c.cp866), c.text);
    }
}

// Every character of code page 866 has an ASCII form for the screen and for
// text, so that nothing shows as a question mark under the C locale.
TEST(Charset, EveryPcCharacterHasAnAsciiForm) {
    const Charset ascii(Ascii);
    for (unsigned b = 1; b < 256; ++b) {
        const char32_t glyph = cp866::Glyph(static_cast<std::uint8_t>(b));
        SCOPED_TRACE(testing::Message() << "byte " << std::hex << b);
        const CellGlyph cell = ascii.ForCell(glyph);
        EXPECT_TRUE(cell.character >= 0x20 && cell.character < 0x7F);
        EXPECT_TRUE(cell.character != U'?' || glyph == U'?');
        const std::string text = ascii.ForText(glyph);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(text != "?" || glyph == U'?');
        for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << text;
        // A letter's cell has the case of its text.
        if (glyph >= 0x0400 && glyph < 0x0460 && std::isalpha(static_cast<unsigned char>(text[0]))) {
            EXPECT_EQ(std::isupper(static_cast<unsigned char>(cell.character)) != 0,
                      std::isupper(static_cast<unsigned char>(text[0])) != 0);
        }
    }
}

TEST(LineDrawing, ComesFromTheTerminalsDescription) {
    const auto xterm = host::LineDrawing::From(nullptr, "\x1b(0", "\x1b(B", "``aaffjjkkllmmnnqqtuuvvwwxx");
    EXPECT_EQ(xterm.enter, "\x1b(0");
    EXPECT_EQ(xterm.leave, "\x1b(B");
    EXPECT_EQ(xterm.byLetter['q'], 'q');
    EXPECT_EQ(xterm.byLetter['t'], 'u');  // the terminal's own byte for the letter
    EXPECT_EQ(xterm.byLetter['0'], 0);
    const auto screen = host::LineDrawing::From("\x1b(B\x1b)0", "\x0e", "\x0f", "qqxx");
    EXPECT_EQ(screen.enable, "\x1b(B\x1b)0");
    const auto none = host::LineDrawing::From(nullptr, nullptr, nullptr, "qqxx");
    EXPECT_EQ(none.enter, "");
    EXPECT_EQ(none.byLetter['q'], 0);
    const auto cancelled = host::LineDrawing::From(nullptr, reinterpret_cast<const char*>(-1), nullptr, "qq");
    EXPECT_EQ(cancelled.byLetter['q'], 0);
}

TEST(CellText, EntersTheAlternateSetForLinesOnly) {
    const auto xterm = host::LineDrawing::From(nullptr, "\x1b(0", "\x1b(B", "llqqkkxx");
    struct Case {
        const char* set;
        const host::LineDrawing& drawing;
        std::u32string cells;
        std::string bytes;
        host::CellText::Lacking lacking = host::CellText::Lacking::StandIn;
    };
    const host::LineDrawing none;
    const Case cases[] = {
        // A program's own screen drawn again: what came as UTF-8 goes back so.
        {Ascii, xterm, U"Я╔", "\xd0\xaf\x1b(0l\x1b(B", host::CellText::Lacking::Utf8},
        {"KOI8-R", xterm, U"Я€", "\xf1\xe2\x82\xac", host::CellText::Lacking::Utf8},
        {"CP1251", xterm, U"╔═╗ Я║", "\x1b(0lqk\x1b(B \xdf\x1b(0x\x1b(B"},
        {"CP1251", none, U"╔═╗ Я", "+-+ \xdf"},
        {Ascii, xterm, U"█Я", "#A"},  // a line the terminal lacks: its ASCII form
        {"UTF-8", xterm, U"╔Я", "\xe2\x95\x94\xd0\xaf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const Charset set(c.set);
        host::CellText text(set, c.drawing, c.lacking);
        std::string out;
        for (char32_t g : c.cells) text.Append(out, g);
        text.End(out);
        EXPECT_EQ(out, c.bytes);
    }
}

}  // namespace
