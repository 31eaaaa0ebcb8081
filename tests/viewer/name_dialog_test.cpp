// The section-name dialog: its box, editing at the field's edges, the keys it ignores, Enter and Esc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

namespace scan = viewer::scan;
constexpr std::uint8_t Text = 0x1B, Frame = 0x1F, Selected = 0x70, Shadow = 0x03;
// Columns 8 to 71 are the 64 cells of a name.
constexpr unsigned FieldRow = 12, FirstNameColumn = 8, LastNameColumn = 71;

struct Key {
    std::uint8_t scan;
    std::uint8_t character;
};
constexpr Key Space{0x39, ' '};

// The key that types a letter or digit on a PC keyboard.
Key Typed(char c) {
    static constexpr const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // The scan codes run on along a keyboard row, so the first one and the position suffice: 'e'
    // is third in its row, 0x10 + 2 = 0x12.
    static constexpr std::uint8_t firstScan[] = {0x02, 0x10, 0x1E, 0x2C};
    // Both cases of a letter come from the same key; only the character delivered differs.
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // strchr also finds the terminating zero of a string, so a zero character is excluded
    // explicitly.
    for (unsigned r = 0; r < 4; ++r)
        if (const char* at = std::strchr(rows[r], lower); at != nullptr && lower != 0)
            return {static_cast<std::uint8_t>(firstScan[r] + (at - rows[r])), static_cast<std::uint8_t>(c)};
    // A character in none of the rows gets the space bar's scan code but keeps its own value.
    return {0x39, static_cast<std::uint8_t>(c)};
}

std::vector<Key> Type(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(c == ' ' ? Space : Typed(c));
    return keys;
}
std::vector<Key> Repeat(Key key, unsigned times) { return std::vector<Key>(times, key); }
// Takes the left side by value, so key sequences can be chained as in Type("ab") + Home + End
// without changing the shared constants.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// One-key sequences, ready for joining with +; Repeat needs the key itself, hence Right[0].
const std::vector<Key> Right{{scan::Right, 0}}, Left{{scan::Left, 0}}, Home{{scan::Home, 0}}, End{{scan::End, 0}},
    Ins{{scan::Ins, 0}}, Del{{scan::Del, 0}}, Backspace{{scan::Backspace, 0x08}};

// The 64 name cells padded: `text` from column 8 on.
std::string Field(const std::string& text) { return (text + std::string(64, ' ')).substr(0, 64); }

// A loaded copy showing the default section of a small data file, as an
// activation leaves it before its key loop.
class NameDialog : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override {
        writer::DataFileSource source;
        source.defaultText = "the default section\r";
        source.sections = {
            {"FOPEN", "fopen opens a file\r"},
            {"AB  CD", "two inner blanks\r"},
            {"\x80\xF0", "cyrillic\r"},
        };
        pc.WriteHelp("HELP.HLP", source);
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        ASSERT_TRUE(test::OpenHelp(pc));
        ASSERT_TRUE(viewer::LookUpAndShow());
    }
    // Only queues the keys. They are read when ShowNameDialog runs, so Press comes before it.
    void Press(const std::vector<Key>& keys) {
        for (const Key& k : keys) pc.keys.Key(k.scan, k.character);
    }
    // Row 12 while the dialog waits: the name cells and the cursor column.
    struct Seen {
        std::string field;
        unsigned cursor = 0;
        std::string edges;  // columns 7 and 72
    };
    // The screen is read when the dialog has handled the keys queued so far and waits for the
    // next. Look therefore goes between the keys and the final Esc, and seen must outlive the
    // dialog.
    void Look(Seen& seen) {
        pc.keys.Do([&seen](sim::Machine& m) {
            seen.field = m.RowText(0, FieldRow).substr(FirstNameColumn, 64);
            seen.edges = {static_cast<char>(m.CellChar(0, FieldRow, 7)), static_cast<char>(m.CellChar(0, FieldRow, 72))};
            seen.cursor = 0;
            // The cursor is the one cell in the selected attribute. 0 means that none was found
            // and 99 that there were several, and neither is a column of the field.
            for (unsigned c = 0; c < 80; ++c)
                if (m.CellAttr(0, FieldRow, c) == Selected) seen.cursor = seen.cursor ? 99 : c;
        });
    }
    std::string Screen() { return test::Screen(pc.machine); }
    std::string Row2() {
        const std::string row = pc.machine.RowText(0, 2).substr(2, 77);
        // On a blank row find_last_not_of returns npos, and npos + 1 is 0, which gives the empty
        // string.
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }
};

TEST_F(NameDialog, TheBoxTitleFieldAndShadowAreDrawnOverThePage) {
    const std::string before = Screen();
    std::string during;
    // The copy is taken at the dialog's first wait, before Esc closes the box.
    pc.keys.Do([&](sim::Machine&) { during = Screen(); }).Key(scan::Esc, 0x1B);
    EXPECT_EQ(viewer::ShowNameDialog(), viewer::Result::Continue);
    ASSERT_EQ(during.size(), before.size());

    const std::string title = rig::Cp866(u8" Введите нужное имя раздела ");
    auto ch = [&](unsigned r, unsigned c) { return test::CharOf(during, r, c); };
    auto at = [&](unsigned r, unsigned c) { return test::AttrOf(during, r, c); };
    for (unsigned r = 0; r < 25; ++r) {
        for (unsigned c = 0; c < 80; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            // Outside the box and its shadow each cell must be as it was, so the old screen is the
            // starting point and the branches below replace what the dialog draws.
            std::uint8_t wantChar = test::CharOf(before, r, c);
            std::uint8_t wantAttr = test::AttrOf(before, r, c);
            const bool box = r >= 11 && r <= 13 && c >= 6 && c <= 73;
            if (box) {
                const bool left = c == 6, right = c == 73;
                wantAttr = Frame;
                if (r == 11) wantChar = left ? 0xC9 : right ? 0xBB : 0xCD;
                if (r == 13) wantChar = left ? 0xC8 : right ? 0xBC : 0xCD;
                if (r == 12) wantChar = (left || right) ? 0xBA : ' ';
                // The field is still empty, so the cursor is on its first cell, column 8.
                if (r == 12 && !left && !right) wantAttr = c == FirstNameColumn ? Selected : Text;
                // The title has 28 characters with its outer blanks and fills columns 25 to 52 of
                // the top border.
                if (r == 11 && c >= 25 && c <= 52) wantChar = static_cast<std::uint8_t>(title[c - 25]);
            } else if (r >= 12 && r <= 14 && c >= 8 && c <= 75) {
                // The shadow is the box moved one row down and two columns right. Only the part
                // beside and below the box shows, and there the page's characters stay and just
                // the attribute changes.
                wantAttr = Shadow;
            }
            EXPECT_EQ(ch(r, c), wantChar);
            EXPECT_EQ(at(r, c), wantAttr);
        }
    }
    // Esc: the page comes back, nothing else changes.
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(copy::Self().viewer.historyTop, 0);
}

TEST_F(NameDialog, EditingKeepsWithinTheFieldAtBothEdges) {
    // 26 + 26 + 12 letters, exactly the 64 cells of the field.
    const std::string full = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl";
    const std::string FULL = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL";
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string field;
        unsigned cursor;
    };
    // Typing inserts, except in column 71, where it replaces. In the Num Lock case AB becomes A8B,
    // because Left steps back and 0x48, no editing key here, types its '8'. Home and Del leave 8B,
    // and Ins puts a blank before it. End goes to column 11, where 5, 2, 3 and 9 are typed, and
    // Right moves on from column 15 to 16.
    const Case cases[] = {
        {"typing upper-cases and moves on", Type("fopen"), Field("FOPEN"), 13},
        {"Cyrillic a and yo", {{0x21, 0xA0}, {0x29, 0xF1}}, Field("\x80\xF0"), 10},
        {"typing in column 71 replaces it", Repeat(Right[0], 63) + Type("ab"), Field(std::string(63, ' ') + "B"), 71},
        {"a full field: the 64th character stays in column 71", Type(full), Field(FULL), 71},
        {"a full field: typing at the start loses column 71", Type(full) + Home + Type("z"),
         Field("Z" + FULL.substr(0, 63)), 9},
        {"a full field: Ins at the start loses column 71", Type(full) + Home + Ins, Field(" " + FULL.substr(0, 63)), 8},
        {"Del in column 71 blanks it", Type(full) + End + Del, Field(FULL.substr(0, 63)), 71},
        {"Del pulls the rest left", Type("abc") + Home + Del, Field("BC"), 8},
        {"Backspace deletes before the cursor", Type("abc") + Left + Backspace, Field("AC"), 9},
        {"Backspace and Left at column 8 do nothing", Type("ab") + Home + Backspace + Left, Field("AB"), 8},
        {"Right stops at column 71", Repeat(Right[0], 70), Field(""), 71},
        {"End on an empty field", End, Field(""), 8},
        {"End behind the name", Type("ab") + Home + End, Field("AB"), 10},
        {"End does not look at column 71", Repeat(Right[0], 63) + Type("q") + Home + End,
         Field(std::string(63, ' ') + "Q"), 8},
        {"keypad with Num Lock: only the scan code counts",
         Type("ab") + std::vector<Key>{{0x4B, '4'}, {0x48, '8'}, {0x47, '7'}, {0x53, '.'}, {0x52, '0'}, {0x4F, '1'},
                                       {0x4C, '5'}, {0x50, '2'}, {0x51, '3'}, {0x49, '9'}, {0x4D, '6'}},
         Field(" 8B5239"), 16},
        {"keys without a character do nothing",
         Type("a") + std::vector<Key>{{0x48, 0}, {0x50, 0}, {scan::F1, 0}, {scan::F10, 0}, {0x0F, 0x09}, {0x32, 0x0D}},
         Field("A"), 9},
    };
    // The dialog is opened anew for each case and starts with an empty field, so nothing typed in
    // one case shows in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        Press(c.keys);
        Look(seen);
        pc.keys.Key(scan::Esc, 0x1B);
        EXPECT_EQ(viewer::ShowNameDialog(), viewer::Result::Continue);
        EXPECT_EQ(seen.field, c.field);
        EXPECT_EQ(seen.cursor, c.cursor);
        // Columns 7 and 72 lie just outside the name and must stay blank, even when a full field
        // is shifted.
        EXPECT_EQ(seen.edges, "  ");
        EXPECT_TRUE(pc.keys.Empty());
    }
}

TEST_F(NameDialog, EnterLooksUpTheNameWithoutItsTrailingBlanks) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        const char* looked;
        const char* shown;
    };
    // Just the trailing blanks are cut: "ab  cd  " looks up "AB  CD", and a field of blanks
    // shrinks to the empty name, which shows the default section.
    const Case cases[] = {
        {"a typed name", Type("fopen"), "FOPEN", "fopen opens a file"},
        {"inner blanks stay", Type("ab  cd  "), "AB  CD", "two inner blanks"},
        {"Cyrillic, upper-cased as typed", {{0x21, 0xA0}, {0x29, 0xF1}}, "\x80\xF0", "cyrillic"},
        {"an empty field is the empty name", {}, "", "the default section"},
        {"blanks only are the empty name", Type("   "), "", "the default section"},
    };
    const std::vector<Key> enters[] = {{{scan::Enter, 0x0D}}, {{scan::Enter, 0x0A}}};  // Enter, Ctrl+Enter
    for (const Case& c : cases) {
        for (const auto& enter : enters) {
            SCOPED_TRACE(testing::Message() << c.name << (enter[0].character == 0x0A ? ", Ctrl+Enter" : ""));
            // Read anew in each round, as the views pile up. Ten rounds make ten pushes, fewer
            // than the 24 views the history can hold; once it is full, top + 1 would no longer be
            // true.
            const std::uint8_t top = copy::Self().viewer.historyTop;
            Press(c.keys + enter);
            EXPECT_EQ(viewer::ShowNameDialog(), viewer::Result::Continue);
            EXPECT_STREQ(copy::Self().nameBuffer, c.looked);
            EXPECT_EQ(Row2(), c.shown);
            EXPECT_EQ(copy::Self().viewer.historyTop, top + 1);
            EXPECT_TRUE(pc.keys.Empty());
        }
    }
}

TEST_F(NameDialog, AFailedLookUpLeavesWithTheViewPushed) {
    pc.controls.FailNext(sim::FileOp::Read, 100, "HELP.HLP");
    Press(Type("fopen") + std::vector<Key>{{scan::Enter, 0x0D}});
    EXPECT_EQ(viewer::ShowNameDialog(), viewer::Result::Leave);
    EXPECT_FALSE(core::ViewFlag(core::view::LeftNormally));
    // The view is pushed before the name is looked up, so the failed read does not take it off
    // again.
    EXPECT_EQ(copy::Self().viewer.historyTop, 1);
}

TEST(NameDialogScenario, EscAfterAnEnteredNameReturnsToTheViewOfF8) {
    rig::Pc pc;
    writer::DataFileSource source;
    source.defaultText = "the default section\r";
    source.sections = {{"START", "\x05" "start\x04 \x05" "one\x04 \x05" "two\x04\r"}, {"FOPEN", "fopen opens a file\r"}};
    pc.WriteHelp("HELP.HLP", source);
    pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    std::string before, found, back;
    // Right moves the selection off the link chosen at the start. The screens compared include
    // attributes, so Esc has to bring back the selection and not just the text.
    pc.keys.Key(scan::Right).Do([&](sim::Machine& m) { before = test::Screen(m); }).Key(scan::F8);
    for (const Key& k : Type("fopen")) pc.keys.Key(k.scan, k.character);
    pc.keys.Key(scan::Enter, 0x0D)
        .Do([&](sim::Machine& m) { found = m.RowText(0, 2); })
        .Key(scan::Esc, 0x1B)
        .Do([&](sim::Machine& m) { back = test::Screen(m); })
        .Key(scan::F10);
    // All the keys are queued by now; the program opens START, reads them and ends at F10.
    pc.machine.Run("/Sstart");
    EXPECT_EQ(found.substr(2, 18), "fopen opens a file");
    EXPECT_EQ(back, before);
    EXPECT_TRUE(pc.keys.Empty());
    // Leaving with F10 is a normal exit, so no beep is due.
    EXPECT_EQ(pc.machine.Beeps(), 0u);
}

}  // namespace
