// Link selection: moves between links, scrolling at the page's edges, page keys, following a link, bounded walks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

using core::work::TextStart;
using Handler = viewer::Result (*)();

// "[" starts a link and "]" ends it; each string is one line.
std::string Page(const std::vector<std::string>& lines) {
    // The brackets are replaced wherever they occur, so a test line cannot show a bracket of its
    // own.
    std::string text;
    for (const std::string& line : lines) {
        for (char c : line) text += c == '[' ? '\x05' : c == ']' ? '\x04' : c;
        text += '\r';
    }
    return text;
}

// Lines "line 1".."line n", with a link "[Ki]" on each line i listed.
std::vector<std::string> Numbered(unsigned n, std::vector<unsigned> links = {}) {
    std::vector<std::string> lines;
    for (unsigned i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    for (unsigned i : links) lines[i - 1] = "[K" + std::to_string(i) + "]";
    return lines;
}

// A line as the page shows it.
std::string Shown(std::string line) {
    // The marks take no cell on the screen: in "aaa [up1] [up2]" the text up2 starts 8 cells into
    // the line, in column 10.
    std::erase(line, '[');
    std::erase(line, ']');
    return line;
}

// Gives SelectLastLinkOnPage the signature of a key handler, so that Press can run it between
// unpainting and painting.
viewer::Result SelectLast() {
    viewer::SelectLastLinkOnPage();
    return viewer::Result::Continue;
}

// The pages tested are put straight into the text buffer by Show, and text_ keeps a copy from
// which lines are counted. The help file matters only when a link is followed.
class Links : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override {
        writer::DataFileSource help;
        help.defaultText = "default\r";
        help.sections = {{"ABC", "the abc section\r"}, {"LINK", "the link section\r"}};
        pc.WriteHelp("HELP.HLP", help);
        pc.WriteInfo({{"C:\\HELP.HLP", "Links"}});
        ASSERT_TRUE(test::OpenHelp(pc));
    }
    viewer::State& V() { return copy::Self().viewer; }

    void Show(const std::vector<std::string>& lines, unsigned topLine = 1) {
        // Stored before anything else, because LineStart and TopLine count the \r in text_ and are
        // right only while the buffer holds the same text.
        text_ = Page(lines);
        test::PutText(text_);
        viewer::ShowFromTop();
        V().pageTop = LineStart(topLine);
        viewer::RenderPage();
        viewer::PaintSelection();
    }
    std::uint16_t LineStart(unsigned line) {
        std::size_t at = 0;
        for (unsigned i = 1; i < line; ++i) at = text_.find('\r', at) + 1;
        return static_cast<std::uint16_t>(TextStart + at);
    }
    // The reverse of LineStart: one more than the number of \r before pageTop.
    unsigned TopLine() {
        unsigned line = 1;
        for (std::size_t at = 0; TextStart + at < V().pageTop; ++at) line += text_[at] == '\r';
        return line;
    }
    // A key as the loop runs it: unpainted, handled, painted again.
    viewer::Result Press(Handler handler) {
        // Painting gives the selected link another attribute than the other links have. It is
        // taken back first, so the handler meets the link in its ordinary colour.
        viewer::UnpaintSelection();
        const viewer::Result result = handler();
        viewer::PaintSelection();
        return result;
    }
    // The characters shown in the selected attribute, or "" when none.
    std::string SelectedText() { return test::SelectedText(pc.machine); }
    // linkSelection is the offset of an attribute byte, one past its character, in rows of 160
    // bytes. 0x143 gives 322, which is row 2 with 2 bytes left over, so column 1.
    std::pair<unsigned, unsigned> Selection() {
        const unsigned offset = V().linkSelection - 1;
        return {offset / 160, offset % 160 / 2};
    }

    std::string text_;
};

TEST_F(Links, PageWithoutLinksScrollsUntilTheEndOrTheTopIsOnScreen) {
    Show(Numbered(30));
    struct Case {
        Handler key;
        unsigned presses;
        unsigned topLine;
    };
    static constexpr Case cases[] = {
        {viewer::Down, 3, 4}, {viewer::Right, 10, 9}, {viewer::Up, 2, 7}, {viewer::Left, 10, 1},
    };
    for (const Case& c : cases) {
        for (unsigned i = 0; i < c.presses; ++i) Press(c.key);
        EXPECT_EQ(TopLine(), c.topLine);
        EXPECT_FALSE(core::ViewFlag(core::view::LinkSelected));
        EXPECT_EQ(SelectedText(), "");
    }
    // Without a selected link Enter does nothing: no view is pushed and the page stays.
    EXPECT_EQ(Press(viewer::FollowLink), viewer::Result::Continue);
    EXPECT_EQ(V().historyTop, 0);
    EXPECT_EQ(TopLine(), 1);
}

TEST_F(Links, LeftAndRightGoThroughTheLinksInReadingOrder) {
    Show({"[one] two [three]", "plain", "   [four]"});
    EXPECT_EQ(SelectedText(), "one");
    struct Step {
        Handler key;
        const char* selected;
    };
    static constexpr Step steps[] = {
        {viewer::Right, "three"}, {viewer::Right, "four"},
        {viewer::Right, "four"},  // the end is on screen: the selection stays
        {viewer::Left, "three"},  {viewer::Left, "one"},
        {viewer::Left, "one"},  // the top is on screen
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Press(s.key), viewer::Result::Continue);
        EXPECT_EQ(SelectedText(), s.selected);
    }
    EXPECT_EQ(TopLine(), 1);
}

TEST_F(Links, UpAndDownGoToTheNeighbouringRowsLinks) {
    Show({"[a]        [b]", "      [c]", "x", "[d]   [e]", "[f] [g]"});
    struct Step {
        Handler key;
        const char* selected;
    };
    // From a: Down takes the first link after the row, whatever its column.
    static constexpr Step steps[] = {
        {viewer::Down, "c"}, {viewer::Down, "d"}, {viewer::Right, "e"}, {viewer::Up, "c"},
        {viewer::Up, "b"},   {viewer::Up, "a"},   {viewer::Down, "c"},  {viewer::Down, "d"},
        {viewer::Down, "f"}, {viewer::Down, "g"},  // no row below: Right
    };
    // Up takes the last link of the nearest row above that has one: from e it skips the "x" row to
    // c, then goes to b rather than a. With no row above, Up on b acts as Left and gives a. Down
    // from d goes to f and passes over e, which is on the same row.
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(SelectedText(), s.selected);
    }
}

TEST_F(Links, UpWithoutLinksAboveFallsBackToLeft) {
    Show({"x", "y", "z", "[p] [q]"});
    Press(viewer::Right);
    ASSERT_EQ(SelectedText(), "q");
    Press(viewer::Up);
    EXPECT_EQ(SelectedText(), "p");
}

TEST_F(Links, RightOnTheLastLinkScrollsOneLine) {
    std::vector<std::string> lines = Numbered(30, {5, 22, 23});
    Show(lines);
    Press(SelectLast);
    ASSERT_EQ(SelectedText(), "K22");
    Press(viewer::Right);  // line 23, with a link, comes onto row 23
    EXPECT_EQ(TopLine(), 2);
    EXPECT_EQ(SelectedText(), "K23");
    EXPECT_EQ(Selection(), std::make_pair(23u, 2u));
    Press(viewer::Right);  // line 24 has none: the last link on the page
    EXPECT_EQ(TopLine(), 3);
    EXPECT_EQ(SelectedText(), "K23");
    EXPECT_EQ(Selection(), std::make_pair(22u, 2u));
}

TEST_F(Links, RightOnALinkEndingAtRow23Column78NeverLeavesTheTextRows) {
    std::vector<std::string> lines = Numbered(30, {23});
    // 72 letters fill columns 2 to 73, so the link's end coincides with the end of the text row. A
    // walk looking for the next link has nothing left on this row.
    lines[21] = std::string(72, 'x') + "[LINK5]";  // columns 74..78 of row 23
    Show(lines);
    // A search past row 23 would meet these.
    for (unsigned c = 0; c < 80; ++c) core::WorkView().SetByte(core::work::Attr(24, c), V().palette[viewer::LinkAttr]);
    Press(SelectLast);
    ASSERT_EQ(Selection(), std::make_pair(23u, 74u));
    Press(viewer::Right);
    EXPECT_EQ(TopLine(), 2);
    // The link found must be the one scrolled onto row 23, not the attributes planted on row 24.
    EXPECT_EQ(SelectedText(), "K23");
    EXPECT_EQ(Selection(), std::make_pair(23u, 2u));
}

TEST_F(Links, LeftOnTheFirstLinkScrollsOneLineBack) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* selected;
        std::pair<unsigned, unsigned> at;
    };
    const Case cases[] = {
        {"the new top row has links", {"aaa [up1] [up2]", "[first]", "b", "c"}, "up2", {2, 10}},
        {"the new top row has none", {"aaa", "[first]", "b", "c"}, "first", {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = c.lines;
        for (unsigned i = 0; i < 30; ++i) lines.push_back("more");
        Show(lines, 2);
        ASSERT_EQ(SelectedText(), "first");
        Press(viewer::Left);
        EXPECT_EQ(TopLine(), 1);
        EXPECT_EQ(SelectedText(), c.selected);
        // With links on the new top row its last one is chosen, as reading order demands. Without
        // any, "first" stays selected and is now one row lower, on row 3.
        EXPECT_EQ(Selection(), c.at);
    }
}

TEST_F(Links, PageKeysMoveTwentyOneLinesAndChooseTheSelection) {
    std::vector<unsigned> linked;
    for (unsigned i = 4; i <= 60; i += 4) linked.push_back(i);
    struct Case {
        const char* name;
        unsigned fromLine;
        Handler key;
        unsigned topLine;
        const char* selected;
    };
    static constexpr Case cases[] = {
        {"PgDn from the top", 1, viewer::PageDown, 22, "K24"},
        {"PgDn stops when the end comes on screen", 35, viewer::PageDown, 39, "K40"},
        {"PgDn with the end on screen", 39, viewer::PageDown, 39, "K60"},
        {"PgUp in the middle", 30, viewer::PageUp, 9, "K28"},
        {"PgUp stops at the top", 10, viewer::PageUp, 1, "K20"},
        {"PgUp with the top on screen", 1, viewer::PageUp, 1, "K4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(Numbered(60, linked), c.fromLine);
        EXPECT_EQ(Press(c.key), viewer::Result::Continue);
        EXPECT_EQ(TopLine(), c.topLine);
        EXPECT_EQ(SelectedText(), c.selected);
        EXPECT_EQ(V().measureOnly, 0);
        // The page is drawn: row 2 shows the new top line.
        const std::string first = Numbered(60, linked)[c.topLine - 1];
        EXPECT_EQ(pc.Row(2).substr(2, Shown(first).size()), Shown(first));
    }
}

TEST_F(Links, HomeAndEnd) {
    Show(Numbered(60, {8, 12, 56, 58}), 20);
    Press(viewer::End);
    EXPECT_EQ(TopLine(), 39);
    EXPECT_EQ(SelectedText(), "K58");
    // Home is run without Press, because linkSelection has to be read before the painting. It is
    // then 0x143, row 2, column 1, the cell before the text, and PaintSelection gets from there to
    // K8 on row 9.
    viewer::UnpaintSelection();
    viewer::Home();
    EXPECT_EQ(TopLine(), 1);
    EXPECT_EQ(V().linkSelection, 0x143);
    viewer::PaintSelection();
    EXPECT_EQ(SelectedText(), "K8");
}

TEST_F(Links, EndWithTheEndOnScreenOnlyMovesTheSelection) {
    Show({"[first] text", "[middle]", "[last] and more"});
    pc.machine.PutText(0, 10, 40, "#", 0x1B);  // a redraw would remove it
    Press(viewer::End);
    EXPECT_EQ(SelectedText(), "last");
    EXPECT_EQ(pc.machine.CellChar(0, 10, 40), '#');
}

TEST_F(Links, EnterTakesTheLinksTextFromTheScreen) {
    struct Case {
        const char* name;
        std::string line;
        unsigned selectColumn;  // a cell of the link
        std::string expected;
    };
    // The selected cell need not be the link's first: column 5 is the "k" of LINK, so the name
    // must be gathered backwards as well as forwards.
    const Case cases[] = {
        {"lower case is upper-cased", "see [abc] here", 6, "ABC"},
        {"two links without a gap are one", "[li][nk] x", 5, "LINK"},
        {"seventy characters give sixty-four", "[" + std::string(70, 'q') + "]", 2, std::string(64, 'Q')},
        {"cyrillic", "[" + rig::Cp866(u8"абв") + "]", 3, rig::Cp866(u8"АБВ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one saved view.
        V().historyTop = 0;
        Show({"top line", c.line});
        viewer::UnpaintSelection();
        copy::Self().viewer.linkSelection = core::work::Attr(3, c.selectColumn);
        // FollowLink acts only on a selected link, and the selection was set by hand here, so the
        // flag has to be set too.
        core::SetViewFlag(core::view::LinkSelected);
        const std::uint16_t selection = V().linkSelection;
        // The help file has no section for the last two names, and the result is still Continue:
        // an unknown name is not a failed look-up.
        EXPECT_EQ(viewer::FollowLink(), viewer::Result::Continue);
        EXPECT_EQ(std::string(copy::Self().nameBuffer), c.expected);
        EXPECT_EQ(V().historyTop, 1);
        // The view left is saved with the link as its selection.
        std::uint16_t top = 0;
        ASSERT_TRUE(viewer::PopView(top));
        EXPECT_EQ(top, TextStart);
        EXPECT_EQ(V().linkSelection, selection);
    }
}

TEST_F(Links, EnterShowsTheSectionFound) {
    Show({"go to [abc]"});
    EXPECT_EQ(Press(viewer::FollowLink), viewer::Result::Continue);
    // The new section starts at its own top, whatever page was shown before.
    EXPECT_EQ(pc.Row(2).substr(2, 15), "the abc section");
    EXPECT_EQ(V().pageTop, TextStart);
}

TEST_F(Links, FailedLookupBehindEnterLeavesWithThePushedView) {
    Show({"go to [abc]"});
    pc.controls.FailNext(sim::FileOp::Read);
    EXPECT_EQ(Press(viewer::FollowLink), viewer::Result::Leave);
    // The view is pushed before the look-up, so it stays in the history when the read fails.
    EXPECT_EQ(V().historyTop, 1);
}

TEST_F(Links, PaintAndUnpaintCoverTheWholeLink) {
    Show({"ab [link] cd [other]"});
    EXPECT_EQ(SelectedText(), "link");
    viewer::UnpaintSelection();
    EXPECT_EQ(SelectedText(), "");
    // "ab " takes columns 2 to 4, so the link covers columns 5 to 8. Column 9 is the blank after
    // it and must not take the link's colour.
    for (unsigned c = 5; c <= 8; ++c) EXPECT_EQ(pc.machine.CellAttr(0, 2, c), V().palette[viewer::LinkAttr]);
    EXPECT_EQ(pc.machine.CellAttr(0, 2, 9), V().palette[viewer::TextAttr]);
}

// With a driver's palette in which link, text, frame and fill are one value,
// every key still keeps to rows 2..23.
TEST(LinksWithEqualAttributes, NoWalkLeavesTheTextRows) {
    struct Case {
        const char* name;
        std::uint8_t selected;
    };
    static constexpr Case cases[] = {{"selected differs", 0x70}, {"selected equal too", 0x1E}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that neither the palette nor the screen of the first
        // case reaches the second.
        rig::Pc pc;
        rig::LoadStartedCopy(pc);
        viewer::State& v = copy::Self().viewer;
        for (auto slot : {viewer::TextAttr, viewer::FrameAttr, viewer::LinkAttr, viewer::StatusAttr})
            v.palette[slot] = 0x1E;
        v.palette[viewer::SelectedAttr] = c.selected;
        v.fillAttribute = 0x1E;
        // Called after the palette is changed, so that the window is drawn with the equal
        // attributes.
        viewer::SetUpWindow();
        test::PutText(Page(Numbered(40, {3, 30})));
        viewer::ShowFromTop();
        // Characters and attributes of rows 0, 1 and 24, the rows around the text; a key that
        // writes outside its area changes one of them.
        auto rows = [&] {
            std::string s[3];
            unsigned i = 0;
            for (unsigned r : {0u, 1u, 24u}) {
                for (unsigned col = 0; col < 80; ++col)
                    s[i] += {static_cast<char>(pc.machine.CellChar(0, r, col)),
                             static_cast<char>(pc.machine.CellAttr(0, r, col))};
                ++i;
            }
            return std::vector<std::string>(s, s + 3);
        };
        const std::vector<std::string> before = rows();
        for (Handler key : {viewer::Up, viewer::Down, viewer::Left, viewer::Right, viewer::PageDown, viewer::Down,
                            viewer::Right, viewer::PageUp, viewer::Up, viewer::Left, viewer::End, viewer::Home}) {
            viewer::PaintSelection();
            viewer::UnpaintSelection();
            key();
            // 0x141 is the attribute byte of row 2, column 0, and 0xEFF that of row 23, column 79.
            // A walk that finds no change of attribute to stop at must still end between them.
            EXPECT_GE(v.linkSelection, 0x141);
            EXPECT_LE(v.linkSelection, 0xEFF);
        }
        viewer::PaintSelection();
        EXPECT_EQ(rows(), before);
    }
}

}  // namespace
