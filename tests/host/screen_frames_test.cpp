// The screen's frames: the bytes that bring a terminal from one page to the
// next, fed to libvterm, give exactly the page, in every look and placement;
// and they are short: looks carried, blanks erased, moved rows scrolled.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>
#include <vterm.h>

#include "host/capabilities.h"
#include "host/charset.h"
#include "host/screen.h"
#include "rig/cp866.h"
#include "writer/cp866.h"

namespace {

using host::Capabilities;
using host::PageBytes;
using host::PageColumns;
using host::PageRows;
using Page = std::array<std::uint8_t, PageBytes>;

// xterm-256color's entry, as its terminfo source gives it.
const std::map<std::string, std::string> Xterm = {
    {"smcup", "\x1b[?1049h\x1b[22;0;0t"}, {"rmcup", "\x1b[?1049l\x1b[23;0;0t"}, {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?12l\x1b[?25h"}, {"bel", "\x07"}, {"clear", "\x1b[H\x1b[2J"}, {"sgr0", "\x1b(B\x1b[m"},
    {"bold", "\x1b[1m"}, {"smul", "\x1b[4m"}, {"blink", "\x1b[5m"}, {"rev", "\x1b[7m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"cuf1", "\x1b[C"}, {"cuf", "\x1b[%p1%dC"}, {"hpa", "\x1b[%i%p1%dG"},
    {"cud1", "\n"},
    {"ech", "\x1b[%p1%dX"}, {"el", "\x1b[K"}, {"csr", "\x1b[%i%p1%d;%p2%dr"}, {"ind", "\n"},
    {"indn", "\x1b[%p1%dS"}, {"ri", "\x1bM"}, {"rin", "\x1b[%p1%dT"}, {"il1", "\x1b[L"}, {"il", "\x1b[%p1%dL"},
    {"dl1", "\x1b[M"}, {"dl", "\x1b[%p1%dM"}, {"smglr", "\x1b[?69h\x1b[%i%p1%d;%p2%ds"}, {"mgc", "\x1b[?69l"}, {"smacs", "\x1b(0"}, {"rmacs", "\x1b(B"},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
};

// A terminal description made from a table, some of its strings taken
// away, its flags and colours given.
struct Description {
    std::map<std::string, std::string> strings = Xterm;
    bool bce = true;
    int colours = 256;
};

Capabilities Describe(const Description& d) {
    static const Description* current;
    current = &d;
    return Capabilities::From({
        [](const char* name) -> const char* {
            auto at = current->strings.find(name);
            return at == current->strings.end() ? nullptr : at->second.c_str();
        },
        [](const char* name) { return std::string(name) == "bce" ? current->bce : std::string(name) == "am" || std::string(name) == "xenl"; },
        [](const char* name) { return std::string(name) == "colors" ? current->colours : 0; },
    });
}

Capabilities Without(std::initializer_list<const char*> names, bool bce = true, int colours = 256) {
    Description d;
    for (const char* n : names) d.strings.erase(n);
    d.bce = bce;
    d.colours = colours;
    return Describe(d);
}

// The viewer's page: status row, frame, 22 text rows of a long text from
// `first` on, with links (1Eh) and accents (1Dh) on the text (1Bh).
constexpr std::uint8_t Status = 0x70, FrameLook = 0x1F, Text = 0x1B, Link = 0x1E, Accent = 0x1D;

void Put(Page& p, int row, int column, const std::string& cp866, std::uint8_t attr) {
    for (std::size_t i = 0; i < cp866.size() && column + static_cast<int>(i) < PageColumns; ++i) {
        const std::size_t at = 2 * (static_cast<std::size_t>(row) * PageColumns + column + i);
        p[at] = static_cast<std::uint8_t>(cp866[i]);
        p[at + 1] = attr;
    }
}

Page ViewerPage(int first, const std::string& status = " F1 help") {
    Page p;
    for (std::size_t i = 0; i < p.size(); i += 2) p[i] = ' ', p[i + 1] = Text;
    Put(p, 0, 0, status + std::string(80, ' '), Status);
    Put(p, 1, 0, rig::Cp866(u8"╔") + std::string(78, '\xCD') + rig::Cp866(u8"╗"), FrameLook);
    Put(p, 24, 0, rig::Cp866(u8"╚") + std::string(78, '\xCD') + rig::Cp866(u8"╝"), FrameLook);
    for (int r = 2; r < 24; ++r) {
        Put(p, r, 0, rig::Cp866(u8"║"), FrameLook);
        Put(p, r, 79, rig::Cp866(u8"║"), FrameLook);
        const int line = first + r - 2;
        if (line % 7 == 6) continue;  // an empty line
        const std::string words = line % 2 ? rig::Cp866(u8"Строка ") : "Line ";
        Put(p, r, 2 + line % 3, words + std::to_string(line) + std::string(static_cast<std::size_t>(line % 5 * 9), '.'), Text);
        if (line % 3 == 0) Put(p, r, 40, "link" + std::to_string(line), Link);
        if (line % 4 == 1) Put(p, r, 55, rig::Cp866(u8"акцент"), Accent);
    }
    return p;
}

// The viewer's page of prose: each text row of unlike words, as in help
// text, where a row seldom shows what another showed in the same place.
Page ProsePage(int first) {
    static const char* const words[] = {"the", "viewer", "shows", "a", "section", "of", "help", "text",
                                        "with", "links", "and", "its", "frame", "printf", "format"};
    Page p = ViewerPage(first);
    for (int r = 2; r < 24; ++r) {
        Put(p, r, 1, std::string(78, ' '), Text);
        std::mt19937 pick(static_cast<unsigned>(first + r));  // the same line in any row
        std::string line;
        while (line.size() < 70) line += std::string(words[pick() % std::size(words)]) + ' ';
        Put(p, r, 2, line, Text);
    }
    return p;
}

// A terminal as libvterm keeps it.
class Terminal {
public:
    Terminal(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell Cell(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {row, column}, &cell);
        return cell;
    }
    int rows_, columns_;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

bool IsColour(const VTermColor& c, int index, bool foreground) {
    if (index < 0) return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index;
}

// Every cell of the terminal as the page placed in it shows it: the glyph,
// and the looks that show (on a blank: the background, reverse, underline).
void ExpectShows(const Terminal& t, const Page& page, host::Look look, const std::string& where) {
    const host::PagePlace place = host::PlacePage(t.rows_, t.columns_);
    ASSERT_TRUE(place.fits);
    int wrong = 0;
    for (int r = 0; r < t.rows_ && wrong < 5; ++r)
        for (int c = 0; c < t.columns_ && wrong < 5; ++c) {
            const VTermScreenCell cell = t.Cell(r, c);
            const int pr = r - place.top, pc = c - place.left;
            const bool inPage = pr >= 0 && pr < place.rows && pc >= 0 && pc < PageColumns;
            const std::size_t at = inPage ? 2 * static_cast<std::size_t>(pr * PageColumns + pc) : 0;
            const host::CellStyle s = inPage ? host::StyleFor(page[at + 1], look) : host::CellStyle{-1, -1};
            char32_t glyph = inPage ? cp866::Glyph(page[at]) : U' ';
            if (s.invisible) glyph = U' ';
            const char32_t shown = cell.chars[0] ? cell.chars[0] : U' ';
            const bool blank = glyph == U' ';
            bool same = shown == glyph && IsColour(cell.bg, s.background, false) &&
                        bool(cell.attrs.reverse) == s.reverse && bool(cell.attrs.underline) == s.underline;
            if (!blank || s.reverse)
                same = same && IsColour(cell.fg, s.foreground, true);
            if (!blank) same = same && bool(cell.attrs.bold) == s.bold && bool(cell.attrs.blink) == s.blink;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << where << ": cell " << r << "," << c << " shows U+" << std::hex << int(shown)
                              << " fg " << (VTERM_COLOR_IS_INDEXED(&cell.fg) ? int(cell.fg.indexed.idx) : -1)
                              << " bg " << (VTERM_COLOR_IS_INDEXED(&cell.bg) ? int(cell.bg.indexed.idx) : -1)
                              << ", wanted U+" << int(glyph) << " fg " << std::dec << s.foreground << " bg "
                              << s.background;
            }
        }
}

struct FrameCase {
    const char* what;
    Capabilities terminal;
    int rows = 25, columns = 80;
    bool noColour = false, monochrome = false;
    std::vector<Page> pages;
    bool sideMargins = false;  // the terminal has said it knows them
};

host::Look LookOf(const FrameCase& c) {
    if (c.monochrome) return host::Look::MonoAdapter;
    if (c.noColour || c.terminal.colours < 8) return host::Look::Plain;
    return c.terminal.colours >= 16 ? host::Look::Colour16 : host::Look::Colour8;
}

TEST(ScreenFrames, EachFrameFedToATerminalGivesExactlyThePage) {
    Page status = ViewerPage(0, " F1 help   line 22");
    Page selected = ViewerPage(0);
    Put(selected, 2, 40, "link0", 0x70);
    const std::vector<Page> moves = {ViewerPage(0), ViewerPage(1), ViewerPage(0), ViewerPage(21), ViewerPage(20),
                                     ViewerPage(23), ViewerPage(0), status, selected, ViewerPage(40),
                                     ProsePage(0), ProsePage(21), ProsePage(40), ProsePage(19)};
    const FrameCase cases[] = {
        {"xterm", Without({}), 25, 80, false, false, moves},
        {"80 x 24", Without({}), 24, 80, false, false, moves},
        {"centred in 30 x 100", Without({}), 30, 100, false, false, moves},
        {"without back-colour erase", Without({}, false), 25, 80, false, false, moves},
        {"without a scroll region", Without({"csr"}), 25, 80, false, false, moves},
        {"without a move to a column", Without({"hpa"}), 25, 80, false, false, moves},
        {"with side margins", Without({}), 25, 80, false, false, moves, true},
        {"with side margins, centred in 30 x 100", Without({}), 30, 100, false, false, moves, true},
        {"with side margins, without back-colour erase", Without({}, false), 25, 80, false, false, moves, true},
        {"without scrolling or erasing", Without({"csr", "il", "il1", "dl", "dl1", "ech", "el", "cuf", "cuf1", "hpa"}), 25,
         80, false, false, moves},
        {"eight colours", Without({}, true, 8), 25, 80, false, false, moves},
        {"no colour", Without({}), 25, 80, true, false, moves},
        {"monochrome adapter", Without({}), 25, 80, false, true, moves},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        host::Screen screen(c.terminal, c.noColour, host::Charset());
        screen.UseSideMargins(c.sideMargins);
        Terminal terminal(c.rows, c.columns);
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            std::string out;
            screen.Draw(out, c.pages[i].data(), c.monochrome, c.rows, c.columns);
            terminal.Feed(out);
            ExpectShows(terminal, c.pages[i], LookOf(c), "frame " + std::to_string(i));
            std::string again;
            screen.Draw(again, c.pages[i].data(), c.monochrome, c.rows, c.columns);
            EXPECT_EQ(again, "") << "frame " << i << " drawn twice";
        }
    }
}

// A terminal drawn over by someone else is drawn whole again after Invalidate.
TEST(ScreenFrames, AfterInvalidateEverythingIsDrawnAgain) {
    host::Screen screen(Without({}), false, host::Charset());
    Terminal terminal(25, 80);
    const Page page = ViewerPage(3);
    std::string out;
    screen.Draw(out, page.data(), false, 25, 80);
    terminal.Feed(out + "\x1b[5;5Hthe shell wrote here\x1b[44m\x1b[12;1H\x1b[2K");
    screen.Invalidate();
    out.clear();
    screen.Draw(out, page.data(), false, 25, 80);
    terminal.Feed(out);
    ExpectShows(terminal, page, host::Look::Colour16, "after Invalidate");
}

// A line up or down is the terminal's scrolling and one new row; a page is
// drawn in fewer bytes than the page's text would take written out.
TEST(ScreenFrames, MovedRowsAreScrolledAndLooksCarried) {
    struct Case {
        const char* what;
        int from, to;
        std::size_t most;  // drawn over, the 22 text rows take some 900 bytes
    };
    static constexpr Case cases[] = {
        {"a line down", 0, 1, 100},
        {"a line up", 1, 0, 100},
        {"three lines down", 5, 8, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Screen screen(Without({}), false, host::Charset());
        std::string out;
        screen.Draw(out, ViewerPage(c.from).data(), false, 25, 80);
        out.clear();
        screen.Draw(out, ViewerPage(c.to).data(), false, 25, 80);
        EXPECT_LE(out.size(), c.most) << out;
    }
    // A page down keeps the frame's sides still within the terminal's
    // margins, once the terminal has said it knows them, and only then.
    auto pageDown = [](bool sideMargins) {
        host::Screen screen(Without({}), false, host::Charset());
        screen.UseSideMargins(sideMargins);
        std::string out;
        screen.Draw(out, ProsePage(0).data(), false, 25, 80);
        out.clear();
        screen.Draw(out, ProsePage(21).data(), false, 25, 80);
        return out;
    };
    const std::string within = pageDown(true), drawn = pageDown(false);
    EXPECT_NE(within.find("\x1b[?69h\x1b[3;"), std::string::npos) << within;
    EXPECT_EQ(drawn.find("\x1b[?69h"), std::string::npos) << drawn;
    EXPECT_LT(within.size(), drawn.size());

    // Looks: one SGR for each change, with only what changes in it.
    host::Screen screen(Without({}), false, host::Charset());
    std::string out;
    screen.Draw(out, ViewerPage(0).data(), false, 25, 80);
    const std::string first = out.substr(out.find("\x1b[2J"));
    EXPECT_FALSE(std::regex_search(first, std::regex("\x1b\\[[0-9;]*m\x1b\\[[0-9;]*m"))) << "two SGR in a row";
    // Frame, text, links and accents differ in their foreground alone.
    EXPECT_EQ(out.find("\x1b[0;"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[93m"), std::string::npos) << out;
}

// A terminal smaller than 80 x 24 shows the request to enlarge it, once,
// and the page when it has grown.
TEST(ScreenFrames, TooSmallATerminalShowsTheRequestThenThePage) {
    host::Screen screen(Without({}), false, host::Charset());
    const Page page = ViewerPage(0);
    std::string out;
    screen.Draw(out, page.data(), false, 20, 60);
    EXPECT_NE(out.find("please make it larger"), std::string::npos);
    std::string again;
    screen.Draw(again, page.data(), false, 20, 60);
    EXPECT_EQ(again, "");
    Terminal terminal(24, 80);
    out.clear();
    screen.Draw(out, page.data(), false, 24, 80);
    terminal.Feed(out);
    ExpectShows(terminal, page, host::Look::Colour16, "enlarged");
}

// In ASCII the frame's lines come from the terminal's alternate set, which
// each frame leaves.
TEST(ScreenFrames, LinesTheSetLacksComeFromTheAlternateSet) {
    host::Screen screen(Without({}), false, host::Charset("ANSI_X3.4-1968"));
    std::string out;
    screen.Draw(out, ViewerPage(0).data(), false, 25, 80);
    Terminal terminal(25, 80);
    terminal.Feed(out);
    EXPECT_EQ(terminal.Cell(1, 0).chars[0], U'┌');
    EXPECT_EQ(terminal.Cell(1, 1).chars[0], U'─');
    EXPECT_EQ(terminal.Cell(5, 79).chars[0], U'│');
    EXPECT_EQ(terminal.Cell(2, 2).chars[0], U'L');
    EXPECT_EQ(out.rfind("\x1b(B"), out.size() - 3) << "the frame ends in the alternate set";
}

TEST(Expand, ParameterizedStringsAsTerminfoDefinesThem) {
    struct Case {
        const char* string;
        int p1, p2;
        const char* expanded;
    };
    static constexpr Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 3, 0, "\x1b[33m"},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 12, 0, "\x1b[94m"},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 200, 0, "\x1b[38;5;200m"},
        {"\x1b=%p1%' '%+%c%p2%' '%+%c", 1, 2, "\x1b=!\""},  // a vt52's cursor address
        {"\x1b[%p1%02d;%p2%3dH", 5, 7, "\x1b[05;  7H"},
        {"\x1b[H\x1b[J$<50>", 0, 0, "\x1b[H\x1b[J"},
        {"%p1%Pa%ga%ga%*%d", 7, 0, "49"},
        {"100%%", 0, 0, "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::Expand(c.string, c.p1, c.p2), c.expanded) << c.string;
}

TEST(Capabilities, AnsiLooksOnlyWhereEveryLookIsEcma48) {
    EXPECT_TRUE(Without({}).ansiLooks);
    Description vt52ish;
    vt52ish.strings["bold"] = "\x1b" "B";
    EXPECT_FALSE(Describe(vt52ish).ansiLooks);
    EXPECT_FALSE(Without({"cup"}).CanMoveCursor());
    const Capabilities scrollless = Without({}).WithoutScrolling();
    EXPECT_TRUE(scrollless.scrollRegion.empty() && scrollless.insertLines.empty() && !scrollless.lineFeedMovesDown);
}

}  // namespace
