// TextSearch: a text found in a section as the viewer shows it, in any case,
// and the order of the sections found.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/query/search.h"

namespace {

using host::query::Hit;
using host::query::NamedSection;
using host::query::Place;
using host::query::TextSearch;

// Runs one search over one section, which In lays out itself. The default name X holds none of the
// texts searched for without names, so such a hit comes from the section's text. The temporary
// section and its names are gone when this returns, so a Hit must hold its own name for callers to
// read it.
std::optional<Hit> Find(const std::string& text, const std::string& in, std::vector<std::string> names = {"X"}) {
    TextSearch search(text);
    return search.In(NamedSection{std::move(names), in});
}

TEST(TextSearch, FindsTheTextAsTheViewerShowsItInAnyCase) {
    struct Case {
        const char* what;
        std::string text;     // code page 866
        std::string section;  // code page 866
        bool found;
    };
    // Several literals are split after a \x escape because C++ takes every hex digit that follows
    // into it: "\x05FCL" would swallow the F and the C. The row cases turn on 77 characters shown
    // and the 78th lost: after 76 a's, b is the 77th and c the 78th, so "bc" is not found there;
    // after 77 a's, Z is lost and "bc" opens the next row, where the row end joins it to "de" as a
    // blank.
    const Case cases[] = {
        {"Latin, either case", "Opens A File", "x\r The fopen function opens a file.\r", true},
        {"Cyrillic lower and upper", "\xAE\xE2\xAA\xE0\xEB\xE2\xEC", "x\r \x8E\x92\x8A\x90\x9B\x92\x9C \x8F\x8E\x92\x8E\x8A\r",
         true},                                                                      // открыть / ОТКРЫТЬ ПОТОК
        {"\xF1 and \xF0", "\xF1\xA6", "x\r \x85\x8B\x8A\x80 \x88 \xF0\x86\r", true},  // ёж / ЕЛКА И ЁЖ
        {"Cyrillic letters are not their Latin look-alikes", "\xE0\xA0", "x\r pa\r", false},  // ра / pa
        {"a line end as a blank", "opens a file", "x\r opens a\r file\r", true},
        {"blanks as one", "opens  a file", "x\r opens    a file\r", true},
        {"marks of links and accents left out", "fclose", "x\r See \x05" "FCL\x07OSE\x04.\r", true},
        {"a hexadecimal escape as its character", "a+b", "x\r a\x08" "2Bb\r", true},
        {"a no-break space as a blank", "a b", "x\r a\xFF" "b\r", true},
        {"the 78th character of a row is lost", std::string(76, 'a') + "bc",
         "x\r" + std::string(76, 'a') + "bcd\r", false},
        {"the text after the row's lost character on the next row", "bc de", "x\r" + std::string(77, 'a') + "Zbc\rde\r",
         true},
        {"not found", "fwrite", "x\r fopen, fread\r", false},
        {"only blanks find nothing", " \r ", "x\r a b\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Find(c.text, c.section).has_value(), c.found);
    }
}

// Each row is short enough to stay one row on screen, and none holds the text searched for, so it
// only moves a match further down the page.
std::string Rows(unsigned count) {
    std::string rows;
    for (unsigned i = 0; i < count; ++i) rows += " Filler of row " + std::to_string(i) + ".\r";
    return rows;
}

TEST(TextSearch, TellsWhereAndHowTheSectionHoldsTheText) {
    struct Case {
        const char* what;
        std::string text;
        std::string section;
        std::vector<std::string> names;
        Place place;
        // True as soon as one match stands as a whole word, even if an earlier one does not:
        // "reopens" followed by "to open" gives true.
        bool wholeWords;
        // Matches in the text, heading included, but not in the names: "manual" counts 2, once in
        // the heading and once in the body, while a text found in a name alone counts 0.
        unsigned count;
        // The row of the first whole word, else of the first match, else the first row that is not
        // blank, without the blanks around it. It is empty when every row is blank.
        std::string line;
    };
    const Case cases[] = {
        {"a name, though the text holds it not", "fdopen", "fopen(3)  Manual\r\r fopen, fdopen\r",
         {"FOPEN", "FDOPEN"}, Place::Name, true, 1, "fopen, fdopen"},
        {"a name alone: its heading shown", "fdopen", "\r\rfopen\r\r body\r", {"FOPEN", "FDOPEN"}, Place::Name, false, 0,
         "fopen"},
        {"the heading, the first row not blank", "manual", "\r fopen  Manual\r\r the manual\r", {"FOPEN"},
         Place::Heading, true, 2, "fopen  Manual"},
        {"the body, part of a word", "open", "fclose\r\r reopens\r", {"FCLOSE"}, Place::Body, false, 1, "reopens"},
        {"the body: the line of a whole word before the first match", "open", "fclose\r\r reopens\r to open\r",
         {"FCLOSE"}, Place::Body, true, 2, "to open"},
        {"a text that starts with no word character is free there", "(3)", "fclose\r\r see fopen(3)\r",
         {"FCLOSE"}, Place::Body, true, 1, "see fopen(3)"},
        {"a match across rows: the line it starts on", "the file", "x\r\r closes the\r   file\r", {"X"}, Place::Body,
         true, 1, "closes the"},
        {"far down a long page", "needle", "\r\r  x(1)\r" + Rows(300) + " a needle\r" + Rows(300), {"X"}, Place::Body,
         true, 1, "a needle"},
        {"after a part of a word far down", "needle", "x(1)\r" + Rows(50) + " needles\r" + Rows(50) + " needle\r",
         {"X"}, Place::Body, true, 2, "needle"},
        {"only blank rows", "fdopen", "\r \r\r", {"FDOPEN"}, Place::Name, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The search file's searched text gives the same as the text laid out whole.
        for (const bool searched : {false, true}) {
            SCOPED_TRACE(searched ? "given the searched text" : "laid out");
            TextSearch search(c.text);
            const NamedSection section{c.names, c.section};
            const std::optional<Hit> hit =
                searched ? search.In(section, host::query::SearchedText(c.section)) : search.In(section);
            // Stops the test here on a miss, since the lines below read through the hit.
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->place, c.place);
            EXPECT_EQ(hit->wholeWords, c.wholeWords);
            EXPECT_EQ(hit->count, c.count);
            EXPECT_EQ(hit->line, c.line);
        }
    }
}

// Long rows are searched many places at a time: the text is found wherever
// it starts, near the end too, and a place whose first and last bytes match
// but not those between is no match; the search file's searched text and
// names give the same answer.
TEST(TextSearch, CountsTheTextAtEveryPlaceOfALongRow) {
    struct Case {
        std::string text, decoy;  // the decoy: the text's first and last bytes, others between
    };
    // A text of one or two bytes has nothing between its first and last, so it gets no decoy.
    const Case cases[] = {{"needle", "N----E"}, {"ne", ""}, {"n", ""}};
    for (const Case& c : cases)
        for (std::size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(c.text + " at " + std::to_string(at));
            // The row is at most 58 characters, 40 of filler and three times six, so no character
            // is lost at a row's end. With the decoy in front, "needle" starts at 6 to 45; the
            // shorter texts start at 0 to 39.
            const std::string row = std::string(at, 'x') + c.decoy + c.text + std::string(40 - at, 'y') + c.decoy;
            // The last match ends on the section's last byte, with no line end after it. With one
            // in each row, that makes the three counted below.
            const std::string section = "X\r\r" + row + "\r" + row + "\r" + c.text;
            const std::optional<Hit> hit = Find(c.text, section);
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->count, 3u);
            // Each name ends with a zero byte, so the length is given; without it the string would
            // stop before the zero.
            const std::string names("X\0", 2);
            EXPECT_TRUE(TextSearch(c.text).MayBeIn(host::query::SearchedText(section), names));
            // One byte longer, the text agrees at all three places up to its last byte and must
            // still be refused.
            EXPECT_FALSE(TextSearch(c.text + "q").MayBeIn(host::query::SearchedText(section), names));
        }
    // The text is folded to "X Y", upper case with one blank, and equals the second name, past the
    // first zero byte.
    EXPECT_TRUE(TextSearch("x  y").MayBeIn("", std::string("A\0X Y\0", 6)));
    // A name has to match whole: "X" only begins "XY".
    EXPECT_FALSE(TextSearch("x").MayBeIn("", std::string("XY\0", 3)));
}

// The page that documents printf answers to several names: it is listed by
// the longest its heading starts with, else by its first.
TEST(TextSearch, ASectionIsListedByItsMainName) {
    const std::vector<std::string> names = {"FPRINTF", "PRINTF", "PRINTF(3)", "SPRINTF"};
    // PRINTF starts this heading too, but PRINTF(3) is longer.
    EXPECT_EQ(Find("format", "printf(3)  Library Functions Manual\r\r format\r", names)->name, "PRINTF(3)");
    EXPECT_EQ(Find("format", "Formatted output\r\r format\r", names)->name, "FPRINTF");
}

// Neighbours in the list pit one rule against those after it: WHOLE, with one match in data file
// 1, comes before PARTS, with nine in data file 0, and ONCE comes before A by its data file
// although its name sorts later.
TEST(Ranking, NameThenHeadingThenWholeWordsThenCountThenDataFileThenName) {
    const auto hit = [](const char* name, Place place, bool whole, unsigned count, unsigned dataFile) {
        Hit h;
        h.name = name;
        h.place = place;
        h.wholeWords = whole;
        h.count = count;
        h.dataFile = dataFile;
        return h;
    };
    // Best first.
    const std::vector<Hit> ranked = {
        hit("NAMED", Place::Name, false, 0, 1),
        hit("HEADING", Place::Heading, false, 1, 1),
        hit("WHOLE", Place::Body, true, 1, 1),
        hit("PARTS", Place::Body, false, 9, 0),
        hit("TWICE", Place::Body, false, 2, 0),
        hit("ONCE", Place::Body, false, 1, 0),
        hit("A", Place::Body, false, 1, 1),
        hit("B", Place::Body, false, 1, 1),
    };
    // Worst first, so the sort has to move the hits. No two tie on everything, so std::sort, which
    // does not keep the order of equals, can give only one result.
    std::vector<Hit> hits(ranked.rbegin(), ranked.rend());
    std::sort(hits.begin(), hits.end(), host::query::Before);
    std::vector<std::string> got, want;
    for (const Hit& h : hits) got.push_back(h.name);
    for (const Hit& h : ranked) want.push_back(h.name);
    EXPECT_EQ(got, want);
}

}  // namespace
