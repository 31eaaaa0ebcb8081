// The window: status line, frame, title, the palette with and without a screen driver, its restore.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

using core::work::RecordTitle;

// SetUpWindow is left to each test, because title, palette and driver have to be in place before
// it runs.
class Window : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override { pc.machine.LoadProgram(""); }

    viewer::State& V() { return copy::Self().viewer; }
    void Title(std::string_view title) {
        for (std::size_t i = 0; i < title.size(); ++i)
            core::WorkView().SetByte(static_cast<std::uint16_t>(RecordTitle + i), static_cast<std::uint8_t>(title[i]));
        // The zero byte ends the title; for an empty title it is the first byte.
        core::WorkView().SetByte(static_cast<std::uint16_t>(RecordTitle + title.size()), 0);
    }
    std::uint8_t Char(unsigned r, unsigned c) { return pc.machine.CellChar(0, r, c); }
    std::uint8_t Attr(unsigned r, unsigned c) { return pc.machine.CellAttr(0, r, c); }

    // Every frame cell, expected characters and attribute.
    void ExpectFrame(const std::uint8_t (&chars)[6], std::uint8_t attr) {
        using namespace viewer;
        EXPECT_EQ(Char(1, 0), chars[TopLeft]);
        EXPECT_EQ(Char(1, 79), chars[TopRight]);
        EXPECT_EQ(Char(24, 0), chars[BottomLeft]);
        EXPECT_EQ(Char(24, 79), chars[BottomRight]);
        for (unsigned c = 1; c <= 78; ++c) {
            EXPECT_EQ(Char(1, c), chars[Horizontal]) << "column " << c;
            EXPECT_EQ(Char(24, c), chars[Horizontal]) << "column " << c;
        }
        for (unsigned r = 2; r <= 23; ++r) {
            EXPECT_EQ(Char(r, 0), chars[Vertical]) << "row " << r;
            EXPECT_EQ(Char(r, 79), chars[Vertical]) << "row " << r;
            EXPECT_EQ(Attr(r, 0), attr);
            EXPECT_EQ(Attr(r, 79), attr);
        }
        // Columns 0 and 79 are included, so the corners have their attribute checked too.
        for (unsigned c = 0; c <= 79; ++c) {
            EXPECT_EQ(Attr(1, c), attr) << "column " << c;
            EXPECT_EQ(Attr(24, c), attr) << "column " << c;
        }
    }
};

// Arrays compared directly would compare addresses; as vectors their contents are compared, and
// int makes them print as numbers.
template <std::size_t N> std::vector<int> Bytes(const std::uint8_t (&a)[N]) { return {a, a + N}; }

// In the order of the viewer's frame indices: top left, bottom left, top right, bottom right,
// horizontal, vertical. The codes are the double-line characters of the DOS code page.
constexpr std::uint8_t DoubleFrame[6] = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

TEST_F(Window, DefaultWindowWithoutAScreenDriver) {
    // Page 1 is made active first, so the check below shows that SetUpWindow goes to page 0.
    pc.machine.SetActivePage(1);
    Title("");
    viewer::SetUpWindow();
    EXPECT_EQ(pc.machine.ActivePage(), 0);
    const std::string status = pc.Row(0);
    EXPECT_EQ(status, rig::Cp866(u8" F1 - Помощь │ VELKAR") + std::string(59, ' '));
    // The vertical bar must be the single byte of code page 866, not its three bytes of UTF-8.
    EXPECT_EQ(static_cast<std::uint8_t>(status[13]), 0xB3);
    for (unsigned c = 0; c < 80; ++c) EXPECT_EQ(Attr(0, c), 0x1B);
    ExpectFrame(DoubleFrame, 0x1F);
    for (unsigned r = 2; r <= 23; ++r)
        for (unsigned c = 1; c <= 78; ++c) {
            EXPECT_EQ(Char(r, c), ' ');
            EXPECT_EQ(Attr(r, c), 0x1B);
        }
    test::PutText("a\x05" "link\r");
    viewer::RenderPage();
    EXPECT_EQ(Attr(2, 2), 0x1B);
    EXPECT_EQ(Attr(2, 3), 0x1E);
}

TEST_F(Window, MonochromeAttributesLeaveTheMarginInTheFillAttribute) {
    // Without a driver SetUpWindow keeps these two values, as the render below shows.
    V().palette[viewer::TextAttr] = 0x03;  // as start-up sets them on a monochrome display
    V().palette[viewer::AccentAttr] = 0x01;
    Title("");
    viewer::SetUpWindow();
    test::PutText("t\x07" "a\r");
    viewer::RenderPage();
    EXPECT_EQ(Attr(2, 2), 0x03);
    EXPECT_EQ(Attr(2, 3), 0x01);
    EXPECT_EQ(Attr(2, 4), 0x03);
    // Column 1 is not written by the text: it is cleared in the fill attribute, which stays 0x1B
    // when the palette differs.
    for (unsigned r = 2; r <= 23; ++r) EXPECT_EQ(Attr(r, 1), 0x1B) << "row " << r;
}

TEST_F(Window, TitleIsCentredOnRowOne) {
    struct Case {
        unsigned length;
        unsigned blankBefore;  // column of the leading blank
    };
    // The title has a blank on each side and starts at (80 - (length + 2)) / 2, rounded down:
    // length 1 gives 77 / 2 = 38, 10 gives 34, 76 gives 1. With 77 it takes columns 0 to 78 and
    // covers the left corner.
    static constexpr Case cases[] = {{1, 38}, {10, 34}, {76, 1}, {77, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string title;
        for (unsigned i = 0; i < c.length; ++i) title += static_cast<char>('a' + i % 26);
        Title(title);
        viewer::SetUpWindow();
        const std::string row = pc.Row(1);
        std::string want(80, static_cast<char>(0xCD));
        want[0] = static_cast<char>(0xC9);
        want[79] = static_cast<char>(0xBB);
        // This comes after the corners are set, as the longest title replaces the left one.
        want.replace(c.blankBefore, c.length + 2, " " + title + " ");
        EXPECT_EQ(row, want);
        for (unsigned col = 0; col < 80; ++col) EXPECT_EQ(Attr(1, col), 0x1F);
    }
}

TEST_F(Window, EmptyTitleLeavesAnUnbrokenFrameLine) {
    // With no title the two blanks around it are not drawn either.
    Title("");
    viewer::SetUpWindow();
    ExpectFrame(DoubleFrame, 0x1F);
}

TEST_F(Window, TitleWithoutTerminatorStaysOnRowOne) {
    // The whole record and what follows it without a zero byte.
    for (std::uint16_t i = 0; i < 200; ++i) core::WorkView().SetByte(static_cast<std::uint16_t>(RecordTitle + i), 'T');
    viewer::SetUpWindow();
    // The title is cut at 77 characters, which with its two blanks leaves just the right corner of
    // the row.
    EXPECT_EQ(pc.Row(1), " " + std::string(77, 'T') + " " + std::string(1, static_cast<char>(0xBB)));
    // The cells around row 1 show that the title ran neither on into row 2 nor over the start of
    // row 0.
    EXPECT_EQ(Char(2, 0), 0xBA);
    EXPECT_EQ(Char(2, 1), ' ');
    EXPECT_EQ(Char(0, 0), ' ');
}

// A driver whose table maps each code c to c + 1; colours D[i] = 0x40 + i.
sim::ScreenDriverSetup Driver(std::uint8_t status = 0x20, std::uint8_t capability = 0x08) {
    // The default arguments have both bits that the table needs, 20h in status and 08h in
    // capability.
    sim::ScreenDriverSetup d;
    d.status = status;
    d.capability = capability;
    // The cast makes code 255 map to 0.
    for (unsigned c = 0; c < 256; ++c) d.table[c] = static_cast<std::uint8_t>(c + 1);
    for (unsigned i = 0; i < 11; ++i) d.colours[i] = static_cast<std::uint8_t>(0x40 + i);
    return d;
}

TEST_F(Window, ScreenDriverTableTranslatesStatusLineTextAndClearingButNotFrameOrTitle) {
    pc.machine.InstallScreenDriver(Driver());
    Title("Ab");
    viewer::SetUpWindow();
    const std::string status = rig::Cp866(u8" F1 - Помощь │ VELKAR");
    for (unsigned c = 0; c < 80; ++c) {
        // Behind the 21 characters of the text the row is blank, and the table turns these blanks
        // into 0x21 as well.
        const std::uint8_t plain = c < status.size() ? static_cast<std::uint8_t>(status[c]) : ' ';
        EXPECT_EQ(Char(0, c), plain + 1) << "column " << c;
        EXPECT_EQ(Attr(0, c), 0x46);
    }
    // Frame characters looked up once, shown as looked up.
    constexpr std::uint8_t looked[6] = {0xCA, 0xC9, 0xBC, 0xBD, 0xCE, 0xBB};
    // A title of 2 characters starts at column (80 - 4) / 2 = 38 and is shown untranslated.
    EXPECT_EQ(pc.Row(1).substr(38, 4), " Ab ");
    EXPECT_EQ(Char(24, 40), looked[viewer::Horizontal]);
    EXPECT_EQ(Char(1, 0), looked[viewer::TopLeft]);
    EXPECT_EQ(Char(5, 79), looked[viewer::Vertical]);
    EXPECT_EQ(Char(24, 79), looked[viewer::BottomRight]);
    // The colours come by index: the frame has D[0], links D[2], text and cleared cells D[5], the
    // status line D[6].
    EXPECT_EQ(Attr(24, 79), 0x40);
    EXPECT_EQ(Char(5, 1), ' ' + 1);
    EXPECT_EQ(Attr(5, 1), 0x45);

    test::PutText("x\x08" "41\x05" "k\r");
    viewer::RenderPage();
    // Translation comes after marks and escapes are worked out: x gives y, the escaped 41h is A
    // and gives B, k gives l, and the padding blank gives an exclamation mark.
    EXPECT_EQ(pc.Row(2).substr(2, 4), "yBl!");
    EXPECT_EQ(Attr(2, 2), 0x45);
    EXPECT_EQ(Attr(2, 4), 0x42);
    const std::uint8_t* palette = V().palette;
    EXPECT_EQ(palette[viewer::AccentAttr], 0x41);
    EXPECT_EQ(palette[viewer::SelectedAttr], 0x44);
    EXPECT_EQ(palette[viewer::HelpBoxAttr], 0x4A);
    // The shadow is not taken from D: it is 0x07 with a driver and 0x03 without one, as the test
    // of rejected drivers shows.
    EXPECT_EQ(palette[viewer::ShadowAttr], 0x07);
}

TEST(WindowDriver, WithoutBothBitsGivesColoursOnly) {
    struct Case {
        std::uint8_t status, capability;
    };
    // Either bit missing is enough to refuse the table. The last pair has the other bits set, so
    // the decision must rest on 20h and 08h themselves.
    static constexpr Case cases[] = {{0x00, 0x08}, {0x20, 0x00}, {0xDF, 0xF7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.status) << " " << int(c.capability));
        rig::Pc fresh;
        fresh.machine.LoadProgram("");
        // An earlier activation took a table.
        fresh.machine.InstallScreenDriver(Driver());
        // The restore brings back palette and frame characters but leaves the table in memory, so
        // the second set-up has to ignore an old table and not just find none.
        viewer::SetUpWindow();
        viewer::RestorePalette();
        fresh.machine.InstallScreenDriver(Driver(c.status, c.capability));
        core::WorkView().SetByte(RecordTitle, 0);
        viewer::SetUpWindow();
        // F and not G, so the text is untranslated, while the attribute is still the driver's
        // D[6].
        EXPECT_EQ(fresh.machine.CellChar(0, 0, 1), 'F');
        EXPECT_EQ(fresh.machine.CellAttr(0, 0, 1), 0x46);
        EXPECT_EQ(fresh.machine.CellChar(0, 1, 0), 0xC9);
        EXPECT_EQ(fresh.machine.CellAttr(0, 1, 0), 0x40);
        EXPECT_EQ(fresh.machine.CellChar(0, 5, 1), ' ');
        EXPECT_EQ(fresh.machine.CellAttr(0, 5, 1), 0x45);
    }
}

TEST(WindowDriver, NoneWithoutTheMarkOrBelowOffset100h) {
    struct Case {
        const char* name;
        bool mark;
        std::uint16_t entry;
    };
    // Each case breaks one condition and meets the other: the mark must be there, and the entry
    // offset must be at least 100h.
    static constexpr Case cases[] = {{"no mark", false, 0x0100}, {"offset below 100h", true, 0x00FE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Pc fresh;
        fresh.machine.LoadProgram("");
        sim::ScreenDriverSetup d = Driver();
        d.mark = c.mark;
        d.entryOffset = c.entry;
        fresh.machine.InstallScreenDriver(d);
        core::WorkView().SetByte(RecordTitle, 0);
        viewer::SetUpWindow();
        EXPECT_EQ(fresh.machine.CellChar(0, 0, 1), 'F');
        // 0x1B and not 0x46: a driver that is not accepted gives no colours either.
        EXPECT_EQ(fresh.machine.CellAttr(0, 0, 1), 0x1B);
        EXPECT_EQ(fresh.machine.CellChar(0, 1, 0), 0xC9);
        EXPECT_EQ(fresh.machine.CellAttr(0, 1, 0), 0x1F);
        EXPECT_EQ(copy::Self().viewer.palette[viewer::ShadowAttr], 0x03);
    }
}

TEST_F(Window, RestorePaletteBringsBackPaletteAndFrameButNotTheFillAttribute) {
    // A copy by value, since V() refers to the state that changes below.
    const viewer::State before = V();
    pc.machine.InstallScreenDriver(Driver());
    viewer::SetUpWindow();
    viewer::RestorePalette();
    EXPECT_EQ(Bytes(V().palette), Bytes(before.palette));
    EXPECT_EQ(Bytes(V().frameChars), Bytes(before.frameChars));
    // D[5] stays in the fill attribute, and the table stays loaded, so 41h still gives 42h; code
    // that runs after the restore cannot count on the old values of these two.
    EXPECT_EQ(V().fillAttribute, 0x45);
    EXPECT_EQ(V().translationTable[0x41], 0x42);
}

TEST_F(Window, SecondSetUpBacksUpWhatTheFirstProduced) {
    pc.machine.InstallScreenDriver(Driver());
    viewer::SetUpWindow();
    // Each set-up saves the current palette and frame characters over the previous backup. The
    // first call turns C9h into CAh, the second saves that CAh, and the restore goes back to it
    // and not to C9h. To get the original values back, a restore has to come between two set-ups.
    viewer::SetUpWindow();
    viewer::RestorePalette();
    EXPECT_EQ(V().palette[viewer::FrameAttr], 0x40);
    EXPECT_EQ(V().frameChars[viewer::TopLeft], 0xCA);
}

}  // namespace
