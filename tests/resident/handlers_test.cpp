// The resident copy's handlers: the hot key, the safe moment to start, the disk count, the presence query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resident_fixture.h"

namespace residenttest {
namespace {

constexpr std::uint8_t HotKeyScan = 0x35;

class HotKey : public ::testing::Test {
protected:
    rig::Pc pc;
    sim::Machine& m = pc.machine;
    std::uint16_t residentSegment = 0;

    HotKey() {
        pc.WriteHelp("HELP.HLP", HelpSource());
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    }

    void Install(std::string_view tail = "/R") {
        auto run = m.Run(tail);
        ASSERT_EQ(run.kind, sim::RunResult::Kind::StayedResident);
        residentSegment = run.psp;
    }
    // Finds the block again on each call from the segment Install stored, so it is meaningful only
    // after a successful Install.
    copy::Copy& Resident() { return *static_cast<copy::Copy*>(m.CopyBlockAt(residentSegment)); }
    std::uint8_t State() { return Resident().resident.activationState; }

    // The interrupted program's screen: the word FOPEN under the cursor.
    void Screen(const std::string& word = "FOPEN") {
        m.SetVideoMode(3);
        FillVideoMemory(m, Mode3Segment);
        // Two blanks, the word and 78 minus its length in blanks fill the row: for FOPEN 2 + 5 +
        // 73 = 80. Without the blanks, letters of the fill pattern would touch the word.
        m.PutText(0, 5, 0, "  " + word + std::string(78 - word.size(), ' '));
        m.SetActivePage(0);
        // Column 3 is the O of FOPEN, which covers columns 2 to 6, so the word has to be found
        // from its middle.
        m.SetCursor(0, 5, 3);
    }
    void PressHotKey(std::uint8_t shift = sim::AltHeld) { m.PressKey({HotKeyScan, '/', shift}); }

    // The viewer, when it comes up, notes what it shows and is left with F10.
    bool viewed = false;
    void ViewAndLeave(const char* text = "Opens a file") {
        // The step runs later, so the text behind the pointer must live until then, as a literal
        // does. The variable viewed stays false both when no viewer came up and when it showed
        // something else; Started tells the two apart.
        pc.keys.Do([this, text](sim::Machine&) { viewed = ShowsText(pc, text); }).Key(scan::F10);
    }
    // An empty queue also counts as started, so the steps must be queued before the interrupt is
    // raised.
    bool Started() { return pc.keys.Empty(); }
};

TEST_F(HotKey, AtTheDosPromptItWaitsForTheIdleCall) {
    Install();
    Screen();
    m.InDos() = 1;
    const Given before = Given::Take(m);
    ViewAndLeave();
    PressHotKey();
    EXPECT_EQ(State(), Pending);
    EXPECT_FALSE(Started());
    m.Tick();
    EXPECT_FALSE(Started()) << "a tick inside DOS must not start it";
    // DOS issues INT 28h itself while it waits for input, with the InDOS byte set. The byte that
    // held back the tick must therefore not hold back this call.
    m.Interrupt(0x28);
    EXPECT_TRUE(Started());
    EXPECT_TRUE(viewed);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Resident());
}

TEST_F(HotKey, WhileAProgramComputesItStartsAfterThePreviousKeyboardHandler) {
    unsigned previousRuns = 0;
    m.HookVector(9, [&](sim::Machine&) { ++previousRuns; });
    Install();
    Screen();
    m.InDos() = 0;
    const Given before = Given::Take(m);
    unsigned previousRunsSeen = 0;
    // The count is copied while the viewer waits. Read after PressHotKey it would be 1 in either
    // order and prove nothing.
    pc.keys.Do([&](sim::Machine&) {
            previousRunsSeen = previousRuns;
            viewed = ShowsText(pc, "Opens a file");
        })
        .Key(scan::F10);
    // With InDOS at 0 the whole activation, up to the F10 that ends it, runs inside this call.
    PressHotKey();
    EXPECT_TRUE(Started());
    EXPECT_TRUE(viewed);
    // The hot key had been through the previous handler before the viewer came up.
    EXPECT_EQ(previousRunsSeen, 1u);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Resident());
}

TEST_F(HotKey, DuringDiskWorkTheFirstIdleTickStartsIt) {
    bool pressDuringDiskCall = true;
    unsigned busySeen = 0;
    m.HookVector(0x13, [&](sim::Machine& mm) {
        busySeen = Resident().resident.diskBusyCount;
        // The key arrives in the middle of the disk call, while the count is 1. The flag keeps
        // later disk calls from pressing the hot key again.
        if (pressDuringDiskCall) mm.PressKey({HotKeyScan, '/', sim::AltHeld});
        pressDuringDiskCall = false;
    });
    Install();
    Screen();
    m.InDos() = 0;
    const Given before = Given::Take(m);
    ViewAndLeave();
    m.cpu().ax = 0x0000;  // reset disk system
    m.Interrupt(0x13);
    EXPECT_EQ(busySeen, 1u);
    EXPECT_EQ(Resident().resident.diskBusyCount, 0);
    // The end of the disk call brings the count back to 0 but does not start the viewer; the
    // request waits for a tick.
    EXPECT_EQ(State(), Pending);
    EXPECT_FALSE(Started());
    // A disk count of 0 is not enough for the tick: it must find InDOS at 0 as well.
    m.InDos() = 1;
    m.Tick();
    EXPECT_FALSE(Started());
    m.InDos() = 0;
    m.Tick();
    EXPECT_TRUE(Started());
    EXPECT_TRUE(viewed);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Resident());
}

struct ModifierCase {
    const char* tail;
    std::uint8_t shift;
    bool starts;
};
// Plain /R answers to Alt and not to Ctrl. With /RC35 either of the two is enough, and so are both
// together, while Shift and NumLock do not count.
constexpr ModifierCase ModifierCases[] = {
    {"/R", sim::AltHeld, true},
    {"/R", sim::CtrlHeld, false},
    {"/R", 0, false},
    {"/RC35", sim::CtrlHeld, true},
    {"/RC35", sim::AltHeld, true},
    {"/RC35", sim::CtrlHeld | sim::AltHeld, true},
    {"/RC35", sim::LeftShift, false},
    {"/RC35", sim::RightShift | sim::NumLockOn, false},
};

class Modifiers : public HotKey, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(Modifiers, AnyBitOfTheMaskCounts) {
    const ModifierCase& c = GetParam();
    Install(c.tail);
    Screen();
    m.InDos() = 0;
    ViewAndLeave();
    PressHotKey(c.shift);
    // Nothing was left pending for a later safe moment either.
    m.Tick();
    // The tick and the idle call are the two later chances to start, so a request wrongly left
    // pending would show up here.
    m.Interrupt(0x28);
    EXPECT_EQ(Started(), c.starts);
    EXPECT_EQ(viewed, c.starts);
    EXPECT_EQ(State(), Idle);
    // Not started: the key reached the interrupted program as usual.
    EXPECT_EQ(m.KeyBufferEmpty(), c.starts);
    EXPECT_EQ(m.Beeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Masks, Modifiers, ::testing::ValuesIn(ModifierCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(HotKey, ASecondHotKeyWhilePendingIsAnOrdinaryKeyAndAChangedKeyboardVectorRefuses) {
    Install();
    Screen();
    m.InDos() = 1;
    PressHotKey();
    ASSERT_EQ(State(), Pending);
    // The first hot key recorded the INT 9 vector. The second must not record it anew, or the
    // program hooked in between would go unnoticed.
    const platform::FarPtr copied = Resident().resident.savedKeyboardVector;
    m.HookVector(9);  // another resident program arrives
    PressHotKey();
    EXPECT_EQ(State(), Pending);
    EXPECT_EQ(Resident().resident.savedKeyboardVector, copied);
    const Given before = Given::Take(m);
    // The vector now differs from the recorded one, so the pending activation is dropped with one
    // beep and the state returns to Idle. No viewer steps are queued because none should run.
    m.Interrupt(0x28);
    EXPECT_EQ(m.Beeps(), 1u);
    EXPECT_EQ(State(), Idle);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Resident());
    // Both hot keys are still there for the program.
    EXPECT_FALSE(m.KeyBufferEmpty());
}

TEST_F(HotKey, AHotKeyWhileActiveReachesTheViewerAsAnOrdinaryKey) {
    Install();
    Screen();
    m.InDos() = 0;
    std::uint8_t stateAfterSecond = 0xFF;
    // The second hot key is the viewer's first key. It must neither change the view nor leave a
    // new request, hence Active during the step and Idle at the end.
    pc.keys.Key(HotKeyScan, '/', sim::AltHeld)
        .Do([&](sim::Machine&) {
            stateAfterSecond = State();
            viewed = ShowsText(pc, "Opens a file");
        })
        .Key(scan::F10);
    PressHotKey();
    EXPECT_TRUE(Started());
    EXPECT_EQ(stateAfterSecond, Active);
    EXPECT_TRUE(viewed);
    EXPECT_EQ(m.Beeps(), 0u);
    EXPECT_EQ(State(), Idle);
}

// The registers the interrupted code had, as a handler or the code itself
// sees them.
std::vector<std::uint16_t> Registers(const sim::Cpu& c) { return {c.ax, c.bx, c.cx, c.dx, c.si, c.di, c.bp, c.ds, c.es}; }

struct ChainCase {
    const char* what;
    std::uint8_t vector;
    std::uint8_t state;  // ActivationState before the interrupt
    sim::KeyEvent key;   // for INT 9
    bool enabled;        // interrupts enabled when the previous handler runs
    bool starts;
};
// On INT 9 the previous handler finds interrupts enabled only for the hot key's scan code in the
// Idle state, with or without the modifier. On the tick it finds them enabled in both states, on
// the idle call in neither.
constexpr ChainCase ChainCases[] = {
    {"an ordinary key", 0x09, Idle, {0x1E, 'a', sim::AltHeld}, false, false},
    {"the hot key without its modifier", 0x09, Idle, {HotKeyScan, '/', 0}, true, false},
    {"the hot key", 0x09, Idle, {HotKeyScan, '/', sim::AltHeld}, true, true},
    {"the hot key while pending", 0x09, Pending, {HotKeyScan, '/', sim::AltHeld}, false, false},
    {"a tick", 0x08, Idle, {}, true, false},
    {"a tick while pending", 0x08, Pending, {}, true, true},
    {"an idle call", 0x28, Idle, {}, false, false},
    {"an idle call while pending", 0x28, Pending, {}, false, true},
};

class Chaining : public HotKey, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chaining, EveryInterruptReachesThePreviousHandlerAndTheInterruptedCodeKeepsItsRegisters) {
    const ChainCase& c = GetParam();
    SCOPED_TRACE(c.what);
    struct Seen {
        std::vector<std::uint16_t> registers;
        bool enabled;
    };
    std::vector<Seen> previous;
    m.HookVector(c.vector, [&](sim::Machine& mm) { previous.push_back({Registers(mm.cpu()), mm.InterruptsEnabled()}); });
    Install();
    Screen();
    m.InDos() = 0;
    Resident().resident.activationState = c.state;
    // The state is set by hand, so the vector a real hot key would have recorded must be set too;
    // otherwise the pending cases would be refused with a beep.
    Resident().resident.savedKeyboardVector = m.Vector(9);
    std::size_t previousRunsSeen = 0;
    pc.keys.Do([&](sim::Machine&) {
            previousRunsSeen = previous.size();
            viewed = ShowsText(pc, "Opens a file");
        })
        .Key(scan::F10);
    // Drops whatever calls were recorded during the set-up, so that entry 0 is the interrupt under
    // test.
    previous.clear();

    sim::Cpu& cpu = m.cpu();
    // Each register gets a value of its own, so a lost or swapped one shows. DS and ES are foreign
    // too: the handlers cannot count on finding their own data through them.
    cpu.ax = 0x1111, cpu.bx = 0x2222, cpu.cx = 0x3333, cpu.dx = 0x4444, cpu.si = 0x5555, cpu.di = 0x6666;
    cpu.bp = 0x7777, cpu.ds = 0x8888, cpu.es = 0x9999;
    const std::vector<std::uint16_t> interrupted = Registers(cpu);
    const std::uint16_t sp = cpu.sp;
    if (c.vector == 0x09) m.PressKey(c.key);
    else m.Interrupt(c.vector);

    ASSERT_FALSE(previous.empty());
    EXPECT_EQ(previous[0].registers, interrupted);
    EXPECT_EQ(previous[0].enabled, c.enabled);
    EXPECT_EQ(Started(), c.starts);
    // The viewer came up only after the previous handler had done its work.
    EXPECT_EQ(c.starts ? previousRunsSeen : previous.size(), 1u);
    EXPECT_EQ(viewed, c.starts);
    EXPECT_EQ(Registers(m.cpu()), interrupted);
    EXPECT_EQ(m.cpu().sp, sp);
    EXPECT_EQ(m.Beeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, Chaining, ::testing::ValuesIn(ChainCases),
                         [](const auto& info) { return std::to_string(info.index); });

struct MultiplexCase {
    std::uint16_t ax;
    bool answered;
};

TEST_F(HotKey, OnlyThePresenceQueryIsAnsweredAndEveryOtherCallPassesOn) {
    // The answer to EF09h is the same two bytes swapped, 09EFh, with the resident segment in BX.
    // The swapped value is itself a case, to show that it is not taken for a query.
    static constexpr MultiplexCase cases[] = {{0xEF09, true}, {0x09EF, false}, {0xEF08, false}, {0x1600, false}};
    std::vector<std::uint16_t> passedOn;
    m.HookVector(0x2F, [&](sim::Machine& mm) { passedOn.push_back(mm.cpu().ax); });
    Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ax);
        passedOn.clear();
        m.cpu().ax = c.ax;
        // A marker: a call that passes on must come back with BX still 1234h.
        m.cpu().bx = 0x1234;
        m.Interrupt(0x2F);
        EXPECT_EQ(m.cpu().ax, c.answered ? 0x09EF : c.ax);
        EXPECT_EQ(m.cpu().bx, c.answered ? residentSegment : 0x1234);
        EXPECT_EQ(passedOn, c.answered ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{c.ax});
    }
}

struct DiskCase {
    std::uint8_t vector;
    std::uint16_t ax;
    unsigned wordsLeft;  // INT 25h and 26h leave the caller's flags word
};

TEST_F(HotKey, DiskCallsAreCountedAndReturnAsWithoutTheHandlers) {
    // AL is the drive counted from A: as 0, so 2 is C: and 5 is F:.
    static constexpr DiskCase cases[] = {
        {0x13, 0x0000, 0},  // reset disk system
        {0x25, 0x0002, 1},  // absolute read, drive C:
        {0x26, 0x0002, 1},  // absolute write, drive C:
        {0x25, 0x0005, 1},  // absolute read, drive F: that is not there
    };
    std::vector<unsigned> busySeen;
    for (std::uint8_t v : {0x13, 0x25, 0x26})
        m.HookVector(v, [&](sim::Machine&) { busySeen.push_back(Resident().resident.diskBusyCount); });
    Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(+c.vector);
        busySeen.clear();
        m.cpu().ax = c.ax;
        const std::uint16_t sp = m.cpu().sp;
        m.Interrupt(c.vector);
        const bool failed = (m.cpu().flags & sim::CarryFlag) != 0;
        // INT 25h and 26h return with the flags word still on the stack, so SP is 2 lower. The
        // pops below take it off, and the next case starts level.
        EXPECT_EQ(m.cpu().sp, sp - 2 * c.wordsLeft);
        for (unsigned i = 0; i < c.wordsLeft; ++i) m.Pop();
        EXPECT_EQ(busySeen, std::vector<unsigned>{1});
        EXPECT_EQ(Resident().resident.diskBusyCount, 0);
        EXPECT_EQ(failed, c.ax == 0x0005) << "the service's carry reaches the caller";
    }
}

TEST_F(HotKey, EscAtTheStartOfTheNextActivationReturnsToTheViewLeftWithF10) {
    Install();
    m.InDos() = 0;
    Screen("FOPEN");
    ViewAndLeave("Opens a file");
    PressHotKey();
    ASSERT_TRUE(Started());
    ASSERT_TRUE(viewed);

    Screen("FREAD");
    // Taken after the second Screen, because it is the FREAD screen that the second activation
    // must give back.
    const Given before = Given::Take(m);
    bool second = false, back = false;
    // The first Esc goes back to the FOPEN view of the earlier activation, the second one leaves
    // the viewer.
    pc.keys.Do([&](sim::Machine&) { second = ShowsText(pc, "Reads a file"); })
        .Key(scan::Esc)
        .Do([&](sim::Machine&) { back = ShowsText(pc, "Opens a file"); })
        .Key(scan::Esc);
    PressHotKey();
    EXPECT_TRUE(Started());
    EXPECT_TRUE(second);
    EXPECT_TRUE(back);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectGivenBack(m, before);
}

TEST_F(HotKey, TheMonochromeColoursHoldInEveryActivation) {
    m.SetMonochrome(true);
    Install();
    m.InDos() = 0;
    // Two rounds, because the copy keeps its data between activations: colours chosen in the first
    // must still hold in the second.
    for (int activation = 0; activation < 2; ++activation) {
        SCOPED_TRACE(activation);
        FillVideoMemory(m, 0xB000);
        m.PutText(0, 5, 0, "  FOPEN" + std::string(73, ' '));
        m.SetCursor(0, 5, 3);
        // If the text is not found, the 0 stays and the comparison below fails.
        std::uint8_t textAttr = 0;
        pc.keys.Do([&](sim::Machine& mm) {
                for (unsigned row = 2; row <= 23; ++row) {
                    auto at = pc.Row(row).find("Opens a file");
                    if (at != std::string::npos) textAttr = mm.CellAttr(0, row, static_cast<unsigned>(at));
                }
            })
            .Key(scan::F10);
        PressHotKey();
        EXPECT_TRUE(Started());
        EXPECT_EQ(textAttr, 0x03);
    }
}

}  // namespace
}  // namespace residenttest
