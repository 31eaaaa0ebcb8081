// Manuals as one data file, read back through the viewer's own lookup:
// the names each node answers to, links within and across manuals, names
// two manuals share, long nodes in parts, the contents, the command line.
#include <algorithm>
#include <cstdlib>

#include "../man/man_fixture.h"
#include "texinfo_fixture.h"
#include "writer/writer.h"

namespace {

using mantest::LinksOf;
using texinfotest::NodeBlock;

// Tests write their manuals first and then call Import, which gets them by name. Those about links
// and lookups use TwoManuals; the rest write a manual shaped for their one case.
class TexinfoImport : public texinfotest::InfoHelp {
protected:
    // Two small manuals that link to each other and share a node name.
    void TwoManuals() {
        // After the file, name and text, the last three arguments of NodeBlock are the node's
        // Next, Prev and Up, where "" means it has none. The Index node carries the marker that
        // makes its menu an index; its entries are a command, an option and a bare "+", which the
        // lookup tests tell apart.
        WriteManual("tools", {NodeBlock("tools.info", "Top", "Tools\n*****\n\n* Menu:\n\n* Overview::     What they are.\n"
                                                             "* lister invocation::  Listing files.\n",
                                        "Overview", "(dir)", "(dir)"),
                              NodeBlock("tools.info", "Overview", "The tools.  *Note Patterns: (finder)Name patterns.\n",
                                        "lister invocation", "Top", "Top"),
                              NodeBlock("tools.info", "lister invocation", "'lister' lists.  *note Overview::.\n", "",
                                        "Overview", "Top"),
                              NodeBlock("tools.info", "Index",
                                        texinfotest::IndexMarker + "* Menu:\n\n* lister:      lister invocation.  (line 1)\n"
                                                                    "* --classify:  lister invocation.  (line 9)\n"
                                                                    "* +:           Overview.           (line 2)\n",
                                        "", "", "Top")});
        // Both manuals have a Top and an Overview, while "Name patterns" is in this one alone.
        // That difference decides which of its links must be shown with "(finder)" in front.
        WriteManual("finder", {NodeBlock("finder.info", "Top", "Finder\n******\n\n* Menu:\n\n* Overview::  Its own.\n"
                                                               "* Name patterns::\n", "Overview", "(dir)", "(dir)"),
                               NodeBlock("finder.info", "Overview", "Finding.  *note Name patterns::.\n", "Name patterns",
                                         "Top", "Top"),
                               NodeBlock("finder.info", "Name patterns", "Globs.  See *note (tools)lister invocation::.\n",
                                         "", "Overview", "Top")});
    }
};

// The order of the names given to Import matters here: "tools" comes first, so plain "Overview" is
// its node, and swapping the two would change the expected heading.
TEST_F(TexinfoImport, EveryNodeAnswersToItsNameAndToItsQualifiedName) {
    TwoManuals();
    OpenHelp(Import({"tools", "finder"}).data);
    struct Case {
        const char* underCursor;
        const char* heading;
    };
    // A heading is always the qualified name, so it tells which manual answered. "name patterns"
    // also checks that the case of letters does not matter.
    static const Case cases[] = {
        {"lister invocation", "(tools)lister invocation"},
        {"(tools)lister invocation", "(tools)lister invocation"},
        {"(finder)Name patterns", "(finder)Name patterns"},
        {"name patterns", "(finder)Name patterns"},
        // Index entries lead to their nodes: the hot key over a command name.
        {"lister", "(tools)lister invocation"},
        {"--classify", "(tools)lister invocation"},
        // The first manual wins a name both have; the second keeps its qualified one.
        {"Overview", "(tools)Overview"},
        {"(finder)Overview", "(finder)Overview"},
        {"(dir)Top", "Manuals"},
    };
    for (const Case& c : cases) EXPECT_EQ(HeadingOf(c.underCursor), c.heading) << c.underCursor;
    // An index entry of punctuation alone is no name: "+x" finds nothing.
    EXPECT_EQ(Shown("+x").substr(0, 8), Shown("no such thing").substr(0, 8));
}

// The viewer follows a link by the text it shows, so a shown name has to lead to the right node by
// itself. Inside finder a plain "Overview" would open the one in tools.
TEST_F(TexinfoImport, EveryLinkLeadsToTheNodeItNames) {
    TwoManuals();
    OpenHelp(Import({"tools", "finder"}).data);
    struct Case {
        const char* section;
        std::vector<std::pair<std::string, std::string>> links;  // shown, heading reached
    };
    // Links come in the order Next, Prev, Up, then those of the text. "(tools)Overview" thus gives
    // lister invocation, Top, Top and then the note's target, shown by its node name and not by
    // its label "Patterns". "(finder)Name patterns" has no Next, so its list starts with Prev.
    const Case cases[] = {
        {"(tools)Top",
         {{"Overview", "(tools)Overview"}, {"(dir)Top", "Manuals"}, {"(dir)Top", "Manuals"}, {"Overview", "(tools)Overview"},
          {"lister invocation", "(tools)lister invocation"}}},
        // Across manuals.
        {"(tools)Overview",
         {{"lister invocation", "(tools)lister invocation"}, {"Top", "(tools)Top"}, {"Top", "(tools)Top"},
          {"(finder)Name patterns", "(finder)Name patterns"}}},
        // Within the second manual, a name the first one won is shown qualified.
        {"(finder)Top",
         {{"(finder)Overview", "(finder)Overview"}, {"(dir)Top", "Manuals"}, {"(dir)Top", "Manuals"},
          {"(finder)Overview", "(finder)Overview"},
          {"Name patterns", "(finder)Name patterns"}}},
        {"(finder)Name patterns",
         {{"(finder)Overview", "(finder)Overview"}, {"(finder)Top", "(finder)Top"},
          {"(tools)lister invocation", "(tools)lister invocation"}}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> links = LinksOf(Shown(c.section));
        std::vector<std::pair<std::string, std::string>> reached;
        // Each link's shown text is looked up again as if it were under the cursor, so the pair
        // fails if either the text or the place it leads to is wrong.
        for (const std::string& link : links) reached.emplace_back(link, HeadingOf(link));
        EXPECT_EQ(reached, c.links) << c.section;
    }
}

TEST_F(TexinfoImport, TheContentsListTheManualsWithTheirTitles) {
    TwoManuals();
    const auto sections = Sections(Import({"tools", "finder"}));
    const std::string& contents = sections.at("");
    // The contents are the section with the empty name, and the manuals stand in the order they
    // were imported.
    EXPECT_EQ(LinksOf(contents), (std::vector<std::string>{"(tools)Top", "(finder)Top"}));
    // 04h ends the link, so the title after it is plain text. "Tools" comes from the heading of
    // the manual's Top node, not from its file name.
    EXPECT_NE(contents.find("(tools)Top\x04  Tools"), std::string::npos);
    EXPECT_EQ(sections.at("(DIR)TOP"), contents);
}

// A line of Next, Prev and Up wider than the viewer goes on in the next row
// before a link, not inside it, so that every one stays a link; so does a
// cross reference in the text.
TEST_F(TexinfoImport, ALinkARowEndWouldCutGoesOnWholeInTheNextRow) {
    // With Top these names take 34 + 31 + 3 = 68 characters before any labels or separators are
    // added. Shortening them could let the line fit in one row and leave the test with nothing to
    // check.
    const std::string next = "Formatting the timestamps of files";
    const std::string prev = "What information is listed here";
    const std::string note = "a node with a name of several words";
    // In Middle's text 67 characters come before the note's name of 35, so the name covers
    // characters 68 to 102 of the line.
    WriteManual("wide", {NodeBlock("wide.info", "Top", "* Menu:\n* Middle::\n"),
                         NodeBlock("wide.info", prev, "Before.\n", "Middle", "Top", "Top"),
                         NodeBlock("wide.info", next, "After.\n", "", "Middle", "Top"),
                         NodeBlock("wide.info", note, "Noted.\n", "", "", "Top"),
                         NodeBlock("wide.info", "Middle",
                                   "The words of this line run on long enough that the reference *note " + note +
                                       "::. falls across its end.\n",
                                   next, prev, "Top")});
    const auto sections = Sections(Import({"wide"}));
    // The whole list is compared, so a name cut in two, a lost link or a changed order all fail.
    EXPECT_EQ(LinksOf(sections.at("MIDDLE")), (std::vector<std::string>{next, prev, "Top", note}));
}

TEST_F(TexinfoImport, ANodeLongerThanASectionHoldsIsInPartsThatLinkToEachOther) {
    std::string text;
    // Each line is 45 characters plus the digits of its number: 900 * 45 + 2590 = 43090 bytes. At
    // no more than 16384 bytes a section that needs three parts, the count the names below rely
    // on.
    for (int i = 0; i < 900; ++i) text += "Line " + std::to_string(i) + " of a long node, with some words in it.\n";
    WriteManual("big", {NodeBlock("big.info", "Top", "* Menu:\n* Long::\n"), NodeBlock("big.info", "Long", text, "", "Top", "Top")});
    const auto sections = Sections(Import({"big"}));
    std::string names;
    for (const auto& [name, body] : sections) names += name + "; ";
    ASSERT_TRUE(sections.contains("(BIG)LONG PART 1 OF 3")) << names;
    // The node's plain name opens its first part, and the others are reached through the links
    // between parts.
    EXPECT_EQ(sections.at("LONG"), sections.at("(BIG)LONG PART 1 OF 3"));
    EXPECT_EQ(LinksOf(sections.at("(BIG)LONG PART 2 OF 3")).front(), "(big)Long part 1 of 3");
    // The last line of the text is in the last part, so nothing was dropped at the end.
    EXPECT_NE(sections.at("(BIG)LONG PART 3 OF 3").find("Line 899 of"), std::string::npos);
    for (const auto& [name, body] : sections) EXPECT_LE(body.size(), 16384u) << name;
}

TEST_F(TexinfoImport, ANodeNameADataFileCannotHoldNamesNoSection) {
    // A damaged file's node names: a 00h byte, which would end a name, a
    // control character, a name past 64 characters.
    const std::string nul("Bro\0ken", 7);
    // "Tab\x01" and "bed" are separate literals because b, e and d are hex digits and would be
    // read into the escape. Fine comes after the bad nodes, to show that they do not stop the
    // import.
    WriteManual("odd", {NodeBlock("odd.info", "Top", "* Menu:\n* Fine::\n"),
                        NodeBlock("odd.info", nul, "Lost.\n", "", "", "Top"),
                        NodeBlock("odd.info", "Tab\x01" "bed", "Lost too.\n", "", "", "Top"),
                        NodeBlock("odd.info", std::string(70, 'x'), "Too long.\n", "", "", "Top"),
                        NodeBlock("odd.info", "Fine", "Kept.\n", "", "", "Top")});
    const auto sections = Sections(Import({"odd"}));
    EXPECT_TRUE(sections.contains("FINE"));
    EXPECT_TRUE(sections.contains("(ODD)FINE"));
    for (const auto& [name, text] : sections) {
        // The set is built with its length, 2; as a plain C string it would end at its 00h and
        // hold no characters to look for.
        EXPECT_EQ(name.find_first_of(std::string("\0\x01", 2)), std::string::npos) << name;
        EXPECT_LE(name.size(), 64u) << name;
    }
}

TEST_F(TexinfoImport, TheCommandLineWritesTheManualsOfTheInfoPath) {
    TwoManuals();
    const char* saved = std::getenv("INFOPATH");
    // The value is copied because setenv may invalidate what getenv returned. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    setenv("INFOPATH", (root / "info").c_str(), 1);
    std::ostringstream out, err;
    const std::string file = (root / "T.HLP").string();
    EXPECT_EQ(hc::Run({"--texinfo", "finder", "-o", file}, out, err), 0) << err.str();
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const writer::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    for (const auto& s : hc::ReadSections(data)) names.push_back(s.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "(FINDER)NAME PATTERNS"), names.end());
    // Both manuals are in the Info path, but only the one named on the command line goes into the
    // file.
    EXPECT_EQ(std::find(names.begin(), names.end(), "(TOOLS)OVERVIEW"), names.end());

    // Emptied so that the message looked for below can only come from the next run.
    err.str("");
    // A manual that is not found ends with 1 and leaves no data file; a command line without -o
    // ends with 2.
    EXPECT_EQ(hc::Run({"--texinfo", "nosuch", "-o", (root / "N.HLP").string()}, out, err), 1);
    EXPECT_NE(err.str().find("no Info manual nosuch in " + (root / "info").string()), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(root / "N.HLP"));
    EXPECT_EQ(hc::Run({"--texinfo", "finder"}, out, err), 2);
    // hc::Run works in this process, so the changed INFOPATH would otherwise reach the tests that
    // run after this one. The checks above are EXPECT and not ASSERT, so a failed one still gets
    // here.
    if (saved)
        setenv("INFOPATH", keep.c_str(), 1);
    else
        unsetenv("INFOPATH");
}

}  // namespace
