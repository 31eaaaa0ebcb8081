// The built-in help box: its coding and decoder, the committed coded form against the layout, the box over the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/builtin_help_coded.h"
#include "viewer/viewer.h"
#include "writer/cp866.h"

namespace {

using core::work::HelpText;
using core::work::HelpWindow;
// Checks the built-in help box from its coded bytes up to the screen. The decoder is first fed
// small hand-made streams, then the committed stream, whose output must equal the layout text
// file; that file is itself compared with a plan built row by row. The later tests open the box
// over a drawn page, in the fixture and in whole program runs, with a scripted key queue whose Do
// steps capture the screen between keys. Bytes preset to Untouched behind the decoded text show
// whether the decoder writes too far.
constexpr unsigned BoxRows = 20, BoxColumns = 72, BoxSize = BoxRows * BoxColumns;
// Untouched differs from every byte the hand-made streams produce, so a stray write shows.
constexpr std::uint8_t Bullet = 0x07, Untouched = 0xEE;
constexpr std::uint8_t Text = 0x1B, Link = 0x1E, HelpBox = 0x30, Shadow = 0x03;

// Reads back through the work area byte by byte; the cast keeps the address in 16 bits.
std::string Work(std::uint16_t from, unsigned count) {
    std::string s;
    for (unsigned i = 0; i < count; ++i) s += static_cast<char>(core::WorkView().Byte(static_cast<std::uint16_t>(from + i)));
    return s;
}

// A loaded copy with the window drawn and a page of text with links shown.
class HelpBoxTest : public test::LoadedWindow {
protected:
    void Decode(const std::vector<std::uint8_t>& coded) {
        // The fill covers the 1440 bytes of the box and 16 more, so both a short decode and an
        // overrun can be seen. It must come before the decoding.
        platform::FillBytes(core::WorkPtr(HelpText), Untouched, BoxSize + 16);
        viewer::DecodeHelpText(coded.data(), static_cast<std::uint16_t>(coded.size()));
    }
};

TEST_F(HelpBoxTest, DecoderFollowsLiteralsAndReferencesIntoTheWindow) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> coded;
        std::string produced;
    };
    // A flag byte precedes up to eight items and is used from its lowest bit: 1 is a literal byte,
    // 0 a two-byte reference. The reference's first byte is the low part of the position, the top
    // two bits of the second are its high part, and the other six are the length less 3. BE C0
    // thus gives position 3BEh = 958 and length 3, and 00 FF gives position 300h and length 66.
    const Case cases[] = {
        // Two literals at 958 and 959, then position 958 for three bytes.
        {"a reference repeats what it produces", {0x03, 0x41, 0x42, 0xBE, 0xC0}, "ABABA"},
        {"the window starts blank", {0x00, 0x00, 0x00}, std::string(3, ' ')},
        {"position 300h, the longest length", {0x00, 0x00, 0xFF}, std::string(66, ' ')},
        {"the ninth item takes a new flag byte",
         {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01, 'i'}, "abcdefghi"},
        {"a reference to bytes written earlier", {0x07, 'x', 'y', 'z', 0xBF, 0xC1}, "xyzyzyz"},
    };
    // References may overlap their own output. In the last case x, y and z stand at 958 to 960,
    // and BF C1 copies four bytes from 959: y, z, then the y and z it has just written, which
    // makes xyzyzyz.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decode(c.coded);
        EXPECT_EQ(Work(HelpText, static_cast<unsigned>(c.produced.size())), c.produced);
        // The byte right after the expected text must still be the fill, so the decoder produced
        // exactly that many bytes.
        EXPECT_EQ(core::WorkView().Byte(static_cast<std::uint16_t>(HelpText + c.produced.size())), Untouched);
        // The text is its own window: the window before it is only read.
        EXPECT_EQ(Work(HelpWindow, HelpText - HelpWindow), std::string(HelpText - HelpWindow, ' '));
    }
}

TEST_F(HelpBoxTest, DecodingStopsAtTheLastByteInsideAReference) {
    // A literal, then 23 references of 66 bytes: 1519 bytes asked for, and a
    // literal after them that must not be reached.
    std::vector<std::uint8_t> coded = {0x01, '#'};
    // Seven references fill up the first flag byte, whose lowest bit was spent on the literal.
    for (unsigned i = 0; i < 7; ++i) coded.insert(coded.end(), {0x00, 0xFF});
    // Two more flag bytes of eight references each bring the total to 7 + 16 = 23.
    for (unsigned group = 0; group < 2; ++group) {
        coded.push_back(0x00);
        for (unsigned i = 0; i < 8; ++i) coded.insert(coded.end(), {0x00, 0xFF});
    }
    // These literals would show up as Z if the decoder ran on past the end of the box.
    coded.insert(coded.end(), {0xFF, 'Z', 'Z'});
    Decode(coded);
    // The literal and 21 references make 1 + 21 * 66 = 1387 bytes, so the 22nd reference must be
    // cut after 53 of its 66. The # stands at position 958, outside the 66 positions from 300h, so
    // no reference repeats it.
    EXPECT_EQ(Work(HelpText, BoxSize), "#" + std::string(BoxSize - 1, ' '));
    EXPECT_EQ(core::WorkView().Byte(static_cast<std::uint16_t>(HelpText + BoxSize)), Untouched);
}

// The layout file, as code page 866 bytes.
std::string LayoutFile() {
    // Three parent steps lead from this source file through tests/viewer and tests to the project
    // root, so __FILE__ must be a path that can be opened from where the test runs.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src" / "viewer" /
                      "builtin_help.txt";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::string bytes, line;
    // Rows are joined without their line ends, so the result can be indexed as row * 72 + column.
    // The stream is binary, so a carriage return would stay in the row and spoil the size.
    while (std::getline(in, line)) {
        const auto row = cp866::FromUtf8(line);
        EXPECT_TRUE(row) << line;
        if (row) bytes += *row;
    }
    // A missing file or a row that cannot be converted gives a shorter string here, and callers
    // therefore assert the size before indexing into it.
    return bytes;
}

// The row arrives by value and is overwritten in place. Its length stays the same as long as the
// text ends within the row, which the row arithmetic of BoxPlan relies on.
std::string Place(std::string row, unsigned column, const std::string& text) {
    return row.replace(column, text.size(), text);
}

// The box row by row: borders, title, keys right-aligned at column 20 with
// their descriptions from column 22, the version line. Rows 15..17 are the
// free lines: centred between the borders, taken from the layout.
std::string BoxPlan(const std::string& layout) {
    const std::string blank(BoxColumns, ' ');
    // The border fills columns 3 to 68, and the side bullets stand at its two ends, which leaves
    // columns 4 to 67, 64 cells, for the contents.
    const std::string border = Place(blank, 3, std::string(66, Bullet));
    const std::string sides = Place(Place(blank, 3, "\x07"), 68, "\x07");
    struct KeyLine {
        std::u8string key;
        std::u8string description;
    };
    const KeyLine keys[] = {
        {u8"↓↑←→", u8"Движение по тексту"},
        {u8"F5", u8"Печать раздела"},
        {u8"F8", u8"Сменить раздел"},
        {u8"F9", u8"Сменить файл данных"},
        {u8"F10", u8"Выход из справочникa"},
        {u8"PgDn", u8"На страницу вниз"},
        {u8"PgUp", u8"На страницу вверх"},
        {u8"ESC", u8"Вернуться в предыдущий раздел"},
        {u8"End", u8"Переместить курсор в конец раздела"},
        {u8"Home", u8"Переместить курсор в начало раздела"},
        {u8"Enter", u8"Показать раздел на котором стоит курсор"},
    };
    std::string plan = blank + Place(border, 25, rig::Cp866(u8" Справка по VELKAR "));
    for (const KeyLine& k : keys) {
        const std::string key = rig::Cp866(k.key);
        // A key ends at column 20 whatever its length: Enter has five characters and starts at 21
        // - 5 = 16, F5 starts at 19. The size is taken after conversion, when each character is
        // one byte.
        plan += Place(Place(sides, 21 - static_cast<unsigned>(key.size()), key), 22, rig::Cp866(k.description));
    }
    plan += sides;
    plan += Place(sides, 26, rig::Cp866(u8"VELKAR · Версии 3.0"));
    for (unsigned row = 15; row <= 17; ++row) {
        // The words of these rows come from the layout being checked, so the comparison tests just
        // their centring and the borders around them. A layout of the wrong size gives an empty
        // string instead of an out-of-range substr.
        std::string inner = layout.size() == BoxSize ? layout.substr(row * BoxColumns + 4, 64) : std::string();
        const auto first = inner.find_first_not_of(' '), last = inner.find_last_not_of(' ');
        EXPECT_NE(first, std::string::npos) << "free line " << row << " is empty";
        if (first == std::string::npos) return plan;
        const std::string line = inner.substr(first, last - first + 1);
        // An odd remainder leaves the extra blank on the right: nine characters start at 4 + 55 /
        // 2 = 31, with 27 blanks before them and 28 after.
        plan += Place(sides, 4 + (64 - static_cast<unsigned>(line.size())) / 2, line);
    }
    return plan + border + blank;
}

TEST_F(HelpBoxTest, TheCommittedCodedFormDecodesToTheLayoutAndIsSmall) {
    const std::string layout = LayoutFile();
    ASSERT_EQ(layout.size(), BoxSize);
    // The plan has 20 rows: a blank, the top border, 11 keys, an empty row, the version, three
    // free lines, the bottom border and a blank.
    EXPECT_EQ(layout, BoxPlan(layout));

    // Only the byte behind the box is preset, since the comparison below covers all the others.
    core::WorkView().SetByte(static_cast<std::uint16_t>(HelpText + BoxSize), Untouched);
    viewer::DecodeBuiltinHelp();
    EXPECT_EQ(Work(HelpText, BoxSize), layout);
    EXPECT_EQ(core::WorkView().Byte(static_cast<std::uint16_t>(HelpText + BoxSize)), Untouched);

    const std::size_t size = sizeof(viewer::BuiltinHelpCoded);
    RecordProperty("coded_bytes", static_cast<int>(size));
    // The coded form must stay under 480 bytes, a third of the 1440 it decodes to.
    EXPECT_LT(size, BoxSize / 3) << size << " coded bytes for " << BoxSize;
}

TEST_F(HelpBoxTest, TheBoxAndItsShadowCoverThePageUntilAKeyThenThePageComesBack) {
    std::string text;
    // Thirty lines are more than the page shows, so there is text under the whole box.
    for (unsigned i = 0; i < 30; ++i) text += "line " + std::to_string(i) + " \x05link" + std::to_string(i) + "\x04 end\r";
    Show(text);
    auto& v = copy::Self().viewer;
    v.linkSelection = core::work::Attr(5, 9);
    const std::string before = Screen();
    const std::uint16_t top = v.pageTop, selection = v.linkSelection;

    std::string during;
    // The capture is queued before the closing key, so it runs while the box is up and waiting.
    pc.keys.Do([&](sim::Machine&) { during = Screen(); }).Key(viewer::scan::Esc, 0x1B);
    EXPECT_EQ(viewer::ShowBuiltinHelp(), viewer::Result::Continue);

    ASSERT_EQ(during.size(), before.size());
    const std::string layout = LayoutFile();
    ASSERT_EQ(layout.size(), BoxSize);
    using test::AttrOf, test::CharOf;
    for (unsigned r = 0; r < 25; ++r) {
        for (unsigned c = 0; c < 80; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            // The box covers rows 3 to 22 and columns 3 to 74. The shadow is the same rectangle
            // one row down and two columns right, less what the box covers, and it changes
            // attributes but keeps the characters.
            const bool box = r >= 3 && r <= 22 && c >= 3 && c <= 74;
            const bool shadow = !box && r >= 4 && r <= 23 && c >= 5 && c <= 76;
            if (box) {
                EXPECT_EQ(CharOf(during, r, c), static_cast<std::uint8_t>(layout[(r - 3) * BoxColumns + (c - 3)]));
                EXPECT_EQ(AttrOf(during, r, c), HelpBox);
            } else if (shadow) {
                EXPECT_EQ(CharOf(during, r, c), CharOf(before, r, c));
                EXPECT_EQ(AttrOf(during, r, c), Shadow);
            } else {
                EXPECT_EQ(CharOf(during, r, c), CharOf(before, r, c));
                EXPECT_EQ(AttrOf(during, r, c), AttrOf(before, r, c));
            }
        }
    }
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(v.pageTop, top);
    EXPECT_EQ(v.linkSelection, selection);
    EXPECT_TRUE(pc.keys.Empty());
}

// Scenarios on the whole program.
void WriteHelpFiles(rig::Pc& pc) {
    writer::DataFileSource source;
    source.defaultText = "default\r";
    // The literals are split after \x05 because a hex escape takes in every hex digit that
    // follows, and the f of first is one. As the first mark is no link, the links of START are
    // first and second.
    source.sections = {
        {"START", "\x05" "start\x04 \x05" "first\x04 and \x05" "second\x04\r"},  // the first mark is an accent
        {"FIRST", "the first section\r"},
        {"SECOND", "the second section\r"},
    };
    pc.WriteHelp("HELP.HLP", source);
    pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
}

std::string TextRow(const std::string& screen, unsigned row) {
    std::string s;
    for (unsigned c = 2; c <= 78; ++c) s += screen[row * 160 + c * 2];
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
unsigned SelectedColumn(const std::string& screen, unsigned row) {
    for (unsigned c = 2; c <= 78; ++c)
        if (test::AttrOf(screen, row, c) == 0x70) return c;
    // Zero can stand for no selection, as the search starts at column 2.
    return 0;
}

TEST(HelpBoxScenario, AnyKeyClosesTheBoxAndTheSameLinkStaysSelected) {
    rig::Pc pc;
    WriteHelpFiles(pc);
    std::string before, during, after;
    pc.keys.Key(viewer::scan::Right)
        .Do([&](sim::Machine& m) { before = test::Screen(m); })
        .Key(viewer::scan::F1)
        .Do([&](sim::Machine& m) { during = test::Screen(m); })
        .Key(0x2D, 'x')
        .Do([&](sim::Machine& m) { after = test::Screen(m); })
        .Key(viewer::scan::F10);
    pc.machine.Run("/Sstart");
    EXPECT_EQ(test::AttrOf(during, 3, 3), HelpBox);
    EXPECT_EQ(after, before);
    // The text before the second link has 16 characters, so that link starts at column 18, where
    // Right had moved the selection.
    EXPECT_EQ(SelectedColumn(after, 2), 2 + std::string("start first and ").size());
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(pc.machine.Beeps(), 0u);
}

TEST(HelpBoxScenario, EscAndF10OnlyCloseTheBox) {
    struct Case {
        const char* name;
        std::uint8_t scan;
    };
    static constexpr Case cases[] = {{"Esc does not go back", viewer::scan::Esc},
                                     {"F10 does not leave", viewer::scan::F10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Pc pc;
        WriteHelpFiles(pc);
        std::string closed, back;
        // Enter follows the first link to FIRST, which gives the later Esc a section to go back
        // to. If the closing key also acted on the viewer, the screens would differ or keys would
        // be left in the queue.
        pc.keys.Key(viewer::scan::Enter)
            .Key(viewer::scan::F1)
            .Key(c.scan)
            .Do([&](sim::Machine& m) { closed = test::Screen(m); })
            .Key(viewer::scan::Esc)
            .Do([&](sim::Machine& m) { back = test::Screen(m); })
            .Key(viewer::scan::Esc);
        pc.machine.Run("/Sstart");
        EXPECT_EQ(TextRow(closed, 2), "the first section");
        EXPECT_EQ(TextRow(back, 2), "start first and second");
        EXPECT_TRUE(pc.keys.Empty());
        EXPECT_EQ(pc.machine.Beeps(), 0u);
    }
}

}  // namespace
