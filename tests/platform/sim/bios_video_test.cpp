// BIOS video: modes, pages, a cursor per page, reading the character at the
// cursor, the equipment word, and DOS console output through the teletype.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace {

using sim::Machine;

// Builds fresh sim::Machine objects and works each from two sides. The platform:: calls take no
// machine argument and act on the machine that is alive, while the machine's own methods set up or
// show the same cursors, pages and cells, so that what one side does is checked from the other.
TEST(Video, ModesGiveTheirSegmentColumnsAndEquipmentBits) {
    struct Case {
        bool mono;
        std::uint8_t mode;
        std::uint16_t segment;
        std::uint16_t equipmentBits;  // 4-5
    };
    static constexpr Case cases[] = {{false, 3, 0xB800, 0x20}, {true, 7, 0xB000, 0x30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Machine m;
        m.SetMonochrome(c.mono);
        platform::VideoState state = platform::GetVideoState();
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.columns, 80);
        EXPECT_EQ(state.page, 0);
        EXPECT_EQ(m.VideoSegment(), c.segment);
        EXPECT_EQ(platform::GetEquipmentList() & 0x30, c.equipmentBits);
    }
    Machine m;
    m.SetVideoMode(2);
    EXPECT_EQ(m.VideoSegment(), 0xB800);
    m.SetVideoMode(1);
    EXPECT_EQ(platform::GetVideoState().columns, 40);
}

TEST(Video, EachPageHasItsCursorAndItsCells) {
    Machine m;
    m.PutText(0, 10, 4, "page0");
    m.PutText(1, 10, 4, "page1", 0x1E);
    platform::SetCursor(1, 0x0A06);  // row 10, column 6
    platform::SetCursor(0, 0x0A04);
    EXPECT_EQ(platform::GetCursor(1), 0x0A06);
    // The text starts at column 4, so column 6 holds the third letter of "page1".
    EXPECT_EQ(platform::ReadCharAtCursor(1), 'g');
    EXPECT_EQ(platform::ReadCharAtCursor(0), 'p');
    // A row is 80 cells of two bytes, character then attribute: the + 1 picks the attribute of the
    // first letter.
    EXPECT_EQ(m.Byte(0xB800, 0x1000 + 10 * 160 + 4 * 2 + 1), 0x1E);  // page 1 starts at 1000h

    platform::SelectPage(1);
    EXPECT_EQ(m.ActivePage(), 1);
    EXPECT_EQ(platform::PeekWord(0x40, 0x4E), 0x1000);
    EXPECT_EQ(m.DisplayedPage()[10 * 160 + 4 * 2], 'p');
    EXPECT_EQ(m.DisplayedPage()[10 * 160 + 8 * 2], '1');
    EXPECT_EQ(m.RowText(1, 10).substr(4, 5), "page1");
}

TEST(Video, ConsoleOutputIsWrittenAtTheCursorAndScrolls) {
    Machine m;
    m.SetCursor(0, 23, 0);
    // The `$` ends the string and is not printed. Starting on row 23, the second line feed comes
    // on row 24, the last one, and scrolls the page.
    platform::PrintString("one\r\ntwo\r\n$");
    EXPECT_EQ(m.Console(), "one\r\ntwo\r\n");
    EXPECT_EQ(m.RowText(0, 22).substr(0, 3), "one");  // scrolled up by one
    EXPECT_EQ(m.RowText(0, 23).substr(0, 3), "two");
    EXPECT_EQ(m.Cursor(0), 0x1800);
    platform::PrintChar('!');
    EXPECT_EQ(m.CellChar(0, 24, 0), '!');
}

}  // namespace
