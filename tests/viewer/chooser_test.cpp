// The data-file chooser: the list of titles, moving the highlight, Esc back to the view of F9, Enter switching data files, and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

namespace scan = viewer::scan;
using core::work::TextStart;
// Drives the data-file chooser with a scripted key queue and compares the screen, the viewer
// state, the InfoFile and the open handles afterwards. Open writes the files and shows the default
// section, Press and Look queue keys and observations, and nothing of these runs until
// ShowDataFileChooser waits for keys. Expectations therefore follow that call, and what a queued
// step refers to must live until then. The last tests send the same keys through whole program
// runs.
constexpr std::uint8_t Text = 0x1B, Link = 0x1E, Selected = 0x70, HelpBox = 0x30;

// Titles and file names carry the entry's number, so a screen row tells which entry it shows.
std::string Title(unsigned i) { return "Entry " + std::to_string(i); }
std::string FileName(unsigned i) { return "D" + std::to_string(i) + ".HLP"; }

// Without the blanks and the zero byte that end a title.
std::string Trimmed(std::string s) { return s.substr(0, s.find_last_not_of(std::string(" \0", 2)) + 1); }

// What the chooser shows while it waits for a key.
struct Highlight {
    unsigned row = 0;  // 0: none, 99: more than one
    std::string entry;
    // This is the viewer's own chooserIndex, recorded beside the drawn highlight so that the two
    // can be compared.
    unsigned index = 0;
    std::string top;  // the entry on row 2
};

// A loaded copy with its InfoFile naming `count` data files, the current one
// open and its default section shown, as an activation leaves it before its
// key loop. Data files exist for the first `existing` entries.
class Chooser : public ::testing::Test {
protected:
    // A fresh machine for each case of a table.
    std::unique_ptr<rig::Pc> machine = std::make_unique<rig::Pc>();
    // The reference is good only until the next Fresh, which destroys the machine behind it.
    rig::Pc& pc() { return *machine; }
    void Fresh() {
        // The old machine is destroyed before the new one is built. Assigning make_unique directly
        // would have two alive for a moment, while copy::Self and core::WorkView take no machine
        // argument to tell them apart.
        machine.reset();
        machine = std::make_unique<rig::Pc>();
        entries.clear();
    }
    std::vector<writer::DataFileEntry> entries;

    // Entries from `existing` on are named in the InfoFile but have no file on disk, which is how
    // tests get a data file that cannot be opened. The current entry must be among the existing
    // ones.
    void Open(unsigned count, std::uint8_t current = 0, unsigned existing = 30) {
        for (unsigned i = 0; i < count; ++i) entries.push_back({"C:\\" + FileName(i), Title(i)});
        OpenEntries(current, existing);
    }
    void OpenEntries(std::uint8_t current, unsigned existing) {
        for (unsigned i = 0; i < entries.size() && i < existing; ++i) {
            writer::DataFileSource source;
            source.defaultText = "data file " + std::to_string(i) + "\r";
            // Forty lines do not fit on the 22 text rows, so PageDown has somewhere to go, and
            // each line has a link that can be selected.
            for (unsigned line = 0; line < 40; ++line)
                source.defaultText += "line " + std::to_string(line) + " \x05" "link\x04\r";
            pc().WriteHelp(FileName(i), source);
        }
        // The InfoFile must be on disk before OpenHelp, and the data file must be open before the
        // look-up.
        pc().WriteInfo(entries, current);
        ASSERT_TRUE(test::OpenHelp(pc()));
        ASSERT_TRUE(viewer::LookUpAndShow());
    }

    viewer::State& V() { return copy::Self().viewer; }
    std::string Screen() { return test::Screen(pc().machine); }
    // The text area is columns 2 to 78, 77 cells.
    std::string TextRow(unsigned row) { return Trimmed(pc().machine.RowText(0, row).substr(2, 77)); }

    void Press(std::uint8_t scanCode, unsigned times = 1) {
        for (unsigned i = 0; i < times; ++i) pc().keys.Key(scanCode);
    }
    // Queues a snapshot taken when the keys before it have been handled. `seen` is held by
    // reference and filled later, so it must not move or go away before the chooser returns.
    void Look(Highlight& seen) {
        pc().keys.Do([this, &seen](sim::Machine& m) {
            seen = {};
            for (unsigned r = 2; r <= 23; ++r) {
                // Column 2 stands for the whole row: the highlight includes the blank in front of
                // the title.
                if (m.CellAttr(0, r, 2) != Selected) continue;
                seen.row = seen.row ? 99 : r;
                // The title starts at column 3, after that blank, and has 76 cells up to column
                // 78.
                seen.entry = Trimmed(m.RowText(0, r).substr(3, 76));
            }
            seen.index = V().chooserIndex;
            seen.top = Trimmed(m.RowText(0, 2).substr(3, 76));
        });
    }
    // Byte 3 of the InfoFile holds the index of the current data file. at() throws if the file is
    // too short, so a damaged file fails the test.
    std::uint8_t CurrentOnDisk() { return pc().ReadFile("VELKAR.INI").at(3); }
};

TEST_F(Chooser, MovesKeepTheHighlightAndTheIndexInStep) {
    struct Step {
        std::uint8_t key;
        unsigned times;
        unsigned row;
        unsigned entry;
        unsigned top;  // the entry on row 2
    };
    struct Case {
        const char* name;
        unsigned count;
        std::vector<Step> steps;
    };
    // Entries stand on every second row from row 2, eleven to a page, so entry i is on row 2 + 2 *
    // (i - top). With thirty entries the last page starts at 19: PgDn goes from top 0 to 11 and
    // then stops at 19, with entry 29 on row 22. PgUp goes back eleven, to 8, and highlights the
    // entry on row 2. Up from the end moves to row 20 without scrolling.
    const Case cases[] = {
        {"one data file stays put",
         1,
         {{scan::Up, 1, 2, 0, 0}, {scan::Down, 1, 2, 0, 0}, {scan::PgUp, 1, 2, 0, 0}, {scan::PgDn, 1, 2, 0, 0},
          {scan::Home, 1, 2, 0, 0}, {scan::End, 1, 2, 0, 0}}},
        {"eleven fit on one page", 11, {{scan::End, 1, 22, 10, 0}, {scan::Home, 1, 2, 0, 0}}},
        {"thirty, line by line", 30, {{scan::Down, 10, 22, 10, 0}, {scan::Down, 1, 22, 11, 1}}},
        {"thirty, page by page",
         30,
         {{scan::PgDn, 1, 22, 21, 11}, {scan::PgDn, 1, 22, 29, 19}, {scan::PgUp, 1, 2, 8, 8}}},
        {"thirty, to the end and up", 30, {{scan::End, 1, 22, 29, 19}, {scan::Up, 1, 20, 28, 19}}},
        {"thirty, keys outside the table",
         30,
         {{scan::Down, 3, 8, 3, 0}, {scan::Left, 1, 8, 3, 0}, {scan::Right, 1, 8, 3, 0}, {scan::F5, 1, 8, 3, 0},
          {scan::F8, 1, 8, 3, 0}, {scan::F9, 1, 8, 3, 0}, {scan::F10, 1, 8, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Open(c.count);
        Highlight first;
        Look(first);
        // The vector gets its full size beforehand, because Look keeps references to its elements
        // and growth would move them.
        std::vector<Highlight> seen(c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            Press(c.steps[i].key, c.steps[i].times);
            Look(seen[i]);
        }
        // Esc ends the chooser; without it the call would find no key left to end on.
        Press(scan::Esc);
        EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
        EXPECT_EQ(first.row, 2u);
        EXPECT_EQ(first.entry, Title(0));
        // The steps are checked after the call, from the snapshots, since by now the screen shows
        // the viewer again.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            EXPECT_EQ(seen[i].row, c.steps[i].row);
            EXPECT_EQ(seen[i].entry, Title(c.steps[i].entry));
            EXPECT_EQ(seen[i].index, c.steps[i].entry);
            EXPECT_EQ(seen[i].top, Title(c.steps[i].top));
        }
        EXPECT_TRUE(pc().keys.Empty());
    }
}

TEST_F(Chooser, EscBringsBackTheViewOfF9AndTouchesNoFile) {
    Open(3);
    // Moving away from the top first means that a return to the start of the text would not pass
    // for the old view.
    viewer::PageDown();
    viewer::Down();
    const std::string before = Screen();
    const std::uint16_t top = V().pageTop, selection = V().linkSelection;
    const auto info = pc().ReadFile("VELKAR.INI");
    const unsigned handles = pc().machine.OpenHandles();
    Press(scan::Down);
    Press(scan::Esc);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(V().pageTop, top);
    EXPECT_EQ(V().linkSelection, selection);
    EXPECT_EQ(V().historyTop, 0);
    EXPECT_EQ(V().activeKeyTable, viewer::KeyTableId::Main);
    EXPECT_EQ(pc().ReadFile("VELKAR.INI"), info);
    // An equal count shows that the InfoFile was closed again and the data file is open as before.
    EXPECT_EQ(pc().machine.OpenHandles(), handles);
}

TEST_F(Chooser, EnterSwitchesTheDataFileAndKeepsTheChoiceOnDisk) {
    struct Case {
        const char* name;
        unsigned downs;
    };
    // With no Down the highlight stays on the entry in use, and Enter must still clear the history
    // and show the default section.
    static constexpr Case cases[] = {{"another data file", 2}, {"the data file in use", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Open(3);
        // Two saved views make the history non-empty, so the zero expected below shows that the
        // switch cleared it.
        viewer::PushView();
        viewer::PushView();
        // The whole file is kept, then changed in byte 3 alone, so any other byte written by the
        // switch would fail the comparison.
        auto info = pc().ReadFile("VELKAR.INI");
        Press(scan::Down, c.downs);
        Press(scan::Enter);
        EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
        info[3] = static_cast<std::uint8_t>(c.downs);
        EXPECT_EQ(pc().ReadFile("VELKAR.INI"), info);  // only the current index changed
        EXPECT_EQ(V().historyTop, 0);
        EXPECT_EQ(V().activeKeyTable, viewer::KeyTableId::Main);
        EXPECT_EQ(copy::Self().nameBuffer[0], 0);
        // The blanks around the title keep one title from matching inside a longer one, such as
        // Entry 2 in Entry 20.
        EXPECT_NE(pc().machine.RowText(0, 1).find(" " + Title(c.downs) + " "), std::string::npos);
        EXPECT_EQ(TextRow(2), "data file " + std::to_string(c.downs));
        EXPECT_EQ(pc().machine.Beeps(), 0u);
        // One handle means that the previous data file and the InfoFile are closed and the chosen
        // data file is open.
        EXPECT_EQ(pc().machine.OpenHandles(), 1u);
    }
}

TEST_F(Chooser, EndOnThirtyThenEnterSwitchesToTheLast) {
    Open(30);
    Press(scan::End);
    Press(scan::Enter);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    // Thirty entries end at index 29, which is on the last page and off the first, so the index on
    // disk must take scrolling into account.
    EXPECT_EQ(CurrentOnDisk(), 29);
    EXPECT_EQ(TextRow(2), "data file 29");
}

TEST_F(Chooser, AFailedSwitchBeepsOnceAndFallsBackToTheDataFileInUse) {
    struct Case {
        const char* name;
        unsigned existing;     // data files on disk
        const char* failOpen;  // a file whose next open fails at Enter
    };
    // In the first case only D0.HLP exists, so entry 1 cannot be opened. In the second all files
    // exist and the InfoFile fails instead.
    static constexpr Case cases[] = {
        {"the chosen data file is missing", 1, nullptr},
        {"the InfoFile cannot be opened at Enter", 3, "VELKAR.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Open(3, 0, c.existing);
        viewer::PushView();
        Press(scan::Down);
        // The failure is armed from within the key queue, because the chooser has to open the
        // InfoFile once to build its list. Armed before the call, it would hit that open and not
        // the one at Enter.
        if (c.failOpen) pc().keys.Do([&c](sim::Machine& m) { sim::Controls(m).FailNext(sim::FileOp::Open, 1, c.failOpen); });
        Press(scan::Enter);
        EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
        EXPECT_EQ(pc().machine.Beeps(), 1u);
        // The index on disk must name the data file shown after the fallback, not the one that was
        // chosen.
        EXPECT_EQ(CurrentOnDisk(), 0);
        EXPECT_EQ(TextRow(2), "data file 0");
        EXPECT_EQ(V().historyTop, 0);
        EXPECT_NE(pc().machine.RowText(0, 1).find(" " + Title(0) + " "), std::string::npos);
        EXPECT_EQ(pc().machine.OpenHandles(), 1u);
        EXPECT_TRUE(pc().keys.Empty());
    }
}

// A failed reload behind Esc, or a failed look-up in the data file switched
// to, ends the chooser all the same; the viewer goes on.
TEST_F(Chooser, FailuresAfterTheChooserEndsAreNotPassedOn) {
    struct Case {
        const char* name;
        std::uint8_t key;
        unsigned downs;
        const char* failRead;  // the data file whose next read fails
        std::uint8_t current;  // on disk afterwards
    };
    // The index on disk tells the cases apart: Esc leaves 0, while Enter has already switched to 1
    // when the look-up fails. Neither beeps, unlike a switch that fails.
    static constexpr Case cases[] = {
        {"Esc whose reload fails", scan::Esc, 1, "D0.HLP", 0},
        {"Enter whose look-up fails", scan::Enter, 1, "D1.HLP", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Open(3);
        Press(scan::Down, c.downs);
        // Armed after the moves and just before the deciding key, so the next read of that file is
        // the one made when the chooser ends.
        pc().keys.Do([&c](sim::Machine& m) { sim::Controls(m).FailNext(sim::FileOp::Read, 1, c.failRead); });
        Press(c.key);
        EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
        EXPECT_EQ(V().activeKeyTable, viewer::KeyTableId::Main);
        EXPECT_EQ(CurrentOnDisk(), c.current);
        EXPECT_EQ(pc().machine.Beeps(), 0u);
        EXPECT_TRUE(pc().keys.Empty());
    }
}

TEST_F(Chooser, WhenTheFallbackFailsTooTheViewerIsLeftAsAFailure) {
    Open(3, 0, /*existing=*/1);
    // Only D0.HLP was written, and it is removed after being opened. The chosen file and the one
    // to fall back to are then both missing.
    std::filesystem::remove(pc().folder / FileName(0));
    Press(scan::Down);
    Press(scan::Enter);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Leave);
    // Leave alone does not tell a failure from a normal exit; the cleared LeftNormally flag does.
    EXPECT_FALSE(core::ViewFlag(core::view::LeftNormally));
    // The one beep covers both failures.
    EXPECT_EQ(pc().machine.Beeps(), 1u);
    EXPECT_EQ(CurrentOnDisk(), 0);
    // Neither the old data file nor the InfoFile is still open after the failed fallback.
    EXPECT_EQ(pc().machine.OpenHandles(), 0u);
    EXPECT_TRUE(pc().keys.Empty());
}

TEST_F(Chooser, AnInfoFileThatCannotBeReadUndoesTheChooserAndLeaves) {
    struct Case {
        const char* name;
        void (*spoil)(rig::Pc&);
    };
    // The three failures come at different stages: at the open, at a seek while titles are read,
    // and from contents that give no entry to list. Each must leave the viewer in the same state.
    static constexpr Case cases[] = {
        {"cannot be opened", [](rig::Pc& p) { p.controls.SetReadOnly("C:\\VELKAR.INI"); }},
        {"a title cannot be reached", [](rig::Pc& p) { p.controls.FailNext(sim::FileOp::Seek, 1, "VELKAR.INI"); }},
        {"names no data file",
         [](rig::Pc& p) {
             auto info = p.ReadFile("VELKAR.INI");
             // Byte 4 is the number of data files, next to the current index in byte 3.
             info[4] = 0;
             p.WriteFile("VELKAR.INI", info);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Open(3);
        viewer::PageDown();
        const std::string before = Screen();
        const std::uint16_t top = V().pageTop;
        // The spoiling comes after Open, which needs a good InfoFile itself. No key is queued, so
        // the chooser must return without waiting for one.
        c.spoil(pc());
        EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Leave);
        EXPECT_FALSE(core::ViewFlag(core::view::LeftNormally));
        EXPECT_EQ(V().activeKeyTable, viewer::KeyTableId::Main);
        EXPECT_EQ(V().historyTop, 0);
        EXPECT_EQ(V().pageTop, top);
        // Whatever the chooser had already drawn must be undone, though the viewer is about to be
        // left.
        EXPECT_EQ(Screen(), before);
        EXPECT_EQ(pc().machine.OpenHandles(), 1u);  // the data file only
    }
}

TEST_F(Chooser, TitlesShowAtMostSeventySixCharacters) {
    // The final m differs from the rest, so losing the 76th character would show.
    const std::string long77(77, 'L'), long76 = std::string(75, 'M') + "m";
    entries = {{"C:\\D0.HLP", "Entry 0"}, {"C:\\D1.HLP", long77}, {"C:\\D2.HLP", long76}, {"C:\\D3.HLP", ""}};
    OpenEntries(0, 1);
    struct Case {
        const char* name;
        unsigned row;
        std::string cells;  // columns 2..78
    };
    // Entry 0 has the highlight on row 2, so entries 1 to 3 are on rows 4, 6 and 8 in the plain
    // link attribute. Each expected string is 77 cells: the blank in column 2 and 76 for the
    // title. The empty title keeps its zero byte in column 3, followed by 75 blanks.
    const Case cases[] = {
        {"77 characters: the last one is lost", 4, " " + long77.substr(0, 76)},
        {"76 characters: all of them", 6, " " + long76},
        {"empty: a blank, the zero byte, blanks", 8, std::string(" ") + '\0' + std::string(75, ' ')},
    };
    std::string screen;
    // Row 8 holds a zero byte, so the raw screen is kept and compared cell by cell instead of as
    // trimmed text.
    pc().keys.Do([&](sim::Machine&) { screen = Screen(); });
    Press(scan::Esc);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned col = 2; col <= 78; ++col) {
            EXPECT_EQ(test::CharOf(screen, c.row, col), static_cast<std::uint8_t>(c.cells[col - 2])) << "column " << col;
            EXPECT_EQ(test::AttrOf(screen, c.row, col), Link) << "column " << col;
            // Every entry leaves an empty row below it.
            EXPECT_EQ(test::CharOf(screen, c.row + 1, col), ' ');
            EXPECT_EQ(test::AttrOf(screen, c.row + 1, col), Text);
        }
    }
}

TEST_F(Chooser, MoreThan245DataFilesAreCutTo245Entries) {
    // Only the first data file is written; the list is built from the InfoFile and does not need
    // the others.
    Open(250, 0, 1);
    Highlight end, below;
    Press(scan::End);
    Look(end);
    // Down on the last entry must stay there, which shows that entries 245 to 249 cannot be
    // reached by moving on.
    Press(scan::Down);
    Look(below);
    Press(scan::Esc);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    EXPECT_EQ(end.row, 22u);
    // 245 entries have the indexes 0 to 244.
    EXPECT_EQ(end.entry, Title(244));
    EXPECT_EQ(end.index, 244u);
    EXPECT_EQ(below.entry, Title(244));
    EXPECT_EQ(below.index, 244u);
}

TEST_F(Chooser, AShortTitleReadShowsBlanksNotWhatTheListAreaHeld) {
    for (unsigned i = 0; i < 55; ++i) entries.push_back({"C:\\" + FileName(i), Title(i)});
    // The title is longer than the ten bytes left of it below, so the cut falls inside the words.
    entries[54].title = "Entry 54 with a long title";
    OpenEntries(0, 1);
    auto info = pc().ReadFile("VELKAR.INI");
    // The file now ends ten bytes into the title of record 54, so the read of that title returns
    // fewer bytes than asked for.
    info.resize(helpdb::RecordsOffset + 54 * helpdb::RecordSize + helpdb::RecordTitleOffset + 10);
    pc().WriteFile("VELKAR.INI", info);
    // Each list entry takes 81 bytes from TextStart, so entry 54 starts 54 * 81 = 4374 bytes in.
    const std::uint16_t last = static_cast<std::uint16_t>(TextStart + 54 * 81);
    // This comes after OpenEntries, so that nothing in the set-up can overwrite the marks. If the
    // list area were not blanked, the X characters would follow the title.
    platform::FillBytes(core::WorkPtr(last), 'X', 81);
    Highlight end;
    Press(scan::End);
    Look(end);
    Press(scan::Esc);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    EXPECT_EQ(end.row, 22u);
    // The ten bytes that remain of the title, with nothing of the fill behind them.
    EXPECT_EQ(end.entry, "Entry 54 w");
    EXPECT_EQ(end.index, 54u);
}

TEST_F(Chooser, F1ShowsTheHelpBoxAndTheSameEntryStaysHighlighted) {
    Open(30);
    // Zero is not the box attribute, so the test also fails if the snapshot never runs.
    std::uint8_t boxAttr = 0;
    Highlight after;
    Press(scan::Down, 3);
    Press(scan::F1);
    // Row 3, column 3 is the top left corner of the box.
    pc().keys.Do([&](sim::Machine& m) { boxAttr = m.CellAttr(0, 3, 3); });
    // This key closes the box and must not act on the list.
    pc().keys.Key(0x2D, 'x');
    Look(after);
    Press(scan::Esc);
    EXPECT_EQ(viewer::ShowDataFileChooser(), viewer::Result::Continue);
    EXPECT_EQ(boxAttr, HelpBox);
    // Entry 3 is on row 2 + 2 * 3 = 8, as before F1.
    EXPECT_EQ(after.row, 8u);
    EXPECT_EQ(after.entry, Title(3));
    EXPECT_EQ(after.index, 3u);
}

// Scenarios on the whole program.
void WriteTwoDataFiles(rig::Pc& pc) {
    writer::DataFileSource first;
    first.defaultText = "first default\r";
    // The first mark of START is an accent and no link, so other is the first link and Enter
    // follows it.
    first.sections = {{"START", "\x05" "start\x04 \x05" "other\x04\r"}, {"OTHER", "the other section\r"}};
    pc.WriteHelp("D0.HLP", first);
    writer::DataFileSource second;
    // This file has no sections, so looking up start in it leads to the default text.
    second.defaultText = "second default\r";
    pc.WriteHelp("D1.HLP", second);
    pc.WriteInfo({{"C:\\D0.HLP", "First"}, {"C:\\D1.HLP", "Second"}});
}

// The scenarios have no fixture, so the machine comes in as an argument from the queued step.
std::string ShownRow2(sim::Machine& m) { return Trimmed(m.RowText(0, 2).substr(2, 77)); }

TEST(ChooserScenario, EscThenEscGoesBackThroughTheHistoryAsBeforeF9) {
    rig::Pc pc;
    WriteTwoDataFiles(pc);
    std::string closed, back;
    // Enter moves on to OTHER and so leaves START in the history. After the chooser closes, one
    // Esc must bring START back and the next must leave the program.
    pc.keys.Key(scan::Enter)
        .Key(scan::F9)
        .Key(scan::Down)
        .Key(scan::Esc)
        .Do([&](sim::Machine& m) { closed = ShownRow2(m); })
        .Key(scan::Esc)
        .Do([&](sim::Machine& m) { back = ShownRow2(m); })
        .Key(scan::Esc);
    pc.machine.Run("/Sstart");
    EXPECT_EQ(closed, "the other section");
    EXPECT_EQ(back, "start other");
    // An empty queue shows that the program ended on the last key and not earlier.
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(pc.machine.Beeps(), 0u);
}

TEST(ChooserScenario, TheChosenDataFileStaysCurrentForTheNextRun) {
    rig::Pc pc;
    WriteTwoDataFiles(pc);
    std::string switched, next;
    pc.keys.Key(scan::F9)
        .Key(scan::Down)
        .Key(scan::Enter)
        .Do([&](sim::Machine& m) { switched = ShownRow2(m); })
        .Key(scan::Esc);  // the history is empty: Esc leaves
    pc.machine.Run("/Sstart");
    EXPECT_EQ(switched, "second default");
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(pc.machine.Beeps(), 0u);

    // The snapshot is queued before any key, so it sees the first screen of the second run. Both
    // runs use the same machine and so the same disk; were the first data file still current, row
    // 2 would show "start other".
    pc.keys.Do([&](sim::Machine& m) { next = ShownRow2(m); }).Key(scan::F10);
    pc.machine.Run("/Sstart");
    EXPECT_EQ(next, "second default");
}

}  // namespace
