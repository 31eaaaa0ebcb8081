// A node's text: menu entries and cross references as links over the node
// names they show, references broken by a line end, index entries.
#include "texinfo_fixture.h"

namespace {

using hc::texinfo::Body;
using hc::texinfo::ParseBody;

std::string Utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += static_cast<char>(c);  // the cases are ASCII
    return out;
}

// Each link as "shown -> (manual)node", its shown text taken from its line.
std::vector<std::string> Links(const Body& body) {
    std::vector<std::string> links;
    for (const auto& l : body.links)
        links.push_back(Utf8(body.lines.at(l.line).substr(l.from, l.to - l.from)) + " -> (" + l.target.manual + ")" +
                        l.target.node);
    return links;
}

TEST(InfoBody, MenuEntriesAndCrossReferencesLinkTheNodeNamesTheyShow) {
    struct Case {
        const char* text;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"* Menu:\n\n* Intro::          Where to start.\n* Options: Invoking.   All of them.\n",
         {"Intro -> ()Intro", "Invoking -> ()Invoking"}},
        // Not a menu: a list item.
        {"* Intro::  not after a menu line.\n", {}},
        {"See *note Common options::, and *Note the usage: (grep)Usage.\n",
         {"Common options -> ()Common options", "(grep)Usage -> (grep)Usage"}},
        {"A manual: *note (sed)::.\n", {"(sed) -> (sed)Top"}},
        // Quoted names hold what would end them.
        {"*Note \x7FSort, then merge\x7F::.\n", {"Sort, then merge -> ()Sort, then merge"}},
        {"* Menu:\n* Label: \x7F" "A: b\x7F.   Text.\n", {"A: b -> ()A: b"}},
        // A note without its colons is none.
        {"Take note of *note this.\n", {}},
        {"* Menu:\n* Sort 1.2: Version 1.2.  Dotted.\n", {"Version 1.2 -> ()Version 1.2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Links(ParseBody(c.text)), c.links) << c.text;
}

TEST(InfoBody, AReferenceThatALineEndBreaksStartsALineOfItsOwn) {
    const Body body = ParseBody(
        "   The options.  Also see *note Common\noptions::.  And more\n"
        "text *Note Regular Expressions: (grep)Regular\n          Expressions, for details.\n");
    std::vector<std::string> lines;
    for (const auto& l : body.lines) lines.push_back(Utf8(l));
    EXPECT_EQ(lines, (std::vector<std::string>{"   The options.  Also see",
                                               "   *note Common options::.  And more",
                                               "text",
                                               "*Note Regular Expressions: (grep)Regular Expressions, for details."}));
    EXPECT_EQ(Links(body), (std::vector<std::string>{"Common options -> ()Common options",
                                                     "(grep)Regular Expressions -> (grep)Regular Expressions"}));
}

TEST(InfoBody, AnIndexGivesItsEntriesWithoutTheNumbersOfEqualOnes) {
    const Body body = ParseBody("\nIndex\n*****\n\n" + texinfotest::IndexMarker +
                                "* Menu:\n\n* dircolors:     dircolors invocation.  (line 6)\n"
                                "* ls <1>:        ls invocation.         (line 12)\n"
                                "* other manual:  (grep)Usage.           (line 1)\n\n");
    std::vector<std::string> entries;
    for (const auto& e : body.entries) entries.push_back(e.entry + " -> (" + e.target.manual + ")" + e.target.node);
    EXPECT_EQ(entries, (std::vector<std::string>{"dircolors -> ()dircolors invocation", "ls -> ()ls invocation",
                                                 "other manual -> (grep)Usage"}));
    // The marker leaves neither text nor a line of its own.
    ASSERT_GE(body.lines.size(), 4u);
    EXPECT_EQ(Utf8(body.lines[2]), "");
    EXPECT_EQ(Utf8(body.lines[3]), "* Menu:");
    // A node without the marker is no index, whatever its menu.
    EXPECT_TRUE(ParseBody("* Menu:\n* ls:  ls invocation.\n").entries.empty());
}

TEST(InfoBody, TabsAreExpandedAndBlankLinesAroundTheTextDropped) {
    const Body body = ParseBody("\n\n* Menu:\n*\tTop::\tx\n\n\n");
    ASSERT_EQ(body.lines.size(), 2u);
    EXPECT_EQ(Utf8(body.lines[1]), "*       Top::   x");
}

}  // namespace
