// Section printing: the lines sent to the printer, the row marks, Esc and other keys, a printer that is not ready, the view afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

namespace scan = viewer::scan;
// In these attribute bytes the low hex digit is the colour of the character and the high digit the
// background, so Text & 0x0F, that is 0x0B, is the same colour on black, as a row being printed
// shows it.
constexpr std::uint8_t Text = 0x1B, Frame = 0x1F, Link = 0x1E, Status = 0x1B;
constexpr std::uint8_t MarkAttr = 0x0E, MessageAttr = 0x70;

// The last line gets its \r too, so Lines(22) fills the 22 text rows exactly.
std::string Lines(unsigned n) {
    std::string text;
    for (unsigned i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r";
    return text;
}
// What the printer gets for these rows: the margin blank, the row, CR LF.
std::string Printed(const std::vector<std::string>& rows) {
    // An empty row still gives three bytes, a blank and CR LF, so blank rows count in the
    // comparison.
    std::string out;
    for (const std::string& r : rows) out += " " + r + "\r\n";
    return out;
}
// The blanks fill up a page: rows 2 to 23 hold 22 lines, so a text of 5 lines needs 17 of them.
std::vector<std::string> Numbered(unsigned n, unsigned blanks = 0) {
    std::vector<std::string> rows;
    for (unsigned i = 1; i <= n; ++i) rows.push_back("line " + std::to_string(i));
    rows.insert(rows.end(), blanks, "");
    return rows;
}

// A loaded copy with the window drawn and a text shown from its top.
class Printing : public test::LoadedWindow {
protected:
    viewer::State& V() { return copy::Self().viewer; }
    // A reference to the machine's own string, so clearing it empties what has been printed so
    // far.
    std::string& Output() { return pc.machine.PrinterOutput(); }
};

TEST_F(Printing, EveryScreenRowOfTheSectionIsPrintedOnce) {
    struct Case {
        const char* name;
        std::string text;
        std::string printed;
    };
    // 77 characters fill columns 2 to 78; column 1 is the margin that is sent as the leading
    // blank.
    const std::string seventySeven(77, 'w');
    // Texts of 22 or more rows print without blank rows at the end, which is why some cases are
    // filled up with Lines(20) or Lines(21). In the last one 08h with "01" is the escape for code
    // 01h and gives the first question mark, 0Ah gives the second, and 05h and 04h change the
    // attribute without being sent, so "a?b?clink" is left.
    const Case cases[] = {
        {"five lines, then the page's blank rows", Lines(5), Printed(Numbered(5, 17))},
        {"exactly a page does not scroll", Lines(22), Printed(Numbered(22))},
        {"thirty lines scroll eight times", Lines(30), Printed(Numbered(30))},
        {"trailing blanks are not sent", "ab   \rcd \r" + Lines(20), Printed({"ab", "cd"}) + Printed(Numbered(20))},
        {"a row that ends in column 78", seventySeven + "\r" + Lines(21), Printed({seventySeven}) + Printed(Numbered(21))},
        {"control characters as question marks, marks not at all",
         "a\x08" "01b\x0A" "c\x05link\x04\r" + Lines(21), Printed({"a?b?clink"}) + Printed(Numbered(21))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine lives through the whole loop, so output left from one case would be compared
        // with the next.
        Output().clear();
        Show(c.text);
        EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
        EXPECT_EQ(Output(), c.printed);
    }
}

TEST_F(Printing, TheRowBeingPrintedIsMarkedAndGivenBackAfterwards) {
    // 41 lines against 22 rows make the text scroll 19 times, so the mark first moves down the
    // page and then stays on row 23.
    Show("one \x05link\x04\r" + Lines(40));
    const std::string before = Screen();
    // Keyboard and printer are polled once each before every character.
    std::vector<std::string> seen;
    // The looks have to be taken from inside the polls, because the marks are gone again when
    // PrintSection returns.
    for (unsigned polls : {3u, 40u, 400u}) pc.keys.Do([&](sim::Machine&) { seen.push_back(Screen()); }, polls);
    EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
    // With fewer looks the loop below would check too little, or nothing, and still pass.
    ASSERT_EQ(seen.size(), 3u);

    const auto ch = test::CharOf;
    const auto at = test::AttrOf;
    unsigned previous = 0;
    for (const std::string& s : seen) {
        // A marked row is known by 0x10 in the place of the left frame character; exactly one row
        // may have it at a time.
        std::vector<unsigned> marked;
        for (unsigned r = 2; r <= 23; ++r)
            if (ch(s, r, 0) == 0x10) marked.push_back(r);
        ASSERT_EQ(marked.size(), 1u);
        const unsigned r = marked[0];
        // Not strictly greater, as two looks may fall on one row and the mark stays on 23 once the
        // text scrolls.
        EXPECT_GE(r, previous);
        previous = r;
        EXPECT_EQ(at(s, r, 0), MarkAttr);
        EXPECT_EQ(ch(s, r, 79), 0x11);
        EXPECT_EQ(at(s, r, 79), MarkAttr);
        // Rows 2..22 are those of the first page; row 23 shows scrolled
        // lines of text only.
        for (unsigned c = 1; c <= 78; ++c) {
            if (r == 23) {
                EXPECT_EQ(at(s, r, c), Text & 0x0F) << "column " << c;
                continue;
            }
            EXPECT_EQ(ch(s, r, c), ch(before, r, c)) << "column " << c;
            // Marking drops the background digit and keeps the colour of the character: a text
            // cell goes from 0x1B to 0x0B, a link cell from 0x1E to 0x0E.
            EXPECT_EQ(at(s, r, c), at(before, r, c) & 0x0F) << "column " << c;
        }
        for (unsigned other = 2; other <= 23; ++other) {
            if (other == r) continue;
            EXPECT_EQ(ch(s, other, 0), 0xBA);
            EXPECT_EQ(at(s, other, 0), Frame);
            // Column 1 is margin, with the same attribute whatever line has scrolled into the row,
            // so the picture from before still serves here.
            EXPECT_EQ(at(s, other, 1), at(before, other, 1));
        }
    }
    EXPECT_EQ(previous, 23u);  // by the last look the text scrolls under row 23
    // After printing the page is as before, link colours included.
    EXPECT_EQ(Screen(), before);
    // "one " takes columns 2 to 5, so the link starts in column 6.
    EXPECT_EQ(at(Screen(), 2, 6), Link);
}

TEST_F(Printing, MarkRowFindsTheLastColumnToPrintAndUnmarkRowRestoresTheRow) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, char>> cells;  // column, character on row 5
        unsigned last;
    };
    // The expected result is the highest column from 1 to 78 that holds something other than a
    // blank. It does not go below 1, so an empty row still has its margin to print.
    const Case cases[] = {
        {"a blank row prints its margin", {}, 1},
        {"the last character that is not blank", {{2, 'a'}, {3, 'b'}, {10, 'c'}}, 10},
        {"column 78", {{78, 'z'}}, 78},
        {"the margin column itself", {{1, 'm'}}, 1},
        {"a control character counts", {{40, '\x01'}}, 40},
    };
    // Neighbouring columns get different attributes, so one restored from the wrong column shows
    // up. Marking leaves 0x0F of 0xFF and 0x00 of 0x70.
    const std::uint8_t attrs[] = {0x1B, 0x1E, 0x70, 0x4F, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is set up again for each case, as the characters of the case before are still in
        // it.
        for (unsigned col = 1; col <= 78; ++col) {
            core::WorkView().SetByte(core::work::Cell(5, col), ' ');
            core::WorkView().SetByte(core::work::Attr(5, col), attrs[col % 5]);
        }
        for (auto [col, character] : c.cells) core::WorkView().SetByte(core::work::Cell(5, col), static_cast<std::uint8_t>(character));
        const std::string before = pc.machine.RowText(0, 5);
        EXPECT_EQ(viewer::MarkRow(5), c.last);
        for (unsigned col = 1; col <= 78; ++col) EXPECT_EQ(pc.machine.CellAttr(0, 5, col), attrs[col % 5] & 0x0F);
        // A marked row holds just the low digits of its attributes, so the high digits have to be
        // kept elsewhere between the two calls: 0x00 on the screen does not tell that it was 0x70.
        viewer::UnmarkRow(5);
        EXPECT_EQ(pc.machine.CellChar(0, 5, 0), 0xBA);
        EXPECT_EQ(pc.machine.CellAttr(0, 5, 0), Frame);
        EXPECT_EQ(pc.machine.CellChar(0, 5, 79), 0xBA);
        EXPECT_EQ(pc.machine.CellAttr(0, 5, 79), Frame);
        for (unsigned col = 1; col <= 78; ++col) EXPECT_EQ(pc.machine.CellAttr(0, 5, col), attrs[col % 5]);
        // Columns 0 and 79 are left out because they are compared with fixed frame characters
        // above.
        EXPECT_EQ(pc.machine.RowText(0, 5).substr(1, 78), before.substr(1, 78));
    }
}

TEST_F(Printing, TheViewOfF5ComesBackWithTheStatusLine) {
    std::string text;
    for (unsigned i = 0; i < 60; ++i) text += "row " + std::to_string(i) + " \x05link\x04\r";
    Show(text);
    // The page is moved off the top, so printing from the section's first line, as expected below,
    // has to leave this page and come back to it.
    viewer::PageDown();
    viewer::Down();
    const std::string before = Screen();
    const std::uint16_t top = V().pageTop, selection = V().linkSelection;
    const std::uint8_t history = V().historyTop;
    EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
    EXPECT_EQ(V().pageTop, top);
    EXPECT_EQ(V().linkSelection, selection);
    EXPECT_EQ(V().historyTop, history);
    EXPECT_EQ(Screen(), before);
    // The text is 21 characters, one byte each in code page 866, and 59 blanks bring the row to
    // 80.
    EXPECT_EQ(pc.machine.RowText(0, 0), rig::Cp866(u8" F1 - Помощь │ VELKAR") + std::string(59, ' '));
    EXPECT_EQ(pc.machine.CellAttr(0, 0, 40), Status);
    std::vector<std::string> rows;
    for (unsigned i = 0; i < 60; ++i) rows.push_back("row " + std::to_string(i) + " link");
    EXPECT_EQ(Output(), Printed(rows));
}

TEST_F(Printing, EscStopsPrintingInTheMiddleOfALine) {
    Show(Lines(30));
    const std::string before = Screen();
    // With two polls before each character the seventh falls near the fourth character, well
    // inside the nine bytes of the first line.
    pc.keys.AfterPolls(7).Key(scan::Esc, 0x1B);
    EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
    const std::string full = Printed(Numbered(30));
    EXPECT_FALSE(Output().empty());
    EXPECT_LT(Output().size(), std::string(" line 1\r\n").size());
    // What was sent must be a true beginning of the full output, with no byte skipped or added
    // when Esc comes.
    EXPECT_EQ(full.substr(0, Output().size()), Output());
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(pc.keys.Empty());
}

TEST_F(Printing, OtherKeysAreReadAndThrownAway) {
    Show(Lines(30));
    // F10 ends the viewer in the scenario further down; here it is swallowed like the x and the
    // result stays Continue.
    pc.keys.AfterPolls(11).Key(0x2D, 'x').AfterPolls(30).Key(scan::F10);
    EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
    EXPECT_EQ(Output(), Printed(Numbered(30)));
    EXPECT_TRUE(pc.keys.Empty());
    // The empty script shows that the keys were delivered, the empty buffer that printing took
    // them out.
    EXPECT_TRUE(pc.machine.KeyBufferEmpty());
}

TEST_F(Printing, APrinterThatIsNotReadyIsWaitedForAndNothingIsLost) {
    struct Case {
        const char* name;
        std::uint8_t status;
        bool ready;
    };
    // Ready means bits 80h (not busy) and 10h (selected) set, with 20h (out of paper), 08h (I/O
    // error) and 01h (time-out) clear. So 0xB0 fails on 20h although it contains 0x90, while the
    // 40h, 04h and 02h in 0xD6 make no difference.
    static constexpr Case cases[] = {
        {"not busy and selected", 0x90, true},
        {"not busy, other bits not looked at", 0xD6, true},
        {"busy", 0x10, false},
        {"time-out", 0x91, false},
        {"I/O error (off line)", 0x88, false},
        {"out of paper", 0xB0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Output().clear();
        Show(Lines(3));
        pc.machine.SetPrinterStatus(c.status);
        std::size_t sentWhileWaiting = 0;
        // This step ends the wait in the cases that are not ready. With a ready printer it comes
        // after about 25 characters, well before the 84 of this page are sent, so the size it
        // records is not zero.
        pc.keys.Do(
            [&](sim::Machine& m) {
                sentWhileWaiting = Output().size();
                m.SetPrinterStatus(sim::PrinterReady);
            },
            50);
        EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
        EXPECT_EQ(sentWhileWaiting == 0, !c.ready);
        EXPECT_EQ(Output(), Printed(Numbered(3, 19)));
    }
}

TEST_F(Printing, WithThePrinterOffLineEscEndsPrintingAtOnce) {
    Show(Lines(3));
    const std::string before = Screen();
    // Nothing makes the printer ready again in this test, so Esc is the way out of the wait.
    pc.machine.SetPrinterStatus(sim::PrinterOffLine);
    std::string message;
    std::vector<std::uint8_t> attrs;
    pc.keys
        .Do(
            [&](sim::Machine& m) {
                // Taken while the wait is going on, since the row has its usual text again
                // afterwards.
                message = m.RowText(0, 0);
                for (unsigned col = 0; col < 80; ++col) attrs.push_back(m.CellAttr(0, 0, col));
            },
            500)
        .Key(scan::Esc, 0x1B);
    EXPECT_EQ(viewer::PrintSection(), viewer::Result::Continue);
    // 25 blanks, 31 characters and 24 blanks make the 80 columns; the odd blank goes to the left.
    EXPECT_EQ(message, std::string(25, ' ') + rig::Cp866(u8"Идет печать. Прерывание по ESC.") + std::string(24, ' '));
    EXPECT_EQ(attrs, std::vector<std::uint8_t>(80, MessageAttr));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(pc.keys.Empty());
}

TEST(PrintingScenario, F5PrintsTheSectionAndTheViewerGoesOn) {
    rig::Pc pc;
    writer::DataFileSource source;
    // The default text differs from the section, so the output also shows that /Sstart found START
    // despite the lower case.
    source.defaultText = "default\r";
    source.sections = {{"START", "start \x05" "link\x04\rsecond line\r"}};
    pc.WriteHelp("HELP.HLP", source);
    pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    std::string before, after;
    pc.keys.Do([&](sim::Machine& m) { before = m.RowText(0, 2); })
        .Key(scan::F5)
        // Steps run while printing polls unless delayed past its end.
        .Do([&](sim::Machine& m) { after = m.RowText(0, 2); }, 100000)
        .Key(scan::F10);
    pc.machine.Run("/Sstart");
    // Two lines and 20 blank rows make one page of 22.
    EXPECT_EQ(pc.machine.PrinterOutput(), Printed({"start link", "second line"}) + Printed(std::vector<std::string>(20, "")));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(pc.machine.Beeps(), 0u);
}

}  // namespace
