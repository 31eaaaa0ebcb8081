// The key loop: dispatch by scan code, the loop's painting, Esc back through the history, F10.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "rig/pc.h"
#include "support/viewer_fixture.h"
#include "viewer/viewer.h"

namespace {

using core::work::TextStart;

// FOPEN: 60 lines, links to FCLOSE on line 3 and FREAD on line 30.
std::string FopenText() {
    // The literal is split after \x05 because a hex escape swallows the hex digits that follow it,
    // and the F of FOPEN is one.
    std::string text = "\x05" "FOPEN\x04 opens a file\r";
    for (unsigned i = 2; i <= 60; ++i) {
        // The other lines carry their own number, so a test can read from row 2 which line is on
        // top. Every line ends in \r, the last one included.
        if (i == 3) text += "see \x05" "fclose\x04\r";
        else if (i == 30) text += "and \x05" "fread\x04 too\r";
        else text += "line " + std::to_string(i) + "\r";
    }
    return text;
}

// Runs the viewer's functions directly on a help file opened by OpenHelp, without starting the
// program. Keys and checks are queued in pc.keys and are used up only when DispatchKey or
// RunViewer reads them.
class KeyLoop : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override {
        writer::DataFileSource help;
        help.defaultText = "the default section\r";
        help.sections = {{"FOPEN", FopenText()},
                         {"FCLOSE", "FCLOSE closes\r"},
                         {"FREAD", "\x05" "FREAD\x04 reads; back to \x05" "fopen\x04\r"}};
        pc.WriteHelp("HELP.HLP", help);
        pc.WriteInfo({{"C:\\HELP.HLP", "Key loop"}});
        // A fatal failure in SetUp keeps the test body from running, so no test works on a help
        // file that did not open.
        ASSERT_TRUE(test::OpenHelp(pc));
    }
    viewer::State& V() { return copy::Self().viewer; }
    void Open(const char* name) {
        // LookUpAndShow takes the section's name from nameBuffer, so the buffer is filled first.
        std::strcpy(copy::Self().nameBuffer, name);
        ASSERT_TRUE(viewer::LookUpAndShow());
    }
    std::string SelectedText() { return test::SelectedText(pc.machine); }
    // At the loop's next wait for a key.
    void Then(std::function<void()> check) {
        // The check is copied into the queue, but what it captured by reference is not: those
        // variables must live until the queued keys have been read.
        pc.keys.Do([check](sim::Machine&) { check(); });
    }
};

TEST_F(KeyLoop, KeysOutsideTheTableAreReadAndDropped) {
    // The last of these has Enter's character on another key's scan code, so a look-up by
    // character would wrongly accept it.
    pc.keys.Key(0x1E, 'a').Key(0x0F, '\t').Key(0x54, 0).Key(0x2D, 0, sim::AltHeld).Key(0x00, 0xE0).Key(0x32, '\r');
    pc.keys.Key(viewer::scan::Down, 0);
    // DispatchKey returns the handler without running it. A single call has to read past all six
    // strangers to reach Down.
    EXPECT_EQ(viewer::DispatchKey(), &viewer::Down);
    EXPECT_TRUE(pc.keys.Empty());
}

TEST_F(KeyLoop, OnlyTheScanCodeCountsSoNumLockKeypadKeysMove) {
    struct Case {
        std::uint8_t scan;
        char digit;
        viewer::KeyHandler handler;
    };
    static constexpr Case cases[] = {
        {0x48, '8', viewer::Up},     {0x50, '2', viewer::Down},     {0x4B, '4', viewer::Left},
        {0x4D, '6', viewer::Right},  {0x49, '9', viewer::PageUp},   {0x51, '3', viewer::PageDown},
        {0x47, '7', viewer::Home},   {0x4F, '1', viewer::End},      {0x1C, '\n', viewer::FollowLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digit);
        // With Num Lock on, the keypad delivers digits: 0x48 comes with '8' and must still give
        // Up.
        pc.keys.Key(c.scan, static_cast<std::uint8_t>(c.digit), sim::NumLockOn);
        EXPECT_EQ(viewer::DispatchKey(), c.handler);
    }
}

TEST_F(KeyLoop, TheChoosersTableReplacesTheMainOne) {
    V().activeKeyTable = viewer::KeyTableId::Chooser;
    viewer::KeyHandler chooserEsc = nullptr;
    // The chooser's Esc handler is taken from its table, which ends at the entry with scan code 0.
    for (const viewer::KeyEntry* e = viewer::ChooserKeyTable; e->scan != 0; ++e)
        if (e->scan == viewer::scan::Esc) chooserEsc = e->handler;
    ASSERT_NE(chooserEsc, nullptr);
    // Left and F10 are not the chooser's keys.
    pc.keys.Key(viewer::scan::Left).Key(viewer::scan::F10).Key(viewer::scan::Esc);
    // One call drops Left and F10, which the main table would have accepted, and stops at Esc.
    EXPECT_EQ(viewer::DispatchKey(), chooserEsc);
    EXPECT_NE(chooserEsc, &viewer::GoBack);
    V().activeKeyTable = viewer::KeyTableId::Main;
    pc.keys.Key(viewer::scan::Esc);
    EXPECT_EQ(viewer::DispatchKey(), &viewer::GoBack);
}

TEST_F(KeyLoop, EscOnAnEmptyHistoryLeavesNormally) {
    Open("FOPEN");
    // Cleared beforehand, so that finding it set shows that GoBack did it.
    core::ClearViewFlag(core::view::LeftNormally);
    EXPECT_EQ(viewer::GoBack(), viewer::Result::Leave);
    EXPECT_TRUE(core::ViewFlag(core::view::LeftNormally));
    EXPECT_EQ(V().historyTop, 0);
}

TEST_F(KeyLoop, F10KeepsTheViewForTheNextActivation) {
    Open("FOPEN");
    // Eight bytes in lies the "o" of "opens", after the two link marks, FOPEN and a blank. It is
    // no line start, so row 2 can begin with "opens" only if this very top is restored.
    V().pageTop = TextStart + 8;
    // 0x0283 is 643 = 4 * 160 + 3, the attribute byte of row 4, column 1.
    V().linkSelection = 0x0283;
    core::ClearViewFlag(core::view::LeftNormally);
    EXPECT_EQ(viewer::LeaveViewer(), viewer::Result::Leave);
    EXPECT_TRUE(core::ViewFlag(core::view::LeftNormally));
    EXPECT_EQ(V().historyTop, 1);
    // The next activation shows another section; Esc brings this view back.
    Open("FCLOSE");
    // A different selection, so the value checked below must come from the history.
    V().linkSelection = 0x0143;
    EXPECT_EQ(viewer::GoBack(), viewer::Result::Continue);
    EXPECT_EQ(V().pageTop, TextStart + 8);
    EXPECT_EQ(V().linkSelection, 0x0283);
    EXPECT_EQ(pc.Row(2).substr(2, 5), "opens");
}

TEST_F(KeyLoop, FailedReloadBehindEscLeavesWithABeepToCome) {
    Open("FOPEN");
    viewer::PushView();
    Open("FCLOSE");
    core::ClearViewFlag(core::view::LeftNormally);
    // The seek fails while GoBack reloads FOPEN. The view is popped before that, so the history
    // ends up empty although nothing was shown.
    pc.controls.FailNext(sim::FileOp::Seek);
    EXPECT_EQ(viewer::GoBack(), viewer::Result::Leave);
    EXPECT_FALSE(core::ViewFlag(core::view::LeftNormally));
    EXPECT_EQ(V().historyTop, 0);
}

TEST_F(KeyLoop, FollowAndComeBackToTheSamePageAndLink) {
    Open("FOPEN");
    // From here on everything is only queued; it runs inside RunViewer below, one check at each
    // wait between the keys.
    Then([&] { EXPECT_EQ(SelectedText(), "fclose"); });
    pc.keys.Key(viewer::scan::PgDn);
    Then([&] {
        EXPECT_EQ(pc.Row(2).substr(2, 7), "line 22");
        EXPECT_EQ(SelectedText(), "fread");
    });
    pc.keys.Key(0x14, 't');  // not a viewer key: nothing changes
    Then([&] { EXPECT_EQ(SelectedText(), "fread"); });
    pc.keys.Key(viewer::scan::Enter, '\r');
    Then([&] {
        EXPECT_EQ(pc.Row(2).substr(2, 5), "FREAD");
        EXPECT_EQ(SelectedText(), "fopen");
    });
    pc.keys.Key(viewer::scan::Esc);
    Then([&] {
        EXPECT_EQ(pc.Row(2).substr(2, 7), "line 22");
        EXPECT_EQ(SelectedText(), "fread");
    });
    // The first Esc emptied the history, so this one leaves the viewer and ends RunViewer.
    pc.keys.Key(viewer::scan::Esc);
    core::ClearViewFlag(core::view::LeftNormally);
    viewer::RunViewer();
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_TRUE(core::ViewFlag(core::view::LeftNormally));
    EXPECT_EQ(SelectedText(), "");  // unpainted before the handler that left
}

// Whole activations on the simulated PC.
class KeyLoopScenario : public ::testing::Test {
protected:
    rig::Pc pc;
    // Must stay below pc: members are initialised in the order of their declaration, and this one
    // refers into pc.
    sim::Machine& m = pc.machine;
    KeyLoopScenario() {
        writer::DataFileSource help;
        help.defaultText = "the default section\r";
        help.sections = {{"FOPEN", FopenText()}, {"FCLOSE", "FCLOSE closes\r"}};
        pc.WriteHelp("HELP.HLP", help);
        pc.WriteInfo({{"C:\\HELP.HLP", "Key loop"}});
        m.SetVideoMode(3);
    }
    // The word under the cursor of the interrupted program.
    void Word(const std::string& word) {
        // Two blanks, the word and the padding make 80 cells, so an earlier word on the row is
        // wiped out. A word longer than 78 characters would make the unsigned count wrap.
        m.PutText(0, 5, 0, "  " + word + std::string(78 - word.size(), ' '));
        // The word starts in column 2, so the cursor stands on its second letter.
        m.SetCursor(0, 5, 3);
    }
    std::string Text(unsigned row) { return m.RowText(0, row).substr(2, 77); }
    bool Shows(unsigned row, const std::string& text) { return Text(row).compare(0, text.size(), text) == 0; }
};

TEST_F(KeyLoopScenario, ResidentCopyKeepsTheViewLeftWithF10ForTheNextActivation) {
    ASSERT_EQ(m.Run("/R").kind, sim::RunResult::Kind::StayedResident);
    // A non-zero InDOS flag means that a DOS call is in progress; zero stands for a program
    // interrupted outside DOS.
    m.InDos() = 0;
    Word("FOPEN");
    bool first = false, second = false, back = false;
    // First activation: PgDn shows lines 22.. with fread selected; Up finds no
    // link above it and scrolls one line back; F10.
    pc.keys.Do([&](sim::Machine&) { first = Shows(2, "FOPEN opens"); })
        .Key(viewer::scan::PgDn)
        .Key(viewer::scan::Up)
        .Key(viewer::scan::F10);
    // The whole activation runs inside this call, so its keys have to be queued before it.
    m.PressKey({0x35, '/', sim::AltHeld});
    ASSERT_TRUE(pc.keys.Empty());
    // Second activation, over another word: Esc returns to the view F10 left.
    Word("FCLOSE");
    std::string selected;
    pc.keys.Do([&](sim::Machine&) { second = Shows(2, "FCLOSE closes"); })
        .Key(viewer::scan::Esc)
        .Do([&](sim::Machine& mm) {
            back = Shows(2, "line 21");
            selected = test::SelectedText(mm);
        })
        .Key(viewer::scan::Esc);
    m.PressKey({0x35, '/', sim::AltHeld});
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(back);
    EXPECT_EQ(selected, "fread");
    EXPECT_EQ(m.Beeps(), 0u);
}

TEST_F(KeyLoopScenario, AFailedReadBehindEnterEndsWithABeepAndTheScreenGivenBack) {
    // Start-up's messages go below the rows compared.
    m.PutText(0, 5, 0, std::string(80, '*'));
    // The cursor goes to row 12 because rows 0 to 11 are the ones compared.
    m.SetCursor(0, 12, 0);
    std::vector<std::string> before;
    for (unsigned r = 0; r < 12; ++r) before.push_back(m.RowText(0, r));
    // The failure is armed at the first wait for a key, when start-up and the first section have
    // already been read. It therefore hits the look-up behind Enter.
    pc.keys.Do([](sim::Machine& mm) { sim::Controls(mm).FailNext(sim::FileOp::Read, 1, "HELP"); }).Key(viewer::scan::Enter);
    m.Run("/Sfopen");
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(m.Beeps(), 1u);
    for (unsigned r = 0; r < 12; ++r) EXPECT_EQ(m.RowText(0, r), before[r]) << "row " << r;
}

}  // namespace
