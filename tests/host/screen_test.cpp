// PC attributes as terminal colours and looks, for each kind of display.
#include "host/screen.h"

#include <gtest/gtest.h>

namespace {

using host::CellStyle;
using host::Look;
using host::StyleFor;

// ANSI numbers: black 0, red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7.
TEST(TerminalColour, PcOrderBecomesTerminalOrder) {
    struct Case {
        int pc, terminal;
    };
    static constexpr Case cases[] = {
        {0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 5}, {6, 3}, {7, 7},
        {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15},
    };
    for (const auto& c : cases) EXPECT_EQ(host::TerminalColour(c.pc), c.terminal) << "PC colour " << c.pc;
}

struct StyleCase {
    std::uint8_t attribute;
    Look look;
    CellStyle style;
};

CellStyle Colours(int fg, int bg, bool bold = false) {
    CellStyle s;
    s.foreground = fg;
    s.background = bg;
    s.bold = bold;
    return s;
}
CellStyle Mono(bool bold, bool underline, bool reverse, bool blink = false, bool invisible = false) {
    CellStyle s;
    s.foreground = s.background = -1;
    s.bold = bold;
    s.underline = underline;
    s.reverse = reverse;
    s.blink = blink;
    s.invisible = invisible;
    return s;
}

TEST(PlacePage, CentresThePageAndLeavesOffTheBottomRowOnlyInTwentyFourRows) {
    struct Case {
        int rows, columns;
        bool fits;
        int top, left, shown;
    };
    static constexpr Case cases[] = {
        {25, 80, true, 0, 0, 25},  {24, 80, true, 0, 0, 24},  {26, 80, true, 0, 0, 25},
        {30, 100, true, 2, 10, 25}, {24, 81, true, 0, 0, 24}, {23, 80, false, 0, 0, 0},
        {24, 79, false, 0, 0, 0},  {0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const host::PagePlace place = host::PlacePage(c.rows, c.columns);
        EXPECT_EQ(place.fits, c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(place.top, c.top);
        EXPECT_EQ(place.left, c.left);
        EXPECT_EQ(place.rows, c.shown);
    }
}

TEST(StyleFor, EachLookFollowsItsDisplay) {
    const StyleCase cases[] = {
        // Yellow links on blue: blue is terminal 4, bright yellow 11.
        {0x1E, Look::Colour16, Colours(11, 4)},
        {0x4F, Look::Colour16, Colours(15, 1)},
        // The blink bit gives a bright background where there are 16 colours.
        {0x9C, Look::Colour16, Colours(9, 12)},
        {0x70, Look::Colour16, Colours(0, 7)},
        // Eight colours: intensity as bold, the blink bit dropped.
        {0x1E, Look::Colour8, Colours(3, 4, true)},
        {0x9C, Look::Colour8, Colours(1, 4, true)},
        // The monochrome adapter.
        {0x07, Look::MonoAdapter, Mono(false, false, false)},
        {0x03, Look::MonoAdapter, Mono(false, false, false)},
        {0x01, Look::MonoAdapter, Mono(false, true, false)},
        {0x09, Look::MonoAdapter, Mono(true, true, false)},
        {0x0F, Look::MonoAdapter, Mono(true, false, false)},
        {0x70, Look::MonoAdapter, Mono(false, false, true)},
        {0x87, Look::MonoAdapter, Mono(false, false, false, true)},
        {0x00, Look::MonoAdapter, Mono(false, false, false, false, true)},
        {0x08, Look::MonoAdapter, Mono(false, false, false, false, true)},
        {0x80, Look::MonoAdapter, Mono(false, false, false, false, true)},
        {0x88, Look::MonoAdapter, Mono(false, false, false, false, true)},
        // Colour attributes without colours.
        {0x11, Look::Plain, Mono(false, false, false, false, true)},
        {0x70, Look::Plain, Mono(false, false, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.attribute) << " look "
                                        << int(c.look));
        CellStyle s = StyleFor(c.attribute, c.look);
        EXPECT_EQ(s.foreground, c.style.foreground);
        EXPECT_EQ(s.background, c.style.background);
        EXPECT_EQ(s.bold, c.style.bold);
        EXPECT_EQ(s.underline, c.style.underline);
        EXPECT_EQ(s.reverse, c.style.reverse);
        EXPECT_EQ(s.blink, c.style.blink);
        EXPECT_EQ(s.invisible, c.style.invisible);
    }
}

// The viewer's colour palette (text, frame, link, accent, selected, help box)
// must stay readable without colours: links apart from text and accents, the
// selected link apart from all.
TEST(StyleFor, PlainLookKeepsThePaletteApart) {
    const CellStyle text = StyleFor(0x1B, Look::Plain), link = StyleFor(0x1E, Look::Plain),
                    accent = StyleFor(0x1D, Look::Plain), selected = StyleFor(0x70, Look::Plain),
                    helpBox = StyleFor(0x30, Look::Plain);
    EXPECT_FALSE(link == text);
    EXPECT_FALSE(accent == text);
    EXPECT_FALSE(accent == link);
    EXPECT_FALSE(selected == link);
    EXPECT_FALSE(selected == text);
    EXPECT_TRUE(selected.reverse && helpBox.reverse);
    for (auto s : {text, link, accent}) EXPECT_FALSE(s.invisible || s.reverse);
}

// On the monochrome adapter the viewer's monochrome palette (text 03h, accent
// 01h, links 1Eh) is told apart by intensity and underline.
TEST(StyleFor, MonochromePaletteIsTellable) {
    const CellStyle text = StyleFor(0x03, Look::MonoAdapter), accent = StyleFor(0x01, Look::MonoAdapter),
                    link = StyleFor(0x1E, Look::MonoAdapter);
    EXPECT_FALSE(text == accent);
    EXPECT_FALSE(text == link);
    EXPECT_FALSE(accent == link);
}

}  // namespace
