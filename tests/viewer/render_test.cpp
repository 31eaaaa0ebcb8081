// Page rendering: marks, the hexadecimal escape, wrapping, the ViewFlags, the line moves and a
// section looked up shown from its top.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "copy/copy.h"
#include "core/workarea.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

using core::work::TextStart;
constexpr std::uint8_t Text = 0x1B, Link = 0x1E, Accent = 0x1D;

// Lines "L1".."Ln", each ended by a line end unless `lastEnded` is false.
std::string Lines(unsigned n, bool lastEnded = true) {
    std::string text;
    for (unsigned i = 1; i <= n; ++i) {
        text += "L" + std::to_string(i);
        if (i < n || lastEnded) text += '\r';
    }
    return text;
}

// n printable characters in which no two neighbours of a 62-long stretch repeat.
std::string Printable(unsigned n) {
    // The 78th character is P, between O and Q, so a wrap one place too early or too late changes
    // the row compared.
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += alphabet[i % alphabet.size()];
    return s;
}

// resize adds blanks up to the 77 text columns but would cut a longer string, so an expected row
// must not exceed 77 characters.
std::string Padded(std::string s) {
    s.resize(viewer::TextColumns, ' ');
    return s;
}

// Texts are put straight into the work area, without a help file, and the page is read back from
// the simulated screen.
class Render : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override { pc.machine.LoadProgram(""); }

    viewer::State& V() { return copy::Self().viewer; }

    // Columns 2..78 of a text row.
    std::string Chars(unsigned row) { return pc.machine.RowText(0, row).substr(2, viewer::TextColumns); }
    std::string Attrs(unsigned row) {
        std::string a;
        for (unsigned c = 2; c <= 78; ++c) a += static_cast<char>(pc.machine.CellAttr(0, row, c));
        return a;
    }
    // The flags are as the last render left them, so they have to be read after the render in
    // question.
    bool End() { return core::ViewFlag(core::view::EndOnScreen); }
    bool Top() { return core::ViewFlag(core::view::TopOnScreen); }
    std::uint16_t LineStart(unsigned line, std::string_view text) {
        std::size_t at = 0;
        for (unsigned i = 1; i < line; ++i) at = text.find('\r', at) + 1;
        return static_cast<std::uint16_t>(TextStart + at);
    }
};

TEST_F(Render, WrapsAfterTheSeventySeventhCharacterAndDropsTheSeventyEighth) {
    struct Case {
        unsigned length;
        const char* rows[3];  // ranges of Printable(length), 1-based, as "first-last", or "" for an empty row
    };
    // A line end right after the 77th character closes that row and makes no empty one. With 78
    // the last character is dropped at the wrap and the line end then closes an empty row, so
    // "next" moves to row 4. With 200, characters 78 and 156 are lost at the two wraps.
    static constexpr Case cases[] = {
        {77, {"1-77", "next", ""}},
        {78, {"1-77", "", "next"}},
        {200, {"1-77", "79-155", "157-200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string line = Printable(c.length);
        test::PutText(line + "\rnext\r");
        viewer::RenderPage();
        for (unsigned r = 0; r < 3; ++r) {
            std::string want = c.rows[r];
            // A dash marks a range, and other strings are taken as they stand. "79-155" becomes
            // substr(78, 77).
            if (const auto dash = want.find('-'); dash != std::string::npos) {
                const unsigned first = std::stoi(want.substr(0, dash)), last = std::stoi(want.substr(dash + 1));
                want = line.substr(first - 1, last - first + 1);
            }
            EXPECT_EQ(Chars(2 + r), Padded(want)) << "row " << 2 + r;
        }
        EXPECT_EQ(Attrs(2), std::string(77, static_cast<char>(Text)));
    }
}

TEST_F(Render, MarksChooseTheAttributeUntilTheNextMarkOrTheRowEnds) {
    struct Case {
        const char* name;
        std::string_view text;
        const char* chars;  // row 2, before the blank padding
        const char* attrs;  // t text, l link, a accent, per cell of `chars` and then one padding cell
    };
    // A mark takes no cell, so attrs counts the characters shown plus one cell of padding. That
    // extra cell shows that the padding has the text attribute even where an accent or link is
    // still open, as in the third and fourth cases.
    static constexpr Case cases[] = {
        {"link then text", "\x05" "abc\x04" "def\r", "abcdef", "llltttt"},
        {"06h is a text mark", "\x05" "ab\x06" "cd\r", "abcd", "lltt" "t"},
        {"accent", "x\x07" "yz\r", "xyz", "taat"},
        {"blanks after a link mark", "ab\x05\r", "ab", "ttt"},
        {"0Ah and 09h take a cell", "a\x0A\x09" "b\r", "a\x0A\x09" "b", "ttttt"},
    };
    auto attr = [](char k) { return static_cast<char>(k == 'l' ? Link : k == 'a' ? Accent : Text); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PutText(c.text);
        viewer::RenderPage();
        EXPECT_EQ(Chars(2), Padded(c.chars));
        const std::string attrs = Attrs(2);
        for (std::size_t i = 0; c.attrs[i] != 0; ++i) EXPECT_EQ(attrs[i], attr(c.attrs[i])) << "cell " << i;
        // The rest of the row is checked here: with 7 attributes listed, 70 of the 77 cells
        // remain.
        EXPECT_EQ(attrs.substr(std::string_view(c.attrs).size()),
                  std::string(77 - std::string_view(c.attrs).size(), static_cast<char>(Text)));
    }
}

TEST_F(Render, ALinkReachingTheRowEndGoesOnInTheTextAttribute) {
    // 70 cells are taken and the mark needs none, so A to G fill the row in the link attribute, H
    // is the character dropped at the wrap, and IJ starts row 3.
    test::PutText(std::string(70, 'x') + "\x05" + Printable(10) + "\r");
    viewer::RenderPage();
    EXPECT_EQ(Chars(2), std::string(70, 'x') + Printable(7));
    EXPECT_EQ(Attrs(2), std::string(70, static_cast<char>(Text)) + std::string(7, static_cast<char>(Link)));
    // The 78th character is lost; the row after starts in the text attribute.
    EXPECT_EQ(Chars(3), Padded(Printable(10).substr(8)));
    EXPECT_EQ(Attrs(3)[0], static_cast<char>(Text));
}

TEST_F(Render, HexEscapeShowsAnyCodeAsACharacter) {
    struct Case {
        std::string_view text;
        std::uint8_t shown;
    };
    // The two digits after 08h are hexadecimal in either letter case, and the code goes to the
    // screen as it is: 0Dh ends no line and 05h switches no attribute. The literals are split so
    // that C++ does not take the digits into the \x08 before them.
    static constexpr Case cases[] = {
        {"\x08" "41\r", 'A'},
        {"\x08" "0d\r", 0x0D},  // shown, not a line end
        {"\x08" "ef\r", 0xEF},
        {"\x08" "EF\r", 0xEF},
        {"\x08" "05\r", 0x05},  // a mark shown as a character
        {"\x08" "39\r", '9'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        test::PutText(std::string(c.text) + "z\r");
        viewer::RenderPage();
        EXPECT_EQ(pc.machine.CellChar(0, 2, 2), c.shown);
        EXPECT_EQ(pc.machine.CellAttr(0, 2, 2), Text);
        // The escape's line end is the one after it, so "z" starts row 3.
        EXPECT_EQ(pc.machine.CellChar(0, 2, 3), ' ');
        EXPECT_EQ(pc.machine.CellChar(0, 3, 2), 'z');
    }
}

TEST_F(Render, FlagsTellWhetherTopAndEndAreOnScreen) {
    struct Case {
        unsigned lines;
        bool end;
    };
    // The page has 22 text rows, so 22 lines just fit and the 23rd is the first to fall below it.
    static constexpr Case cases[] = {{5, true}, {22, true}, {23, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::PutText(Lines(c.lines));
        viewer::ShowFromTop();
        EXPECT_TRUE(Top());
        EXPECT_EQ(End(), c.end);
        EXPECT_EQ(Chars(2), Padded("L1"));
        // Line n stands on row n + 1: with 5 lines L5 is on row 6, with 22 or 23 lines L22 is on
        // row 23.
        EXPECT_EQ(Chars(std::min(c.lines, 22u) + 1), Padded("L" + std::to_string(std::min(c.lines, 22u))));
    }
    // Below five lines nothing but blanks in the text attribute.
    test::PutText(Lines(5));
    // The render before filled rows 7 to 23 with text, so blanks there now show that they were
    // overwritten.
    viewer::RenderPage();
    for (unsigned row = 7; row <= 23; ++row) {
        EXPECT_EQ(Chars(row), Padded(""));
        EXPECT_EQ(Attrs(row), std::string(77, static_cast<char>(Text)));
    }
}

TEST_F(Render, NothingAfterTheTextShowsThroughEvenBeyondTheBlankedRegion) {
    // A text of more than 1000h bytes: the WorkArea after it holds an old text.
    const std::string text = std::string(0x1100, 'y') + "\r";
    // Filled first, so the bytes behind the new text hold O and would appear on the page if
    // rendering ran past the end.
    for (std::uint16_t at = TextStart; at < core::work::TextRegionEnd; ++at) core::WorkView().SetByte(at, 'O');
    test::PutText(text);
    // The page starts at the last 77 characters. The text is 1101h bytes with its line end, which
    // puts the page top at TextStart + 10B3h, and what follows the one full row lies past the end.
    V().pageTop = static_cast<std::uint16_t>(TextStart + text.size() - 1 - 77);
    viewer::RenderPage();
    EXPECT_EQ(Chars(2), std::string(77, 'y'));
    for (unsigned row = 3; row <= 23; ++row) EXPECT_EQ(Chars(row), Padded("")) << "row " << row;
    EXPECT_TRUE(End());
    EXPECT_FALSE(Top());
}

TEST_F(Render, MeasureOnlyCountsWithoutWriting) {
    // A character and an attribute that rendering Lines(5) would not produce, so a cell written on
    // this row would be noticed.
    pc.machine.PutText(0, 2, 0, std::string(80, 'o'), 0x42);
    test::PutText(Lines(5));
    // With measureOnly set, the render still works out both flags but leaves the screen as it was.
    V().measureOnly = 1;
    viewer::RenderPage();
    EXPECT_TRUE(End());
    EXPECT_TRUE(Top());
    EXPECT_EQ(Chars(2), std::string(77, 'o'));
    EXPECT_EQ(Attrs(2), std::string(77, '\x42'));
}

TEST_F(Render, LineDownAndLineUpMoveByOneLineEnd) {
    const std::string text = Lines(30);
    test::PutText(text);
    core::WorkView().SetByte(TextStart - 2, '\r');  // below the text: never a line end of it
    // LineDown puts the page top just behind the next \r.
    viewer::LineDown();
    EXPECT_EQ(V().pageTop, LineStart(2, text));
    EXPECT_EQ(Chars(2), Padded("L2"));
    EXPECT_FALSE(Top());
    viewer::LineDown();
    viewer::LineUp();
    EXPECT_EQ(V().pageTop, LineStart(2, text));
    viewer::LineUp();
    EXPECT_EQ(V().pageTop, TextStart);
    EXPECT_TRUE(Top());
    // At the top, and one byte into the first line, LineUp stays at the top.
    viewer::LineUp();
    EXPECT_EQ(V().pageTop, TextStart);
    V().pageTop = TextStart + 1;
    viewer::LineUp();
    EXPECT_EQ(V().pageTop, TextStart);
    EXPECT_EQ(Chars(2), Padded("L1"));
}

TEST_F(Render, LineDownWithoutALineEndLeavesOnlyWhatFollowsTheText) {
    test::PutText("only line, not ended");
    core::WorkView().SetByte(static_cast<std::uint16_t>(V().textEnd + 1), '\r');  // after the text: not looked at
    viewer::LineDown();
    // textEnd names the last byte of the text itself, so with no line end left the page top lands
    // one behind it and nothing remains to be shown.
    EXPECT_EQ(V().pageTop, V().textEnd + 1);
    EXPECT_EQ(Chars(2), Padded(""));
    EXPECT_TRUE(End());
    EXPECT_FALSE(Top());
}

TEST_F(Render, ShowLastPagePutsTheLastLinesOnThePage) {
    struct Case {
        const char* name;
        std::string text;
        unsigned firstLine;  // shown on row 2
        bool end;
    };
    const Case cases[] = {
        {"ended by a line end", Lines(30), 9, true},
        {"last line not ended", Lines(30, false), 8, false},
        {"fewer than 23 line ends", Printable(77 * 3) + "\r" + Lines(19), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PutText(c.text);
        core::WorkView().SetByte(static_cast<std::uint16_t>(V().textEnd + 1), '\r');  // after the text: not counted
        V().pageTop = LineStart(3, c.text);
        viewer::ShowLastPage();
        // 0 stands for the top of the text, where row 2 has no "L" line to compare.
        if (c.firstLine == 0) {
            EXPECT_EQ(V().pageTop, TextStart);
        } else {
            EXPECT_EQ(V().pageTop, LineStart(c.firstLine, c.text));
            EXPECT_EQ(Chars(2), Padded("L" + std::to_string(c.firstLine)));
            EXPECT_EQ(Chars(23), Padded("L" + std::to_string(c.firstLine + 21)));
        }
        EXPECT_EQ(End(), c.end);
    }
}

TEST_F(Render, EmptyTextShowsABlankPage) {
    test::PutText("junk\r");
    // As textEnd names the last byte, a text of no bytes ends one below its start. The junk stays
    // in memory and must not be shown.
    V().textEnd = TextStart - 1;  // an empty text over an old one
    viewer::ShowFromTop();
    EXPECT_EQ(Chars(2), Padded(""));
    EXPECT_TRUE(End());
    EXPECT_TRUE(Top());
    // With no line end to find, the last page is the same as the first.
    viewer::ShowLastPage();
    EXPECT_EQ(V().pageTop, TextStart);
}

TEST(LookUpAndShow, ShowsTheSectionFoundFromItsTopOrLeavesThePageAlone) {
    rig::Pc pc;
    pc.WriteHelp("HELP.HLP", {.defaultText = "default\r", .sections = {{"FOPEN", Lines(30)}}});
    pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    ASSERT_TRUE(test::OpenHelp(pc));
    viewer::State& v = copy::Self().viewer;
    // Both are set away from their values for a fresh page, so the checks below see them being
    // reset.
    v.pageTop = TextStart + 12;
    v.linkSelection = viewer::cell::SearchHighest;
    // The name to look up is passed in nameBuffer and not as an argument.
    std::strcpy(copy::Self().nameBuffer, "FOPEN");
    ASSERT_TRUE(viewer::LookUpAndShow());
    EXPECT_EQ(v.pageTop, TextStart);
    EXPECT_EQ(v.linkSelection, viewer::cell::PageStart);
    EXPECT_EQ(pc.machine.RowText(0, 2).substr(2, 3), "L1 ");

    // Written over the L of the page shown, this character stays just as long as nothing is drawn
    // again.
    core::WorkView().SetByte(core::work::Cell(2, 2), '#');
    // One failing read of the help file is enough to make the lookup return false.
    pc.controls.FailNext(sim::FileOp::Read, 1, "HELP.HLP");
    EXPECT_FALSE(viewer::LookUpAndShow());
    EXPECT_EQ(core::WorkView().Byte(core::work::Cell(2, 2)), '#');
}

}  // namespace
