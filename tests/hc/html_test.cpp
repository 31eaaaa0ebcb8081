// Help on the web: the pages show what the viewer on the simulated PC shows,
// cell for cell, their links lead where it goes, their names are safe, and
// the command line writes the folder whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli_fixture.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "hc/hc.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"
#include "writer/cp866.h"
#include "web_page.h"

namespace {

namespace fs = std::filesystem;
using test::WebPage;

// Page rows and screen rows share one numbering: row 0 is the status line, row 1 the top line,
// rows 2 to 23 the 22 text rows, and row 24 the bottom line. A page may have more text rows than
// the screen, so there the bottom line is simply the last row.
constexpr unsigned FirstTextRow = 2, TextRows = 22, Columns = 80;
// The screen attribute of a link in the text rows; ExpectSameWindow takes a cell of this attribute
// to be one that must have an href on the page, and a cell of another to have none.
constexpr std::uint8_t LinkAttribute = 0x1E;

// Sections whose texts show each rule of the rows; "\x05" opens a link,
// "\x04" ends it, "\r" ends a line. The heading of a section takes its
// first link mark, as the compiler's do.
struct Case {
    const char* name;
    std::string text;
};
// Put before a text, this uses up the first link mark as the heading, so that the marks after it
// are left as real links.
const std::string Head = "\x05head\x04\r";
// Literals are split after a code such as "\x05" because C++ would read a following a to f or
// digit as part of the escape. The zero byte of ESCAPES is added as a string of its own, since a
// literal turned into a string ends at its first zero. In ROWEND 74 dots and the 7 characters of
// "fopen()" come to 81, more than the 80 columns, so the link cannot end on the row it starts on.
const Case Cases[] = {
    {"ROW77", std::string(77, 'x') + "\rnext\r"},
    {"ROW78", std::string(77, 'x') + "Y\rnext\r"},
    {"ROW200", std::string(77, 'a') + "L" + std::string(77, 'b') + "L" + std::string(44, 'c') + "\r"},
    {"MARKS", Head + "\x05" "abc\x04" "def\x07" "acc\x06" "txt\x05" "\r" "after\r"},
    {"FIRSTLINK", "plain \x05" "first\x04 then \x05" "fopen\x04\r"},
    {"ROWEND", Head + std::string(74, '.') + "\x05" "fopen()\x04 on\r"},
    {"ESCAPES", Head + "\x08" "41\x08" "0d\x08" "ef\x08" "3c<&>\x01\x02\x03\t\n\xFF" + std::string(1, '\0') + "z\r"},
    {"ADJACENT", Head + "\x05" "FO\x04\x05" "PEN\x04 and \x05" "a\x04\x05" "b\x04\r"},
    {"LOOKUP", Head + "\x05" "fopen()\x04 \x05" "ab\x04 \x05" "abx\x04 \x05" "a\x04 \x05" "\xAF\xAB\xA8\xE2\xA0\x04 \x05" "nothing\x04 \x05" "  \x04\r"},
    {"HEXEND", Head + "end\x08" "4"},
    {"EMPTY", ""},
};

// A, AB, FOPEN and the Cyrillic name are the targets that the links in Cases look up, so removing
// or renaming one changes where those links lead and the count in LinksLeadWhereTheViewerGoes.
writer::DataFileSource Help() {
    writer::DataFileSource help;
    help.defaultText = "\x05" "Contents\x04\r\x05" "fopen\x04\r";
    help.sections = {{"A", "\x05" "A\x04\rsection a\r"},
                     {"AB", "\x05" "AB\x04\rsection ab\r"},
                     {"FOPEN", "\x05" "FOPEN\x04\rsection fopen\r"},
                     {"\x8F\x8B\x88\x92", "\x05\x8F\x8B\x88\x92\x04\rsection plit\r"}};  // ПЛИТ
    for (const Case& c : Cases) help.sections.push_back({c.name, c.text});
    std::string lines = Head;
    // Every seventh line ends in a link: 7, 14, 21, 28 and 35. With the heading and the final Z,
    // which has no line end, the section comes to 42 lines.
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + (i % 7 ? "" : " \x05" "fopen\x04") + "\r";
    help.sections.push_back({"LONG", lines + "Z"});
    return help;
}

std::map<std::string, writer::Bytes> Pages(const writer::Bytes& data, const std::string& title) {
    std::map<std::string, writer::Bytes> pages;
    // emplace gives false for a file name already in the map, so two pages of the same name fail
    // here instead of one hiding the other.
    for (auto& [file, bytes] : hc::HtmlPages(data, title)) EXPECT_TRUE(pages.emplace(file, bytes).second) << file;
    return pages;
}

// One help file is seen two ways: opened by the viewer on the simulated PC, and turned into pages
// by hc::HtmlPages. Open must have run before Show, Page or Read is of use, and a test that
// changes the help file has to open it again and fill `pages` anew.
class Web : public ::testing::Test {
protected:
    rig::Pc pc;
    writer::Bytes data;
    std::map<std::string, writer::Bytes> pages;

    void SetUp() override { Open(rig::Cp866(u8"Справка")); }
    // Both files have to be on the PC before the viewer opens the help. The bytes are then read
    // back from the PC, so the pages come from the same data the viewer has. A failed ASSERT
    // returns from this function only, leaving `pages` as it was.
    void Open(const std::string& title) {
        pc.WriteHelp("HELP.HLP", Help());
        pc.WriteInfo({{"C:\\HELP.HLP", title}});
        ASSERT_TRUE(test::OpenHelp(pc));
        data = pc.ReadFile("HELP.HLP");
        pages = Pages(data, title);
    }
    // Goes the way of a lookup: the name is put in the buffer the viewer reads, and the lookup
    // shows the section found. An empty name brings up the default text, whose page is
    // default.html.
    void Show(const std::string& name) {
        std::strcpy(copy::Self().nameBuffer, name.c_str());
        ASSERT_TRUE(viewer::LookUpAndShow());
    }
    // A missing page is reported and gives a WebPage without rows, which the size check in
    // ExpectSameWindow then stops before a row is read.
    WebPage Page(const std::string& name) {
        auto it = pages.find(hc::HtmlPageFile(name));
        if (it == pages.end()) {
            ADD_FAILURE() << "no page for " << name;
            return {};
        }
        return Read(it->second);
    }
    // The colours of the cells depend on the style sheet, so it is taken from the same export;
    // at() throws if the export has none.
    WebPage Read(const writer::Bytes& html) { return test::ReadWebPage(html, pages.at("velkar.css")); }

    // The viewer's window (rows 1..24) against the page: its top line, 22 of
    // its text rows from `from` on, its bottom line.
    void ExpectSameWindow(const WebPage& page, unsigned from = 0) {
        // Three rows besides the text: status, top line and bottom line. With `from` at 0 this
        // asks for 25 rows, so the page of even an empty section has to be filled up to a whole
        // window.
        ASSERT_GE(page.rows.size(), from + TextRows + 3u);
        const std::string screen = test::Screen(pc.machine);
        // Starts at 1, as the status line of a page has links of its own and is not compared with
        // the screen.
        for (unsigned r = 1; r <= FirstTextRow + TextRows; ++r) {
            const bool text = r >= FirstTextRow && r < FirstTextRow + TextRows;
            // With `from` at 19, screen row 2 is held against page row 21 and screen row 23
            // against page row 42, while the top and bottom lines stay the page's second and last
            // rows.
            const auto& row = r == 1 ? page.rows[1] : text ? page.rows[r + from] : page.rows.back();
            ASSERT_EQ(row.size(), Columns) << "row " << r;
            for (unsigned c = 0; c < Columns; ++c) {
                const std::uint8_t ch = test::CharOf(screen, r, c), attr = test::AttrOf(screen, r, c);
                EXPECT_EQ(row[c].glyph, cp866::Glyph(ch)) << "row " << r << " column " << c;
                EXPECT_EQ(row[c].colours, test::PcColours(attr)) << "row " << r << " column " << c;
                if (text) {
                    // Checked both ways: a link cell without an href fails, and so does an href on
                    // plain text. The frame lines are left out, as the attribute is taken to mean
                    // a link only in the text.
                    EXPECT_EQ(!row[c].href.empty(), attr == LinkAttribute) << "row " << r << " column " << c;
                }
            }
        }
    }
};

TEST_F(Web, PagesShowWhatTheViewerShows) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Show(c.name);
        ExpectSameWindow(Page(c.name));
    }
    Show("");
    ExpectSameWindow(Page(""));
}

TEST_F(Web, APageHoldsTheWholeTextToItsLastRow) {
    Show("LONG");
    const WebPage page = Page("LONG");
    ASSERT_EQ(page.rows.size(), 3u + 42u) << "status, top line, 42 lines, bottom line";
    ExpectSameWindow(page);
    // The last line has no line end: the viewer's last page ends above it.
    viewer::ShowLastPage();
    // 42 - 1 - 22 is 19: the window shows the lines from the twentieth to the forty-first and
    // leaves the Z below it.
    ExpectSameWindow(page, 42 - 1 - TextRows);
}

// A text that expands to more than the viewer's text region holds ends where
// the region does; a first link mark too far into it stays a link.
TEST_F(Web, APageHoldsWhatTheViewerHoldsOfALongText) {
    constexpr int LateLink = 2046;  // its line starts at byte 16368
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        char line[9];
        // Each line is 7 digits and a line end, 8 bytes, and the link's line is 8 bytes too, so
        // line i starts at byte 8 * i. The ninth byte of the buffer is for the closing zero. The
        // numbers start again after 500 lines, which gives the encoder repeats to shorten.
        std::snprintf(line, sizeof line, "%07d\r", i % 500);
        text += i == LateLink ? "\x05" "fopen\x04\r" : line;
    }
    const writer::Bytes coded = writer::LzssEncode(writer::Bytes(text.begin(), text.end()));
    // The length field keeps its two top bits for the kind of storage, so a coded text has 14 bits
    // for its size and must stay below 4000h bytes.
    ASSERT_LT(coded.size(), 0x4000u);
    // The file is built by hand: the default text's offset, 21, in four bytes, then its coded size
    // in two with the storage bit 80h set, then the first byte of a name node.
    writer::Bytes file = {21, 0, 0, 0, std::uint8_t(coded.size()), std::uint8_t(0x80 | (coded.size() >> 8)), 'Z'};
    // The zeros complete the node Z: no text, no sibling and no child. The 6 bytes of the header
    // and the 15 of the node make 21, the offset given above for the text.
    file.resize(21);
    file.insert(file.end(), coded.begin(), coded.end());
    pc.WriteFile("HELP.HLP", file);
    ASSERT_TRUE(test::OpenHelp(pc));
    Show("");
    viewer::ShowLastPage();
    // The pages made in SetUp are of the former file, so they are replaced before one is read.
    pages = Pages(file, rig::Cp866(u8"Справка"));
    const WebPage page = Read(pages.at("default.html"));
    ASSERT_EQ(page.rows.size(), 3u + 16384u / 8u);
    ExpectSameWindow(page, 16384u / 8u - TextRows);
}

// Each link of a page, selected and followed on the simulated PC, shows the
// section whose page it leads to.
TEST_F(Web, LinksLeadWhereTheViewerGoes) {
    unsigned followed = 0;
    for (const char* name : {"LOOKUP", "ADJACENT", "ROWEND", "FIRSTLINK", "LONG", ""}) {
        const WebPage page = Page(name);
        for (unsigned r = FirstTextRow; r < FirstTextRow + TextRows && r + 1 < page.rows.size(); ++r)
            for (unsigned c = 0; c < Columns; ++c) {
                const std::string& href = page.rows[r][c].href;
                // Only the first cell of a run with the same href is followed. A link that goes on
                // in the next row is followed again from there, while touching links to one target
                // count as a single run.
                if (href.empty() || (c > 0 && page.rows[r][c - 1].href == href)) continue;
                SCOPED_TRACE(std::string(name) + " row " + std::to_string(r) + " column " + std::to_string(c) + " to " + href);
                // The link followed before has left the viewer in another section, so the section
                // is shown afresh for each link.
                Show(name);
                viewer::FindLinkForward(core::work::Attr(r, c));
                ASSERT_TRUE(core::ViewFlag(core::view::LinkSelected));
                // The search runs forward from the cell, so a cell that is no link on the screen
                // would select a later one; the address must be that of this very cell.
                ASSERT_EQ(copy::Self().viewer.linkSelection, core::work::Attr(r, c));
                ASSERT_EQ(viewer::FollowLink(), viewer::Result::Continue);
                // Has to come before pages[href], which would add an empty page for an unknown
                // name.
                ASSERT_TRUE(pages.count(href));
                ExpectSameWindow(Read(pages[href]));
                ++followed;
            }
    }
    // The count keeps the test from passing when links are lost from the pages, since the loop
    // would then just follow fewer of them.
    EXPECT_EQ(followed, 15u);
}

TEST_F(Web, EveryPageLeadsToTheContentsAndTheIndex) {
    for (const auto& [file, bytes] : pages) {
        if (file == "velkar.css") continue;
        SCOPED_TRACE(file);
        const WebPage page = Read(bytes);
        EXPECT_EQ(page.styleSheet, "velkar.css");
        EXPECT_EQ(page.viewport, "width=device-width, initial-scale=1") << "pages read on a phone";
        ASSERT_FALSE(page.rows.empty());
        std::vector<std::string> status;
        // Takes each target once for its run of cells; blank cells between do not start a new
        // entry.
        for (const test::WebCell& cell : page.rows[0])
            if (!cell.href.empty() && (status.empty() || status.back() != cell.href)) status.push_back(cell.href);
        EXPECT_EQ(status, (std::vector<std::string>{"default.html", "index.html"}));
        EXPECT_NE(page.title.find(cp866::ToUtf8(rig::Cp866(u8"Справка"))), std::string::npos) << page.title;
        EXPECT_EQ(page.selectedColours, test::PcColours(0x70));
    }
}

TEST_F(Web, TheIndexListsEveryPageContentsFirstThenByName) {
    const WebPage index = Read(pages.at("index.html"));
    std::vector<std::string> listed;
    for (std::size_t r = FirstTextRow; r + 1 < index.rows.size(); ++r)
        for (std::size_t c = 0; c < Columns; ++c)
            if (const std::string& href = index.rows[r][c].href; !href.empty() && (c == 0 || index.rows[r][c - 1].href != href))
                listed.push_back(href);
    std::vector<std::string> expected{"default.html"};
    // A set of strings sorts by unsigned bytes, so A comes before AB, AB before ADJACENT, and the
    // name starting with 8Fh after those in Latin letters.
    std::set<std::string> names;
    for (const Case& c : Cases) names.insert(c.name);
    names.insert({"A", "AB", "FOPEN", "\x8F\x8B\x88\x92", "LONG"});
    for (const std::string& n : names) expected.push_back(hc::HtmlPageFile(n));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(pages.size(), expected.size() + 2) << "the pages, the index and the style sheet";
}

class Titles : public Web {
protected:
    // Empty on purpose: each title is opened by the test itself, in place of the one title Web
    // sets.
    void SetUp() override {}
};

// Centred on the top line as the viewer centres it, or none at all.
TEST_F(Titles, SitOnTheTopLineAsInTheViewer) {
    // Both odd lengths (1, 77) and even ones (10, 76) are here, as centring rounds differently for
    // them. 77 is the longest title HtmlTitle accepts.
    for (const std::string& title : {std::string(), std::string("T"), std::string("ten chars."), std::string(76, 'w'),
                                    std::string(77, 'W')}) {
        SCOPED_TRACE(title.size());
        Open(title);
        Show("FOPEN");
        ExpectSameWindow(Page("FOPEN"));
    }
}

TEST(WebTitle, GivenOrListedForTheDataFileOrNone) {
    const writer::Bytes info = writer::BuildInfoFile(
        0, {{"C:\\HELP\\STDIO.HLP", "Stdio"}, {"GUIDE.HLP", rig::Cp866(u8"Путеводитель")}, {"A:X.HLP", "X"}});
    // `given` is the title from the command line in UTF-8, nullopt when there is none; `title` is
    // what is expected, in code page 866.
    struct Case {
        std::optional<std::string> given;
        bool withInfo;
        const char* file;
        std::string title;
    };
    // The listed path is matched by its file name alone, without regard to case: "stdio.hlp" finds
    // C:\HELP\STDIO.HLP, and X.HLP finds A:X.HLP, which has a drive and no backslash. A given
    // title wins over a listed one.
    const Case cases[] = {
        {std::nullopt, true, "stdio.hlp", "Stdio"},
        {std::nullopt, true, "GUIDE.HLP", rig::Cp866(u8"Путеводитель")},
        {std::nullopt, true, "X.HLP", "X"},
        {std::nullopt, true, "OTHER.HLP", ""},
        {std::nullopt, false, "STDIO.HLP", ""},
        {std::string("Своя"), true, "STDIO.HLP", rig::Cp866(u8"Своя")},
        {std::string(77, 'x'), false, "STDIO.HLP", std::string(77, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hc::HtmlTitle(c.given, c.withInfo ? std::optional(info) : std::nullopt, c.file), c.title) << c.file;
    EXPECT_EQ(hc::HtmlTitle(std::nullopt, writer::Bytes{'n', 'o'}, "STDIO.HLP"), "") << "no InfoFile: no title";
    // One character over the limit is refused, and so is the euro sign below, which code page 866
    // does not have.
    EXPECT_THROW(hc::HtmlTitle(std::string(78, 'x'), std::nullopt, "A.HLP"), std::invalid_argument);
    EXPECT_THROW(hc::HtmlTitle(std::string("€"), std::nullopt, "A.HLP"), std::invalid_argument);
}

TEST(WebFiles, NamesAreSafeAndDistinctForAnySectionName) {
    // Other bytes become an underscore and two hex digits. The underscore itself is coded too, or
    // the names "_" and "_5F" could not be told from coded bytes. The prefix "s-" keeps a section
    // INDEX apart from index.html even where file names ignore case.
    const std::pair<std::string, std::string> cases[] = {
        {"", "default.html"},
        {"FOPEN", "s-FOPEN.html"},
        {"INDEX", "s-INDEX.html"},
        {"../../ETC", "s-_2E_2E_2F_2E_2E_2FETC.html"},
        {"A B\\C:", "s-A_20B_5CC_3A.html"},
        {"_", "s-_5F.html"},
        {"_5F", "s-_5F5F.html"},
        {"\x8F\x8B\x88\x92", "s-_8F_8B_88_92.html"},
        {"\x01\x0D\xFF", "s-_01_0D_FF.html"},
    };
    std::set<std::string> files;
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(hc::HtmlPageFile(name), file);
        files.insert(file);
    }
    EXPECT_EQ(files.size(), std::size(cases));
    // Any name: letters, digits and the few marks that every file system takes.
    for (int b = 1; b < 256; ++b) {
        // Starts at 1 because a zero ends a name. The small letters in the allowed set are those
        // of "s-" and ".html".
        const std::string file = hc::HtmlPageFile(std::string("A") + char(b) + "\xFF");
        EXPECT_EQ(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.shtml"), std::string::npos) << file;
    }
    // 64 bytes coded as three characters each make 192; with "s-" and ".html" that is 199, below
    // the 255 bytes common file systems allow.
    EXPECT_LT(hc::HtmlPageFile(std::string(64, '\xFF')).size(), 255u) << "the longest name a lookup reaches";
}

TEST(WebFiles, ASectionNoLookupReachesHasNoPage) {
    writer::DataFileSource help;
    help.defaultText = "contents\r";
    // The first name has 65 characters, one more than a lookup compares, so neither a page nor a
    // file name is expected for it.
    help.sections = {{std::string(65, 'L'), "too long a name\r"}, {"SHORT", "\x05" "short\x04\r"}};
    std::vector<std::string> files;
    for (const auto& page : hc::HtmlPages(writer::BuildDataFile(help), "")) files.push_back(page.first);
    EXPECT_EQ(files, (std::vector<std::string>{"velkar.css", "default.html", "s-SHORT.html", "index.html"}));
}

// A page is Russian when an eighth of its letters are Cyrillic, however much
// code it quotes; the viewer's own Russian lines say so on a page that is not.
TEST(WebLanguage, EachPageIsInTheLanguageOfItsText) {
    struct Case {
        const char* name;
        std::string text;
        const char* lang;
    };
    // QUOTES has 3 Cyrillic letters among 47, less than an eighth, so it is English; FEW has 7
    // among 18 and is Russian. NONE and EMPTY have no letters to count and come out as Russian.
    const Case cases[] = {
        {"EN", "An English page, as a man page is.\r", "en"},
        {"RU", rig::Cp866(u8"Русская страница.\r"), "ru"},
        {"MOSTLY", rig::Cp866(u8"Функция fopen открывает поток.\r"), "ru"},
        {"FEW", rig::Cp866(u8"fopen(3), fdopen: открыть\r"), "ru"},
        {"CODE", rig::Cp866(u8"fputc - записать знак\r int fputc(int c, FILE *stream);\r"), "ru"},
        {"QUOTES", rig::Cp866(u8"The word мир means peace in the example that follows here.\r"), "en"},
        {"NONE", "12 + 3 = 15\r", "ru"},
        {"EMPTY", "", "ru"},
    };
    writer::DataFileSource help;
    help.defaultText = "Contents of an English help file\r";
    for (const Case& c : cases) help.sections.push_back({c.name, c.text});
    std::map<std::string, writer::Bytes> pages;
    for (auto& [file, bytes] : hc::HtmlPages(writer::BuildDataFile(help), "")) pages.emplace(file, bytes);
    const writer::Bytes& css = pages.at("velkar.css");
    for (const Case& c : cases) {
        const WebPage page = test::ReadWebPage(pages.at(hc::HtmlPageFile(c.name)), css);
        EXPECT_EQ(page.lang, c.lang) << c.name;
        // An empty row language means the row takes the page's. On an English page the status line
        // is still Russian and has to say so itself.
        EXPECT_EQ(page.rowLangs.at(0), page.lang == "ru" ? "" : "ru") << c.name << ": the status line";
    }
    // The index lists English names and headings under its Russian heading.
    const WebPage index = test::ReadWebPage(pages.at("index.html"), css);
    EXPECT_EQ(index.lang, "en");
    EXPECT_EQ(index.rowLangs.at(2), "ru") << "the index's heading";
    EXPECT_EQ(index.rowLangs.at(3), "");
}

// The command line: a new folder made whole; one that exists written into
// only when it is empty or an earlier export's, and nothing else of it
// touched; on an error, nothing changed.
class WebCli : public hctest::CliFolder {
protected:
    void SetUp() override {
        writer::DataFileSource help;
        help.defaultText = "\x05" "Contents\x04\r\x05" "one\x04\r";
        help.sections = {{"ONE", "\x05" "one\x04\r"}};
        Write("HELP.HLP", writer::BuildDataFile(help));
    }
    // Equal numbers before and after a run show that the folder was written into and not replaced
    // by a new one. It is 0 when the path cannot be read, so a folder that is gone does not match.
    static ino_t Inode(const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // In the sorted order Listing gives. The first is the list of files the export wrote, by which
    // a later export knows what it may replace.
    const std::vector<std::string> written{".velkar-html", "default.html", "index.html", "s-ONE.html", "velkar.css"};
};

TEST_F(WebCli, WritesTheFolderAndAnEarlierOneWhereItIs) {
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP"), "--title", "Help"}), 0) << err.str();
    EXPECT_EQ(Listing(dir / "web"), written);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP", "web"})) << "no temporary folder left";
    EXPECT_NE(Read(dir / "web" / "s-ONE.html").find("<title>one - Help</title>"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "web").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A page of a section that is gone goes; the user's own file stays.
    writer::DataFileSource other;
    other.defaultText = "contents\r";
    other.sections = {{"GONE", "gone\r"}};
    Write("OTHER.HLP", writer::BuildDataFile(other));
    // The second export drops s-ONE.html, which the first one's list names, and adds s-GONE.html.
    ASSERT_EQ(Run({"--html", P("web"), P("OTHER.HLP")}), 0) << err.str();
    EXPECT_EQ(Listing(dir / "web"),
              (std::vector<std::string>{".velkar-html", "default.html", "index.html", "s-GONE.html", "velkar.css"}));
    // Added after the exports, so the list does not name it and the next run has to leave it
    // alone.
    std::ofstream(dir / "web" / "notes.txt") << "mine";
    ::chmod((dir / "web").c_str(), 0750);
    const ino_t inode = Inode(dir / "web");
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP")}), 0) << err.str();
    std::vector<std::string> withNotes = written;
    // Position 3 keeps the list sorted: notes.txt comes after index.html and before s-ONE.html.
    withNotes.insert(withNotes.begin() + 3, "notes.txt");
    EXPECT_EQ(Listing(dir / "web"), withNotes);
    EXPECT_EQ(Read(dir / "web" / "notes.txt"), "mine");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP", "OTHER.HLP", "web"}));
    EXPECT_EQ(Inode(dir / "web"), inode) << "the same folder";
    ASSERT_EQ(::stat((dir / "web").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u) << "the folder keeps its permissions";
}

// As mkdir -p would: the folders above a new one are made.
TEST_F(WebCli, MakesTheFoldersAboveANewFolder) {
    ASSERT_EQ(Run({"--html", P("html/stdio"), P("HELP.HLP")}), 0) << err.str();
    EXPECT_EQ(Listing(dir / "html" / "stdio"), written);
}

// The folder the user stands in stays the one the shell is in.
TEST_F(WebCli, WritesIntoTheCurrentFolderWhereItIs) {
    fs::create_directories(dir / "here");
    // The current folder belongs to the whole test process, so the results are kept in variables
    // and checked only after it is set back; an ASSERT in between would leave later tests in the
    // wrong folder.
    const fs::path was = fs::current_path();
    fs::current_path(dir / "here");
    const ino_t inode = Inode(".");
    const int first = Run({"--html", ".", P("HELP.HLP")});
    const std::string firstErr = err.str();
    const int again = Run({"--html", ".", P("HELP.HLP")});
    // Both are needed: had the folder been swapped for a new one, "." would still be the old
    // folder while the path led to the new one.
    const bool same = Inode(".") == inode && Inode(dir / "here") == inode;
    fs::current_path(was);
    EXPECT_EQ(first, 0) << firstErr;
    EXPECT_EQ(again, 0) << err.str();
    EXPECT_TRUE(same) << "the folder was replaced";
    EXPECT_EQ(Listing(dir / "here"), written);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP", "here"}));
}

TEST_F(WebCli, TakesTheTitleTheInfoFileBesideGives) {
    Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", rig::Cp866(u8"Моя справка")}}));
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP")}), 0) << err.str();
    // The InfoFile holds the title in code page 866 and the page has it in UTF-8, with the blanks
    // that set it off on the top line.
    EXPECT_NE(Read(dir / "web" / "index.html").find(" Моя справка "), std::string::npos);
}

TEST_F(WebCli, LeavesEverythingAsItWasOnAnError) {
    // Folders of the user's: files whose names pages have, with no list of an export's.
    fs::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "index.html") << "keep";
    fs::create_directories(dir / "site");
    std::ofstream(dir / "site" / "index.html") << "keep";
    // A list is there but does not name index.html, so that file counts as the user's, unlike in
    // "mine", where there is no list at all.
    std::ofstream(dir / "site" / ".velkar-html") << "# not listed here\n";
    // Three bytes are fewer than the six that hold the default text's offset and size.
    Write("BAD.HLP", writer::Bytes{1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--html", P("mine"), P("HELP.HLP")}, "mine: it holds index.html and no list of files written there"},
        {{"--html", P("site"), P("HELP.HLP")}, "site/index.html: a file of that name is there"},
        {{"--html", P("HELP.HLP"), P("HELP.HLP")}, "HELP.HLP"},
        {{"--html", P("web"), P("BAD.HLP")}, "BAD.HLP: not a well-formed data file"},
        {{"--html", P("web"), P("MISSING.HLP")}, "MISSING.HLP"},
        {{"--html", P("HELP.HLP/web"), P("HELP.HLP")}, "HELP.HLP"},
        {{"--html", P("web"), P("HELP.HLP"), "--title", std::string(78, 't')}, "longer than 77"},
    };
    // The folders are checked after each case, so what one case leaves behind is not blamed on the
    // next, and a "web" begun and given up would show in the listing.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 1) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(Listing(dir), (std::vector<std::string>{"BAD.HLP", "HELP.HLP", "mine", "site"})) << c.message;
        EXPECT_EQ(Listing(dir / "mine"), (std::vector<std::string>{"index.html"}));
        EXPECT_EQ(Read(dir / "mine" / "index.html"), "keep");
        EXPECT_EQ(Listing(dir / "site"), (std::vector<std::string>{".velkar-html", "index.html"}));
        EXPECT_EQ(Read(dir / "site" / "index.html"), "keep");
    }
}

TEST_F(WebCli, RefusesWhatTheOptionsCannotMean) {
    // In order: no data file, a title without --html, a source file besides the data file, an
    // output file besides the folder, and --list together with --html.
    const std::vector<std::string> cases[] = {
        {"--html", P("web")},
        {"--title", "T", P("HELP.HLP")},
        {"--html", P("web"), P("HELP.HLP"), "guide.src"},
        {"--html", P("web"), P("HELP.HLP"), "-o", P("x")},
        {"--html", P("web"), P("HELP.HLP"), "--info", P("VELKAR.INI"), "--list"},
    };
    for (const auto& args : cases) {
        // Status 2 is for a command line that makes no sense, 1 for work that failed. The listing
        // at the end shows that neither "web" nor "x" was made.
        EXPECT_EQ(Run(args), 2) << args[0] << " " << args.back();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP"}));
}

}  // namespace
