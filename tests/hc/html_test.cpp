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
#include "core/copy.h"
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

constexpr unsigned FirstTextRow = 2, TextRows = 22, Columns = 80;
constexpr std::uint8_t LinkAttribute = 0x1E;

// Sections whose texts show each rule of the rows; "\x05" opens a link,
// "\x04" ends it, "\r" ends a line. The heading of a section takes its
// first link mark, as the compiler's do.
struct Case {
    const char* name;
    std::string text;
};
const std::string Head = "\x05head\x04\r";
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

writer::DataFileSource Help() {
    writer::DataFileSource help;
    help.defaultText = "\x05" "Contents\x04\r\x05" "fopen\x04\r";
    help.sections = {{"A", "\x05" "A\x04\rsection a\r"},
                     {"AB", "\x05" "AB\x04\rsection ab\r"},
                     {"FOPEN", "\x05" "FOPEN\x04\rsection fopen\r"},
                     {"\x8F\x8B\x88\x92", "\x05\x8F\x8B\x88\x92\x04\rsection plit\r"}};  // ПЛИТ
    for (const Case& c : Cases) help.sections.push_back({c.name, c.text});
    std::string lines = Head;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + (i % 7 ? "" : " \x05" "fopen\x04") + "\r";
    help.sections.push_back({"LONG", lines + "Z"});
    return help;
}

std::map<std::string, writer::Bytes> Pages(const writer::Bytes& data, const std::string& title) {
    std::map<std::string, writer::Bytes> pages;
    for (auto& [file, bytes] : hc::HtmlPages(data, title)) EXPECT_TRUE(pages.emplace(file, bytes).second) << file;
    return pages;
}

class Web : public ::testing::Test {
protected:
    rig::Pc pc;
    writer::Bytes data;
    std::map<std::string, writer::Bytes> pages;

    void SetUp() override { Open(rig::Cp866(u8"Справка")); }
    void Open(const std::string& title) {
        pc.WriteHelp("HELP.HLP", Help());
        pc.WriteInfo({{"C:\\HELP.HLP", title}});
        ASSERT_TRUE(test::OpenHelp(pc));
        data = pc.ReadFile("HELP.HLP");
        pages = Pages(data, title);
    }
    void Show(const std::string& name) {
        std::strcpy(core::Self().nameBuffer, name.c_str());
        ASSERT_TRUE(viewer::LookUpAndShow());
    }
    WebPage Page(const std::string& name) {
        auto it = pages.find(hc::HtmlPageFile(name));
        if (it == pages.end()) {
            ADD_FAILURE() << "no page for " << name;
            return {};
        }
        return test::ReadWebPage(it->second);
    }

    // The viewer's window (rows 1..24) against the page: its top line, 22 of
    // its text rows from `from` on, its bottom line.
    void ExpectSameWindow(const WebPage& page, unsigned from = 0) {
        ASSERT_GE(page.rows.size(), from + TextRows + 3u);
        const std::string screen = test::Screen(pc.machine);
        for (unsigned r = 1; r <= FirstTextRow + TextRows; ++r) {
            const bool text = r >= FirstTextRow && r < FirstTextRow + TextRows;
            const auto& row = r == 1 ? page.rows[1] : text ? page.rows[r + from] : page.rows.back();
            ASSERT_EQ(row.size(), Columns) << "row " << r;
            for (unsigned c = 0; c < Columns; ++c) {
                const std::uint8_t ch = test::CharOf(screen, r, c), attr = test::AttrOf(screen, r, c);
                EXPECT_EQ(row[c].glyph, cp866::Glyph(ch)) << "row " << r << " column " << c;
                EXPECT_EQ(row[c].colours, test::PcColours(attr)) << "row " << r << " column " << c;
                if (text) {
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
    ExpectSameWindow(page, 42 - 1 - TextRows);
}

// A text that expands to more than the viewer's text region holds ends where
// the region does; a first link mark too far into it stays a link.
TEST_F(Web, APageHoldsWhatTheViewerHoldsOfALongText) {
    constexpr int LateLink = 2046;  // its line starts at byte 16368
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        char line[9];
        std::snprintf(line, sizeof line, "%07d\r", i % 500);
        text += i == LateLink ? "\x05" "fopen\x04\r" : line;
    }
    const writer::Bytes coded = writer::LzssEncode(writer::Bytes(text.begin(), text.end()));
    ASSERT_LT(coded.size(), 0x4000u);
    writer::Bytes file = {21, 0, 0, 0, std::uint8_t(coded.size()), std::uint8_t(0x80 | (coded.size() >> 8)), 'Z'};
    file.resize(21);
    file.insert(file.end(), coded.begin(), coded.end());
    pc.WriteFile("HELP.HLP", file);
    ASSERT_TRUE(test::OpenHelp(pc));
    Show("");
    viewer::ShowLastPage();
    const WebPage page = test::ReadWebPage(Pages(file, rig::Cp866(u8"Справка")).at("default.html"));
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
                if (href.empty() || (c > 0 && page.rows[r][c - 1].href == href)) continue;
                SCOPED_TRACE(std::string(name) + " row " + std::to_string(r) + " column " + std::to_string(c) + " to " + href);
                Show(name);
                viewer::FindLinkForward(core::work::Attr(r, c));
                ASSERT_TRUE(core::ViewFlag(core::view::LinkSelected));
                ASSERT_EQ(core::Self().viewer.linkSelection, core::work::Attr(r, c));
                ASSERT_EQ(viewer::FollowLink(), viewer::Result::Continue);
                ASSERT_TRUE(pages.count(href));
                ExpectSameWindow(test::ReadWebPage(pages[href]));
                ++followed;
            }
    }
    EXPECT_EQ(followed, 15u);
}

TEST_F(Web, EveryPageLeadsToTheContentsAndTheIndex) {
    for (const auto& [file, bytes] : pages) {
        SCOPED_TRACE(file);
        const WebPage page = test::ReadWebPage(bytes);
        ASSERT_FALSE(page.rows.empty());
        std::vector<std::string> status;
        for (const test::WebCell& cell : page.rows[0])
            if (!cell.href.empty() && (status.empty() || status.back() != cell.href)) status.push_back(cell.href);
        EXPECT_EQ(status, (std::vector<std::string>{"default.html", "index.html"}));
        EXPECT_NE(page.title.find(cp866::ToUtf8(rig::Cp866(u8"Справка"))), std::string::npos) << page.title;
        EXPECT_EQ(page.selectedColours, test::PcColours(0x70));
    }
}

TEST_F(Web, TheIndexListsEveryPageContentsFirstThenByName) {
    const WebPage index = test::ReadWebPage(pages.at("index.html"));
    std::vector<std::string> listed;
    for (std::size_t r = FirstTextRow; r + 1 < index.rows.size(); ++r)
        for (std::size_t c = 0; c < Columns; ++c)
            if (const std::string& href = index.rows[r][c].href; !href.empty() && (c == 0 || index.rows[r][c - 1].href != href))
                listed.push_back(href);
    std::vector<std::string> expected{"default.html"};
    std::set<std::string> names;
    for (const Case& c : Cases) names.insert(c.name);
    names.insert({"A", "AB", "FOPEN", "\x8F\x8B\x88\x92", "LONG"});
    for (const std::string& n : names) expected.push_back(hc::HtmlPageFile(n));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(pages.size(), expected.size() + 1);
}

class Titles : public Web {
protected:
    void SetUp() override {}
};

// Centred on the top line as the viewer centres it, or none at all.
TEST_F(Titles, SitOnTheTopLineAsInTheViewer) {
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
    struct Case {
        std::optional<std::string> given;
        bool withInfo;
        const char* file;
        std::string title;
    };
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
    EXPECT_THROW(hc::HtmlTitle(std::string(78, 'x'), std::nullopt, "A.HLP"), std::invalid_argument);
    EXPECT_THROW(hc::HtmlTitle(std::string("€"), std::nullopt, "A.HLP"), std::invalid_argument);
}

TEST(WebFiles, NamesAreSafeAndDistinctForAnySectionName) {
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
        EXPECT_TRUE(hc::IsHtmlPageFile(file)) << file;
        files.insert(file);
    }
    EXPECT_EQ(files.size(), std::size(cases));
    EXPECT_LT(hc::HtmlPageFile(std::string(64, '\xFF')).size(), 255u) << "the longest name a lookup reaches";
    for (const char* other : {"notes.txt", "s-.html", "s-fopen.html", "s-_2.html", "s-_2G.html", "S-A.html", "index.htm"})
        EXPECT_FALSE(hc::IsHtmlPageFile(other)) << other;
}

TEST(WebFiles, ASectionNoLookupReachesHasNoPage) {
    writer::DataFileSource help;
    help.defaultText = "contents\r";
    help.sections = {{std::string(65, 'L'), "too long a name\r"}, {"SHORT", "\x05" "short\x04\r"}};
    std::vector<std::string> files;
    for (const auto& page : hc::HtmlPages(writer::BuildDataFile(help), "")) files.push_back(page.first);
    EXPECT_EQ(files, (std::vector<std::string>{"default.html", "s-SHORT.html", "index.html"}));
}

// The command line: the folder written whole, replaced whole, or not touched.
class WebCli : public hctest::CliFolder {
protected:
    void SetUp() override {
        writer::DataFileSource help;
        help.defaultText = "\x05" "Contents\x04\r\x05" "one\x04\r";
        help.sections = {{"ONE", "\x05" "one\x04\r"}};
        Write("HELP.HLP", writer::BuildDataFile(help));
    }
};

TEST_F(WebCli, WritesTheFolderAndReplacesAnEarlierOneWhole) {
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP"), "--title", "Help"}), 0) << err.str();
    const std::vector<std::string> written{"default.html", "index.html", "s-ONE.html"};
    EXPECT_EQ(Listing(dir / "web"), written);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP", "web"})) << "no temporary folder left";
    EXPECT_NE(Read(dir / "web" / "s-ONE.html").find("<title>one - Help</title>"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "web").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A page of a section that is gone goes with the old folder.
    std::ofstream(dir / "web" / "s-GONE.html") << "old";
    ::chmod((dir / "web").c_str(), 0750);
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP")}), 0) << err.str();
    EXPECT_EQ(Listing(dir / "web"), written);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP", "web"}));
    ASSERT_EQ(::stat((dir / "web").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u) << "a replaced folder keeps its permissions";
}

TEST_F(WebCli, TakesTheTitleTheInfoFileBesideGives) {
    Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", rig::Cp866(u8"Моя справка")}}));
    ASSERT_EQ(Run({"--html", P("web"), P("HELP.HLP")}), 0) << err.str();
    EXPECT_NE(Read(dir / "web" / "index.html").find(" Моя справка "), std::string::npos);
}

TEST_F(WebCli, LeavesEverythingAsItWasOnAnError) {
    fs::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "notes.txt") << "keep";
    std::ofstream(dir / "mine" / "index.html") << "keep";
    Write("BAD.HLP", writer::Bytes{1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--html", P("mine"), P("HELP.HLP")}, "notes.txt"},
        {{"--html", P("HELP.HLP"), P("HELP.HLP")}, "HELP.HLP"},
        {{"--html", P("web"), P("BAD.HLP")}, "BAD.HLP: not a well-formed data file"},
        {{"--html", P("web"), P("MISSING.HLP")}, "MISSING.HLP"},
        {{"--html", P("no/web"), P("HELP.HLP")}, "no/web"},
        {{"--html", P("web"), P("HELP.HLP"), "--title", std::string(78, 't')}, "longer than 77"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 1) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(Listing(dir), (std::vector<std::string>{"BAD.HLP", "HELP.HLP", "mine"})) << c.message;
        EXPECT_EQ(Listing(dir / "mine"), (std::vector<std::string>{"index.html", "notes.txt"}));
        EXPECT_EQ(Read(dir / "mine" / "index.html"), "keep");
    }
}

TEST_F(WebCli, RefusesWhatTheOptionsCannotMean) {
    const std::vector<std::string> cases[] = {
        {"--html", P("web")},
        {"--title", "T", P("HELP.HLP")},
        {"--html", P("web"), P("HELP.HLP"), "guide.src"},
        {"--html", P("web"), P("HELP.HLP"), "-o", P("x")},
        {"--html", P("web"), P("HELP.HLP"), "--info", P("VELKAR.INI"), "--list"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 2) << args[0] << " " << args.back();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"HELP.HLP"}));
}

}  // namespace
