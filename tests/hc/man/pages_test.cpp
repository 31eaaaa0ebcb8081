// Man pages of our own through the whole import: the names each page
// answers and the rule for names pages share, links, headings, parts of long
// pages, characters, the index, translations, and pages the formatter fails.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "helpdb/format.h"
#include "helpdb/helpdb_fixture.h"
#include "man_fixture.h"
#include "writer/writer.h"

namespace {

using mantest::Cp;
using mantest::LinksOf;

class ManPages : public ::testing::Test, protected mantest::ManFolder {};

// The viewer's own lookup on the simulated PC.
class ManLookup : public helpdbtest::HelpDb, protected mantest::ManFolder {};

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ManPages, APageAnswersItsNameEveryNameOfItsNameLineAndEachWithItsSection) {
    // The doubled backslash reaches the page as \-, the roff dash that parts the names from the
    // description. The names before it, split at the commas, are what the page must answer.
    Page("printf.3", "printf, fprintf, sprintf \\- formatted output", ".SH DESCRIPTION\nPrints.\n");
    Page("fclose.3", "fclose \\- close a stream", ".SH DESCRIPTION\nCloses.\n");
    Link("vprintf.3", "printf.3");
    const hc::Compiled c = Import({"3"});
    const auto sections = Sections(c);
    // at throws when a name is missing, which fails the test. The text is kept whole because the
    // loop compares entire sections: another page that only shared a few words would not pass.
    const std::string printf = sections.at("PRINTF");
    EXPECT_TRUE(Holds(printf, "formatted output"));
    for (const char* name : {"FPRINTF", "SPRINTF", "VPRINTF", "PRINTF(3)", "FPRINTF(3)", "SPRINTF(3)", "VPRINTF(3)"}) {
        ASSERT_TRUE(sections.contains(name)) << name;
        EXPECT_EQ(sections.at(name), printf) << name;
    }
    EXPECT_TRUE(Holds(sections.at("FCLOSE"), "close a stream"));
}

// The word under the cursor runs on past the name.
TEST_F(ManLookup, TheViewerFindsThePageByTheTextUnderTheCursor) {
    Page("printf.3", "printf, fprintf \\- formatted output", ".SH DESCRIPTION\nPrints.\n");
    Page("fputs.3", "fputs \\- output of strings", ".SH DESCRIPTION\nPuts.\n");
    OpenHelp(Import({"3"}).data);
    // The match runs one way. "fputs(s, f);" begins with the held name fputs and finds its page,
    // while "fput" is shorter than that name, so no held name begins it and the index is shown.
    const struct {
        const char* underCursor;
        const char* shows;
    } cases[] = {
        {"fprintf(stderr, \"%d\\n\", n);", "formatted output"},
        {"FPRINTF(3)", "formatted output"},
        {"fputs(s, f);", "output of strings"},
        {"fput", "Manual pages: section 3"},  // no page: the index
    };
    for (const auto& k : cases) {
        SetName(writer::UpperCased(k.underCursor));
        ASSERT_TRUE(helpdbtest::LookUpName());
        EXPECT_TRUE(Holds(Text(), k.shows)) << k.underCursor;
    }
}

TEST_F(ManPages, TheLowerSectionAskedWinsTheBareNameAndEveryPageKeepsNameAndSection) {
    Page("write.1", "write \\- send a message to another user", "");
    Page("write.2", "write \\- write to a file descriptor", "");
    // Within a section the page of that name wins over one that only
    // mentions it; across sections the lower one wins even so.
    Page("fopen.3", "fopen, fdopen \\- open a stream", "");
    Page("fdopen.3", "fdopen \\- a stream for a descriptor", "");
    // popen.2 lists pclose second, and pclose.3 is a page of its own. With both sections imported
    // PCLOSE leads to popen.2, while PCLOSE(3) still reaches the other page. The final s in
    // "process streams" tells them apart: pclose.3 says "process stream".
    Page("popen.2", "popen, pclose \\- process streams", "");
    Page("pclose.3", "pclose \\- close a process stream", "");
    struct Case {
        std::vector<std::string> sections;
        std::map<std::string, std::string> shows;  // name, words of the page it leads to
        std::vector<std::string> absent;
    };
    // The second row asks for the same sections as the first in the other order and expects the
    // same winner, so the order of asking has no say. With section 2 alone, WRITE falls to write.2
    // and WRITE(1) is no name at all.
    const Case cases[] = {
        {{"1", "2"}, {{"WRITE", "send a message"}, {"WRITE(1)", "send a message"}, {"WRITE(2)", "file descriptor"}}, {}},
        {{"2", "1"}, {{"WRITE", "send a message"}, {"WRITE(2)", "file descriptor"}}, {}},
        {{"2"}, {{"WRITE", "file descriptor"}, {"WRITE(2)", "file descriptor"}}, {"WRITE(1)"}},
        {{"3", "2"},
         {{"FDOPEN", "for a descriptor"}, {"FOPEN", "open a stream"}, {"PCLOSE", "process streams"},
          {"PCLOSE(2)", "process streams"}, {"PCLOSE(3)", "close a process stream"}},
         {}},
    };
    for (const Case& k : cases) {
        const auto sections = Sections(Import(k.sections));
        for (const auto& [name, words] : k.shows) {
            ASSERT_TRUE(sections.contains(name)) << name;
            EXPECT_TRUE(Holds(sections.at(name), words)) << name << " with sections " << k.sections[0] << "...";
        }
        for (const std::string& name : k.absent) EXPECT_FALSE(sections.contains(name)) << name;
    }
}

TEST_F(ManPages, PerlsModuleSectionsComeOnlyWhenAskedForByName) {
    Page("fopen.3", "fopen \\- open a stream", "");
    Page("size_t.3type", "size_t \\- a size", "");
    Page("List::Util.3pm", "List::Util \\- list utilities", "");
    Page("POSIX.3perl", "POSIX \\- the POSIX interface", "");
    struct Case {
        std::vector<std::string> sections;
        std::vector<std::string> present, absent;
    };
    // Asking for 3 takes in 3type but neither 3pm nor 3perl. Asking for 3pm brings that
    // sub-section without the rest of 3. The section in a name is upper case too: POSIX(3PERL).
    const Case cases[] = {
        {{"3"}, {"FOPEN", "SIZE_T"}, {"LIST::UTIL", "POSIX"}},
        {{"3pm"}, {"LIST::UTIL"}, {"FOPEN", "POSIX"}},
        {{"3", "3perl"}, {"FOPEN", "POSIX", "POSIX(3PERL)"}, {"LIST::UTIL"}},
    };
    for (const Case& k : cases) {
        const auto sections = Sections(Import(k.sections));
        for (const std::string& name : k.present) EXPECT_TRUE(sections.contains(name)) << name << " of " << k.sections[0];
        for (const std::string& name : k.absent) EXPECT_FALSE(sections.contains(name)) << name << " of " << k.sections[0];
    }
}

TEST_F(ManPages, ReferencesAndBoldNamesOfPagesTheFileHoldsAreLinks) {
    // Here fclose() becomes a link as a bold name, fclose(3) and write(2) as references. fopen is
    // the page itself, open and fdopen are no pages here, socket is held only in section 2, and
    // fclosex must not match by its first letters.
    Page("fopen.3", "fopen \\- open a stream",
         ".SH DESCRIPTION\nThe\n.BR fopen ()\nfunction opens; see\n.BR fclose ()\nand\n.BR fclose (3).\n"
         "Not held:\n.BR open (2),\nfdopen(3),\n.BR socket (7),\n.B fclosex\nand\n.BR fopen (3)\nitself.\n"
         ".SH SEE ALSO\n.BR fclose (3),\n.BR write (2)\n");
    Page("fclose.3", "fclose \\- close a stream", "");
    Page("write.2", "write \\- write to a file descriptor", "");
    Page("socket.2", "socket \\- an endpoint", "");
    const auto sections = Sections(Import({"2", "3"}));
    const std::string& text = sections.at("FOPEN");
    EXPECT_EQ(LinksOf(text), (std::vector<std::string>{"fclose", "fclose(3)", "fclose(3)", "write(2)"}));
    for (const std::string& link : LinksOf(text)) {
        ASSERT_TRUE(sections.contains(writer::UpperCased(link))) << link;
        EXPECT_NE(sections.at(writer::UpperCased(link)), text) << link;
    }
}

// Lines kept as written (.nf), so that the page breaks where the test says.
TEST_F(ManPages, AReferenceBrokenAcrossLinesIsJoinedAndEachLeadsToThePageOfItsSection) {
    Page("see.3", "see \\- references",
         ".SH DESCRIPTION\n.nf\n"
         "its own hyphen: sway-\noutput(5) first\n"              // the name's hyphen stays
         "hyphenated: see getgr\\(hy\nnam(3) too\n"            // the formatter's goes
         "only without: get-\ngrnam(3)\n"                      // the form that is a page wins
         "missing: gone-\npage(5), miss\\(hy\ning(3)\n"
         "sections: write(1) and write(2), getgrnam(5), socket(7), f(x)\n"
         "sub-sections: pid_t(3) and stat(3), stat(3type)\n"
         ".fi\n");
    Page("pid_t.3type", "pid_t \\- a process's number", "");
    Page("stat.3type", "stat \\- the file status type", "");
    Page("stat.3", "stat \\- the file status function", "");
    Page("sway-output.5", "sway-output \\- outputs", "");
    Page("getgrnam.3", "getgrnam \\- a group", "");
    Page("write.1", "write \\- send a message to another user", "");
    Page("write.2", "write \\- write to a file descriptor", "");
    // A footer short of room runs the date into the page's name.
    Write("Lintian::Processable::Source::Overrides.3",
          ".TH Lintian::Processable::Source::Overrides 3 2025-07-06 \"Lintian v2.116.3+deb12u1\" \"Debian\"\n"
          ".SH NAME\nLintian::Processable::Source::Overrides \\- overrides\n");
    hc::man::Report report;
    const auto sections = Sections(Import({"1", "2", "3", "5"}, "", &report));
    const std::string text = sections.at("SEE");
    EXPECT_EQ(LinksOf(text), (std::vector<std::string>{"sway-output(5)", "getgrnam(3)", "getgrnam(3)", "write(1)",
                                                        "write(2)", "pid_t(3)", "stat(3)", "stat(3type)"}));
    // A page of a sub-section by its number, as man finds it, unless the
    // section has a page of that name.
    EXPECT_TRUE(Holds(sections.at("PID_T(3)"), "process's number"));
    EXPECT_TRUE(Holds(sections.at("STAT(3)"), "file status function"));
    EXPECT_TRUE(Holds(sections.at("STAT(3TYPE)"), "file status type"));
    // The join happens in the lower row: "sway-" leaves the first line, whose trailing blank goes
    // too, and the whole reference stands after the second line's indent, with both link marks in
    // one row.
    EXPECT_TRUE(Holds(text, "\r       its own hyphen:\r       \x05sway-output(5)\x04 first\r")) << "moved to the line below";
    EXPECT_TRUE(Holds(sections.at("WRITE(1)"), "send a message"));
    EXPECT_TRUE(Holds(sections.at("WRITE(2)"), "file descriptor"));

    std::map<std::string, std::string> unresolved;
    for (const auto& r : report.unresolved) {
        EXPECT_EQ(r.times, 1u) << r.name;
        unresolved[r.name] = r.reason;
    }
    // Comparing the whole map also shows what is not reported: f(x), whose x is no section, and
    // the date run into a page's name by the footer. A missing name broken at a plain hyphen keeps
    // it, gone-page(5); one broken at the formatter's hyphen loses it, missing(3).
    EXPECT_EQ(unresolved, (std::map<std::string, std::string>{
                              {"gone-page(5)", "no page of that name"},
                              {"missing(3)", "no page of that name"},
                              {"getgrnam(5)", "the name is a page of another section only"},
                              {"socket(7)", "its section was not imported"},
                          }));
}

TEST_F(ManPages, TheHeadingLineComesFirstAndHeadingsAreAccents) {
    Page("fopen.3", "fopen \\- open a stream",
         ".SH DESCRIPTION\nOpens.\n.SS Modes\nText about modes, see fclose(3).\n.SH \"SEE ALSO fclose(3)\"\n");
    Page("fclose.3", "fclose \\- close a stream", "");
    const std::string text = Sections(Import({"3"})).at("FOPEN");
    // The viewer turns the first link mark into an accent: the heading line
    // takes it, and links in the text keep theirs.
    ASSERT_EQ(text[0], '\x05');
    EXPECT_EQ(text.substr(1, text.find('\x04') - 1).substr(0, 8), "FOPEN(3)");
    // "\x07" and "DESCRIPTION" are separate literals because a hex escape takes in every hex digit
    // after it, and D is one. Each heading is checked up to its carriage return, so the accent
    // must cover the line's whole text.
    for (const char* heading : {"\x07NAME\x04\r", "\x07" "DESCRIPTION\x04\r", "\x07   Modes\x04\r", "\x07SEE ALSO fclose(3)\x04\r"})
        EXPECT_TRUE(Holds(text, heading)) << heading;
    // The fclose(3) in the last heading is no link, for that line is an accent as a whole. LinksOf
    // leaves out the heading line's mark at the start, though it is the same byte as a link's.
    EXPECT_EQ(LinksOf(text), std::vector<std::string>{"fclose(3)"});
}

TEST_F(ManPages, BoldIsAnAccentAndSoIsUnderlineWhereItStandsAlone) {
    Page("fopen.3", "fopen \\- open a stream",
         ".SH DESCRIPTION\n.nf\nOpens\n.B the named\nfile with\n.I its mode\nand\n.BI \"\\-\\-file=\" name\n"
         ".BR fclose (3)\n.I mode\n.B fclose\n.fi\n");
    Page("fclose.3", "fclose \\- close a stream", "");
    const std::string text = Sections(Import({"3"})).at("FOPEN");
    // Bold and underline share the one accent mark \x07. In --file=name they touch, so only the
    // bold part takes it; an accent on both would run the option and its value together. The lone
    // mode has no bold beside it and gets the accent.
    const struct {
        const char* what;
        const char* shown;
    } cases[] = {
        {"bold, blanks and all", "Opens\r       \x07the named\x04\r"},
        {"underline alone", "file with\r       \x07its mode\x04\r"},
        {"underline beside bold is text, so the two stay apart", "\r       \x07--file=\x04name\r"},
        {"a bold name of a page is its link",
         "\r       \x05" "fclose(3)\x04\r       \x07mode\x04\r       \x05" "fclose\x04\r"},
    };
    for (const auto& k : cases) EXPECT_TRUE(Holds(text, k.shown)) << k.what;
}

TEST_F(ManPages, ALineWiderThanTheViewerGoesOnInTheNextRow) {
    const std::string word(90, 'w');
    Page("wide.3", "wide \\- wide lines",
         ".SH DESCRIPTION\n.nf\n    FILE *freopen(const char *restrict pathname, const char *restrict mode, FILE *s);\n"
         "    " + word + "\n.fi\n");
    const std::string text = Sections(Import({"3"})).at("WIDE");
    // The formatter's indent of 7 and the source's 4 put the text at column 11. The first row ends
    // after the second restrict, at 11 + 65 = 76 cells, because "mode," would reach 82. The rest
    // goes on 4 cells further in, at 15.
    EXPECT_TRUE(Holds(text, "\r           FILE *freopen(const char *restrict pathname, const char *restrict\r"
                            "               mode, FILE *s);\r"));
    // A word with no blank to break at is cut at the edge: 11 + 66 = 77 cells fill the row, and
    // the remaining 24 letters follow at the deeper indent.
    EXPECT_TRUE(Holds(text, "\r           " + word.substr(0, 66) + "\r               " + word.substr(66) + "\r"));
}

// Paragraphs numbered in order, a subsection every twenty.
std::string LongBody(unsigned paragraphs) {
    std::string body = ".SH DESCRIPTION\n";
    for (unsigned p = 1; p <= paragraphs; ++p) {
        // The heading comes before the paragraph of its number, so Part 1 opens with
        // Paragraph_20_, and 300 paragraphs give 15 headings for the split to cut at.
        if (p % 20 == 0) body += ".SS Part " + std::to_string(p / 20) + "\n";
        // The underscore after the number ends it, so a search for Paragraph_1_ does not hit
        // Paragraph_10_.
        body += ".PP\nParagraph_" + std::to_string(p) + "_ says a little about the matter at hand, and then a "
                "little more, so that it takes two lines.\n";
    }
    return body;
}

TEST_F(ManPages, APageLongerThanASectionHoldsIsSplitIntoPartsThatLinkBothWays) {
    Page("long.3", "long, longer \\- a long page", LongBody(300));
    Page("short.3", "short \\- a short page", ".SH DESCRIPTION\nSee\n.BR long (3).\n");
    const auto sections = Sections(Import({"3"}));
    const std::string firstName = "LONG(3) PART 1 OF ";
    // How many parts there are is the import's choice, so the count is read from a key.
    // lower_bound gives the first key not below the one asked, which may be an unrelated later
    // name, hence the check of its start before stoul reads the number.
    auto first = sections.lower_bound(firstName);
    ASSERT_NE(first, sections.end());
    ASSERT_TRUE(first->first.starts_with(firstName)) << first->first;
    const std::size_t n = std::stoul(first->first.substr(firstName.size()));
    // At least three parts are needed for one in the middle, with links both ways.
    ASSERT_GE(n, 3u);
    const std::string of = " of " + std::to_string(n);
    // The page's names lead to the first part.
    for (const char* name : {"LONG", "LONGER", "LONG(3)", "LONGER(3)"})
        EXPECT_EQ(sections.at(name), sections.at(firstName + std::to_string(n))) << name;

    unsigned next = 1, paragraphs = 0;  // the paragraph expected next; all seen
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string name = writer::UpperCased("long(3) part " + std::to_string(k) + of);
        ASSERT_TRUE(sections.contains(name)) << name;
        const std::string& text = sections.at(name);
        EXPECT_LE(text.size(), helpdb::TextRegionSize) << name;
        EXPECT_EQ(text[0], '\x05') << name;  // each part under the page's heading
        // Each link says which way it leads and names the part it leads to.
        std::vector<std::string> expected, labels;
        if (k > 1) expected.push_back("long(3) part " + std::to_string(k - 1) + of), labels.push_back("previous: ");
        if (k < n) expected.push_back("long(3) part " + std::to_string(k + 1) + of), labels.push_back("next: ");
        std::vector<std::string> links = LinksOf(text);
        // A middle part holds four links, the first and last part two each. The exact count also
        // shows that the heading line and the paragraphs add none. Taking i modulo the expected
        // number checks the same links again at the end.
        ASSERT_EQ(links.size(), 2 * expected.size()) << name;  // at its top and its end
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i], expected[i % expected.size()]) << name;
            const std::string labelled = labels[i % expected.size()] + "\x05" + links[i];
            EXPECT_TRUE(Holds(text, labelled)) << name << ": " << labelled;
        }
        // A part after the first starts at a heading.
        if (k > 1) {
            // The first blank line ends the rows of heading and links, and what follows it is the
            // part's first line of content. The eight characters are the accent mark, three blanks
            // and the word Part.
            EXPECT_EQ(text.substr(text.find("\r\r") + 2, 8), "\x07   Part") << name;
        }
        while (Holds(text, "Paragraph_" + std::to_string(next) + "_")) ++next;
        // next moves on only while the following number is in this part, so a paragraph out of
        // order stops it. paragraphs counts every occurrence, so one repeated at a cut would bring
        // it above 300.
        for (std::size_t at = 0; (at = text.find("Paragraph_", at)) != std::string::npos; ++at) ++paragraphs;
    }
    EXPECT_EQ(next, 301u) << "every paragraph, in order";
    EXPECT_EQ(paragraphs, 300u) << "each once";
}

TEST_F(ManPages, CharactersCodePage866LacksAreWrittenAsTheNearestItHas) {
    Page("chars.3", "chars \\- characters",
         ".SH DESCRIPTION\n.nf\nA\\(emB\nwell\\(hyknown\na \\(<= b \\(>= c\n\\(bu item\n\\[u27E8]url\\[u27E9]\n"
         "caf\\['e] \\(co 2024\nx\\(mu2 \\(+-1\nKanji \\[u4E2D] here\nбуква ё\n.fi\n");
    const hc::Compiled c = Import({"3"});
    const std::string text = Sections(c).at("CHARS");
    // The bullet's glyph has the code 07, the same byte as the accent mark. It is therefore
    // written as \x08 and two hex digits; as a bare byte it would turn the item's text into an
    // accent.
    const struct {
        const char* roff;
        std::string shown;
    } cases[] = {
        {"em dash", "A-B\r"},
        {"hyphen", "well-known\r"},
        {"less and greater or equal", "a <= b >= c\r"},
        {"bullet, the PC's glyph, escaped from the marks", "\x08" "07 item\r"},
        {"angle brackets", "<url>\r"},
        {"accented letter and copyright", "cafe (c) 2024\r"},
        {"times and plus-minus", "x" "x2 +-1\r"},
        {"without a stand-in", "Kanji ? here\r"},
        {"Cyrillic as itself", Cp("буква ё") + "\r"},
    };
    for (const auto& k : cases) EXPECT_TRUE(Holds(text, k.shown)) << k.roff;
    const bool warned = std::any_of(c.diagnostics.begin(), c.diagnostics.end(), [](const hc::Diagnostic& d) {
        return d.kind == hc::Diagnostic::Kind::Warning && Holds(d.message, "U+4E2D");
    });
    EXPECT_TRUE(warned);
}

TEST_F(ManPages, TheDefaultSectionIsAnIndexBySectionAndFirstLetter) {
    Page("fopen.3", "fopen \\- open a stream", "");
    Page("fclose.3", "fclose \\- close a stream", "");
    Link("fdopen.3", "fopen.3");
    Page("write.2", "write \\- write to a file descriptor", "");
    Page("write.3", "write \\- a library write", "");
    Page("_exit.2", "_exit \\- end the process", "");
    const auto sections = Sections(Import({"3", "2"}));
    const std::string& contents = sections.at("");
    EXPECT_EQ(contents.substr(0, contents.find('\x04')), "\x05Manual pages: sections 2, 3");
    // A group is a section and a first letter in upper case. _exit gets a group of its own, 2_,
    // which sorts after 2W because the underscore follows the capitals in ASCII.
    EXPECT_EQ(LinksOf(contents), (std::vector<std::string>{"2W", "2_", "3F", "3W"}));
    // The names in a group are sorted, and a link such as fdopen stands among the pages' own. A
    // name is shown bare when the bare name leads to that page; write.3 has to carry its section,
    // or its link would open write(2).
    const struct {
        const char* group;
        std::vector<std::string> links;
    } cases[] = {
        {"2W", {"write"}},
        {"2_", {"_exit"}},
        {"3F", {"fclose", "fdopen", "fopen"}},
        {"3W", {"write(3)"}},  // write is write(2)'s
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(sections.contains(k.group)) << k.group;
        EXPECT_EQ(LinksOf(sections.at(k.group)), k.links) << k.group;
    }
}

TEST_F(ManPages, ATranslationReplacesThePageItTranslatesAndTheOthersStay) {
    Page("fopen.3", "fopen \\- open a stream", "");
    Page("fclose.3", "fclose \\- close a stream", "");
    Page("fopen.3", "fopen \\- открыть поток", "", "ru");
    // ru_RU.UTF-8 counts as its language, ru. The index is translated along with the pages, while
    // de, for which no page is there, gets pages and index in English.
    const struct {
        const char* language;
        std::string fopen;
        std::string contents;
    } cases[] = {
        {"", "open a stream", "Manual pages: section 3"},
        {"ru", Cp("открыть поток"), Cp("Справочные страницы: раздел 3")},
        {"ru_RU.UTF-8", Cp("открыть поток"), Cp("Справочные страницы: раздел 3")},
        {"de", "open a stream", "Manual pages: section 3"},
    };
    for (const auto& k : cases) {
        const auto sections = Sections(Import({"3"}, k.language));
        EXPECT_TRUE(Holds(sections.at("FOPEN"), k.fopen)) << k.language;
        EXPECT_TRUE(Holds(sections.at("FCLOSE"), "close a stream")) << k.language;
        EXPECT_TRUE(Holds(sections.at(""), k.contents)) << k.language;
    }
}

TEST_F(ManPages, APageThatIncludesAnotherIsThatPageUnderBothNames) {
    Page("fopen.3", "fopen \\- open a stream", ".SH DESCRIPTION\nOpens.\n");
    // Write takes the file's whole text, so this page holds nothing but the request to include
    // fopen.3. The name ALIAS can come only from the file's own name.
    Write("alias.3", ".so man3/fopen.3\n");
    const auto sections = Sections(Import({"3"}));
    EXPECT_EQ(sections.at("ALIAS"), sections.at("FOPEN"));
    EXPECT_TRUE(Holds(sections.at("ALIAS"), "open a stream"));
}

// The rendered pages wait in a temporary file until each is laid out:
// pages of the same length but another text stay apart, each with its own.
TEST_F(ManPages, PagesOfTheSameLengthKeepTheirOwnTexts) {
    Page("fopen.3", "fopen \\- open a stream", ".SH DESCRIPTION\nOpens A.\n");
    Page("fread.3", "fread \\- read a stream", ".SH DESCRIPTION\nOpens B.\n");
    const auto sections = Sections(Import({"3"}));
    EXPECT_TRUE(Holds(sections.at("FOPEN"), "Opens A."));
    EXPECT_TRUE(Holds(sections.at("FREAD"), "Opens B."));
    EXPECT_FALSE(Holds(sections.at("FREAD"), "Opens A."));
}

// With no folder for that file the import says so, and writes nothing.
TEST_F(ManPages, NoFolderForTemporaryFilesIsAnError) {
    Page("fopen.3", "fopen \\- open a stream", "");
    const char* saved = std::getenv("TMPDIR");
    // The value is copied before setenv, which may leave the pointer from getenv dangling. After
    // that, saved only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", (root / "no-such-folder").c_str(), 1);
    hc::man::Options options;
    options.sections = {"3"};
    options.searchPath = std::vector<std::filesystem::path>{root / "man"};
    const hc::Compiled c = hc::man::Import(options);
    // Put back at once, before any check, so that later tests in this process get their temporary
    // folder again. A variable that was not set is removed, since an empty value is not the same
    // as none.
    saved ? ::setenv("TMPDIR", keep.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(c.Failed());
    EXPECT_TRUE(c.data.empty());
    const bool said = std::any_of(c.diagnostics.begin(), c.diagnostics.end(), [](const hc::Diagnostic& d) {
        return d.kind == hc::Diagnostic::Kind::Error && Holds(d.message, "temporary");
    });
    EXPECT_TRUE(said);
}

// A whole system's help lacks thousands of characters: the warning names
// the most frequent and counts the rest.
TEST_F(ManPages, TheWarningOfCharactersWithoutAStandInNamesTheMostFrequent) {
    std::string body = ".SH DESCRIPTION\n.nf\n\\[u4E2D] \\[u4E2D] \\[u4E2D]\n";
    for (unsigned c = 0x4E00; c < 0x4E14; ++c) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\[u%04X]\n", c);
        body += escape;
    }
    Page("cjk.3", "cjk \\- many characters", body + ".fi\n");
    const hc::Compiled c = Import({"3"});
    const auto warning = std::find_if(c.diagnostics.begin(), c.diagnostics.end(),
                                      [](const hc::Diagnostic& d) { return Holds(d.message, "no stand-in"); });
    ASSERT_NE(warning, c.diagnostics.end());
    // U+4E2D comes first by its count of three. Of the 21 characters 16 are named and 5 left to
    // the count, and U+4E13, met once and last, is among the five.
    EXPECT_TRUE(Holds(warning->message, "shown as '?': U+4E2D")) << warning->message;
    EXPECT_TRUE(Holds(warning->message, " and 5 more")) << warning->message;
    EXPECT_FALSE(Holds(warning->message, "U+4E13")) << warning->message;
}

TEST_F(ManPages, APageTheFormatterFailsOnIsReportedAndLeftOut) {
    Page("fopen.3", "fopen \\- open a stream", "");
    // The include names a file that does not exist, so the page is found but cannot be rendered.
    // Such a page must cost only itself: the import goes on and gives a warning, not an error.
    Write("dangling.3", ".so man3/missing.3\n");
    const hc::Compiled c = Import({"3"});
    ASSERT_FALSE(c.Failed());
    const auto sections = Sections(c);
    EXPECT_TRUE(sections.contains("FOPEN"));
    EXPECT_FALSE(sections.contains("DANGLING"));
    const bool reported = std::any_of(c.diagnostics.begin(), c.diagnostics.end(), [](const hc::Diagnostic& d) {
        return d.kind == hc::Diagnostic::Kind::Warning && Holds(d.file, "dangling.3") && Holds(d.message, "left out");
    });
    EXPECT_TRUE(reported);
}

TEST_F(ManPages, NoPageFoundOrNoneRenderedIsAnError) {
    Page("fopen.3", "fopen \\- open a stream", "");
    Write("dangling.2", ".so man2/missing.2\n");
    // Section 9 has no file at all, while section 2 has one, dangling.2, that fails to render.
    // fopen.3 would render, but it is of neither section and does not save the import. A failed
    // page is an error here because no other is left.
    const struct {
        const char* section;
        const char* says;
    } cases[] = {{"9", "no page of the sections asked"}, {"2", "rendered none of the pages"}};
    for (const auto& k : cases) {
        hc::man::Options options;
        options.sections = {k.section};
        options.searchPath = std::vector<std::filesystem::path>{root / "man"};
        const hc::Compiled c = hc::man::Import(options);
        EXPECT_TRUE(c.Failed()) << k.section;
        EXPECT_TRUE(c.data.empty()) << k.section;
        const bool said = std::any_of(c.diagnostics.begin(), c.diagnostics.end(), [&](const hc::Diagnostic& d) {
            return d.kind == hc::Diagnostic::Kind::Error && Holds(d.message, k.says);
        });
        EXPECT_TRUE(said) << k.section;
    }
}

}  // namespace
