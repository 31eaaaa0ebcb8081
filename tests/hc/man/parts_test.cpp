// The pieces of the import that need no formatter: reading the formatter's
// overstrikes, laying out a page's lines, the list of sections, and cutting
// a long text into parts.
#include <gtest/gtest.h>

#include "hc/man/man.h"
#include "helpdb/format.h"

namespace {

using hc::man::Line;

// A character outside ASCII becomes one '?', so the result has one letter for each cell and lines
// up with the string Style gives.
std::string Plain(const Line& line) {
    std::string s;
    for (const auto& c : line) s += c.c < 0x80 ? char(c.c) : '?';
    return s;
}
// B bold, U underlined, . neither.
std::string Style(const Line& line) {
    std::string s;
    for (const auto& c : line) s += c.bold ? (c.underline ? '!' : 'B') : c.underline ? 'U' : '.';
    return s;
}

TEST(ManRendered, OverstrikesAreBoldOrUnderlinedCharacters) {
    // Each \b strikes the next character over the last: the same letter twice is bold, a letter
    // over an underscore underlined. An underscore over an underscore could be either, so its
    // neighbours decide; between a bold a and an underlined b it goes with the a before it. The
    // tab moves b from column 1 to 8, over seven blanks.
    const struct {
        const char* what;
        std::string rendered;
        const char* plain;
        const char* style;
    } cases[] = {
        {"bold", "a\bab\bb c", "ab c", "BB.."},
        {"underlined", "_\bx_\by z", "xy z", "UU.."},
        {"an underscore in a bold name", "a\ba_\b_b\bb", "a_b", "BBB"},
        {"an underscore in an underlined name", "_\ba_\b__\bb", "a_b", "UUU"},
        {"an underscore between bold and underlined", "a\ba_\b__\bb", "a_b", "BBU"},
        {"a bold multibyte character", "\xE2\x80\x90\b\xE2\x80\x90x", "?x", "B."},
        {"colour codes instead", "\x1B[1mab\x1B[0m c\x1B[4md\x1B[24me", "ab cde", "BB..U."},
        {"a tab to the next stop", "a\tb", "a       b", "........."},
        {"trailing blanks dropped", "a   ", "a", "."},
    };
    for (const auto& k : cases) {
        const hc::man::Page page = hc::man::ReadPage(k.rendered);
        ASSERT_EQ(page.lines.size(), 1u) << k.what;
        EXPECT_EQ(Plain(page.lines[0]), k.plain) << k.what;
        EXPECT_EQ(Style(page.lines[0]), k.style) << k.what;
    }
}

TEST(ManRendered, TheHeadingLineAndTheNameLineGiveThePagesNames) {
    // The list of names ends at the first dash, so the later "and - more" adds none. "a b" is left
    // out because it holds a blank, and setbuf() loses its brackets.
    const hc::man::Page page = hc::man::ReadPage(
        "\n\nprintf(3)     Library Functions Manual     printf(3)\n\nN\bNA\bAM\bME\bE\n"
        "       printf,  fprintf,  vsnprintf, a b,\n       setbuf() - formatted output, and - more\n\n"
        "D\bDE\bES\bSC\bC\n       text\n\n");
    EXPECT_EQ(page.title, "printf");
    EXPECT_EQ(page.titleSection, "3");
    EXPECT_EQ(page.names, (std::vector<std::string>{"printf", "fprintf", "vsnprintf", "setbuf"}));
    ASSERT_EQ(page.lines.size(), 8u);  // the blank lines around are gone
    EXPECT_TRUE(hc::man::IsHeading(page.lines[2]));
    EXPECT_FALSE(hc::man::IsHeading(page.lines[3]));
}

TEST(ManRendered, ThePagesHeadGivesTheSameNamesAsThePageWhole) {
    // Reading the head may stop early but must not change the names. In the first case its seven
    // lines end with DESCRIPTION, the heading that closes the name line; with no NAME there is
    // nothing to stop at, and both lines may be read.
    const struct {
        const char* what;
        std::string rendered;
        std::size_t headLines;  // of the head, blank lines included
    } cases[] = {
        {"a name line over two lines",
         "\nls(1)   User Commands   ls(1)\n\nN\bNA\bAM\bME\bE\n       ls, dir\n       - list\n\nD\bDE\bES\bSC\bC\n"
         "       text\n\nS\bSE\bEE\bE\n       more\n",
         7},
        {"a subsection within NAME", "x(1)  x(1)\nNAME\n   S\bSu\bub\bb\n       x - y\nMORE\n       z\n", 3},
        {"no part after NAME", "x(1)  x(1)\nNAME\n       x, w - y\n", 3},
        {"no NAME at all", "plain text\nmore text\n", 2},
        {"nothing but blanks", "\n  \n", 2},
    };
    for (const auto& k : cases) {
        const hc::man::Page whole = hc::man::ReadPage(k.rendered), head = hc::man::ReadPageHead(k.rendered);
        EXPECT_EQ(head.title, whole.title) << k.what;
        EXPECT_EQ(head.titleSection, whole.titleSection) << k.what;
        EXPECT_EQ(head.names, whole.names) << k.what;
        EXPECT_EQ(head.lines.empty(), whole.lines.empty()) << k.what;
        EXPECT_LE(head.lines.size(), k.headLines) << k.what;
    }
}

// Laid out a few lines at a time: which line is the footer, and whether a
// reference broken before it is joined, is known only from the lines after.
TEST(ManLayout, TheFooterAndTheJoinsAreTheWholePagesWhateverBlankLinesLieAround) {
    // Names are asked in upper case: sway-output(5) in the text arrives as SWAY-OUTPUT(5). LS is
    // held as well, yet the plain ls in the cases below stays text, being neither bold nor
    // followed by a section.
    const hc::man::Owner owner = [](const std::string& name) -> std::optional<std::size_t> {
        if (name == "SWAY-OUTPUT(5)" || name == "LS") return 1;
        return std::nullopt;
    };
    // A line at the left edge is a heading unless it is the last that is not blank: SEE gets the
    // accent mark, foot does not. Where output(5) is itself that last line, it counts as the
    // footer and sway- is not joined to it. Blank lines before the footer stay, those after it go.
    const struct {
        const char* what;
        std::string rendered;
        std::vector<std::string> lines;
    } cases[] = {
        {"blank lines around, a footer at the left edge",
         "\n\nH(1)  T  H(1)\n\nNAME\n       x\n\nfoot  ls  H(1)\n\n\n",
         {"\x05H(1)  T  H(1)\x04", "", "\x07NAME\x04", "       x", "", "foot  ls  H(1)"}},
        {"a heading at the left edge that is not the last line",
         "H(1)\nSEE\n       ls\nfoot",
         {"\x05H(1)\x04", "\x07SEE\x04", "       ls", "foot"}},
        {"a broken reference joined",
         "H(1)\n       see sway-\n       output(5) now\nfoot",
         {"\x05H(1)\x04", "       see", "       \x05sway-output(5)\x04 now", "foot"}},
        {"joined across the blank lines before the footer",
         "H(1)\n       see sway-\n       output(5) now\n\n\nfoot\n",
         {"\x05H(1)\x04", "       see", "       \x05sway-output(5)\x04 now", "", "", "foot"}},
        {"never into the footer",
         "H(1)\n       see sway-\n       output(5)\n\n",
         {"\x05H(1)\x04", "       see sway-", "       output(5)"}},
        {"the heading line alone", "\n  \nH(1)\n\n", {"\x05H(1)\x04"}},
        {"nothing but blank lines", "\n\n", {}},
    };
    for (const auto& k : cases) {
        std::vector<char32_t> missing;
        EXPECT_EQ(hc::man::HelpLines(k.rendered, 0, owner, missing), k.lines) << k.what;
    }
}

TEST(ManSections, AListOfSectionsIsCommaSeparated) {
    // One bad entry refuses the whole list, an empty one as much as a path such as ../2. A section
    // named twice is kept at its first place, so 3,2,3 gives 3 and 2.
    const struct {
        const char* list;
        std::optional<std::vector<std::string>> sections;
    } cases[] = {
        {"2,3", std::vector<std::string>{"2", "3"}},
        {"3type", std::vector<std::string>{"3type"}},
        {"3,2,3", std::vector<std::string>{"3", "2"}},
        {"", std::nullopt},
        {"2,,3", std::nullopt},
        {"2,", std::nullopt},
        {"2 3", std::nullopt},
        {"../2", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(hc::man::ParseSections(k.list), k.sections) << k.list;
}

std::vector<std::string> Lines(unsigned count, unsigned width) {
    std::vector<std::string> lines;
    // The letter comes round every 26 lines, which lets a test count how often the lines of one
    // letter turn up.
    for (unsigned i = 0; i < count; ++i) lines.push_back(std::string(width, char('a' + i % 26)));
    return lines;
}

TEST(ManParts, TextThatFitsIsOneSection) {
    const std::vector<std::string> lines = Lines(9, 10);  // 9 lines of 11 bytes, and the heading's 2
    // The text is 9 * 11 + 2 = 101 bytes, so it just fits a limit of 101, and one byte less forces
    // a cut.
    EXPECT_EQ(hc::man::SplitText("H", lines, "x(3)", 101).size(), 1u);
    const std::vector<hc::man::Part> parts = hc::man::SplitText("H", lines, "x(3)", 100);
    ASSERT_GT(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "x(3) part 1 of " + std::to_string(parts.size()));
}

TEST(ManParts, PartsStayWithinTheLimitAndCutBeforeAHeading) {
    std::vector<std::string> lines = Lines(200, 60);
    const std::string heading = "\x07Heading\x04";
    lines[170] = heading;  // in the second half of the second part
    lines[169] = "";
    const std::size_t limit = 6000;
    const std::vector<hc::man::Part> parts = hc::man::SplitText("\x05Top\x04", lines, "page(3)", limit);
    ASSERT_GE(parts.size(), 3u);
    std::size_t content = 0;
    for (const hc::man::Part& p : parts) {
        EXPECT_LE(p.text.size(), limit) << p.name;
        EXPECT_EQ(p.text.substr(0, 6), "\x05Top\x04\r") << p.name;
        for (std::size_t at = 0; (at = p.text.find(std::string(60, 'a'), at)) != std::string::npos; ++at) ++content;
    }
    EXPECT_EQ(content, 8u) << "every line of a's once: 0, 26, ..., 182";
    const std::string& second = parts[1].text;
    const std::string& third = parts[2].text;
    EXPECT_EQ(second.find(heading), std::string::npos);
    EXPECT_EQ(third.substr(third.find("\r\r") + 2, heading.size()), heading);
}

// The cells a row of help text takes: its marks take none.
std::size_t Cells(const std::string& row) {
    std::size_t cells = 0;
    // An escaped glyph is \x08 and two digits, three bytes for one cell, so the loop steps over
    // the digits.
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] == '\x08')
            i += 2, ++cells;
        else if (row[i] != '\x04' && row[i] != '\x05' && row[i] != '\x07')
            ++cells;
    return cells;
}

TEST(ManParts, APartNameLeavesRoomForItsNumberWithinTheLimitOfANameAndItsLinksFitARow) {
    // The 70 letters exceed the 64 a name may have, so the base has to be cut to leave room for "
    // part 1 of 3" and the like. With "previous: " before it, a name of 64 takes 74 cells, so two
    // such links cannot share a row of 77.
    for (const std::string& base : {std::string(70, 'n'), std::string("n(3)")}) {
        const std::vector<hc::man::Part> parts = hc::man::SplitText("H", Lines(70, 70), base, 2000);
        ASSERT_GT(parts.size(), 2u);
        for (const hc::man::Part& p : parts) {
            EXPECT_LE(p.name.size(), 64u) << p.name;
            for (std::size_t from = 0, end; from < p.text.size(); from = end + 1) {
                end = p.text.find('\r', from);
                EXPECT_LE(Cells(p.text.substr(from, end - from)), 77u) << p.name;
            }
        }
    }
}

}  // namespace
