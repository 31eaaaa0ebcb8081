// Keys typed ahead of the hot key: kept out of the viewer's way and given back
// to the interrupted program, in order, when the activation ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resident_fixture.h"

namespace residenttest {
namespace {

using Keys = std::vector<std::uint16_t>;

constexpr std::uint8_t HotKeyScan = 0x35;
constexpr std::uint16_t HotKey = 0x352F;
constexpr std::uint16_t BufferStart = 0x1E, BufferEnd = 0x3E, Head = 0x1A, Tail = 0x1C;

// Scan code high, character low, as INT 16h gives them.
constexpr std::uint16_t A = 0x1E61, B = 0x3062, Enter = 0x1C0D, X = 0x2D78, Y = 0x1579, Z = 0x2C7A;
constexpr std::uint16_t F10 = 0x4400;

sim::KeyEvent Event(std::uint16_t key, std::uint8_t shift = 0) {
    return {static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key), shift};
}

// What the program reads through INT 16h until the buffer is empty.
Keys ProgramReads(sim::Machine& m) {
    Keys keys;
    while (!m.KeyBufferEmpty()) {
        m.cpu().ax = 0x0000;
        m.Interrupt(0x16);
        keys.push_back(m.cpu().ax);
    }
    return keys;
}

class TypeAhead : public ::testing::Test {
protected:
    rig::Pc pc;
    sim::Machine& m = pc.machine;
    std::uint16_t residentSegment = 0;

    // FOPEN's link leads to FREAD: an Enter the viewer took would show it.
    TypeAhead() {
        writer::DataFileSource s = HelpSource();
        s.sections = {{"FOPEN", "\x05" "Opens a file\x04\rSee \x05" "FREAD\x04\r"}, {"FREAD", "Reads a file\r"}};
        pc.WriteHelp("HELP.HLP", s);
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    }

    // Resident over a program with FOPEN under its cursor, the keyboard
    // buffer empty with its head at `bufferAt`, every core access checked.
    void Install(std::uint16_t bufferAt = BufferStart) {
        auto run = m.Run("/R");
        ASSERT_EQ(run.kind, sim::RunResult::Kind::StayedResident);
        residentSegment = run.psp;
        m.SetVideoMode(3);
        FillVideoMemory(m, Mode3Segment);
        m.PutText(0, 5, 0, "  FOPEN" + std::string(73, ' '));
        m.SetActivePage(0);
        m.SetCursor(0, 5, 3);
        m.SetWord(0x40, Head, bufferAt);
        m.SetWord(0x40, Tail, bufferAt);
        m.CheckCoreMemory();
    }
    std::uint8_t State() {
        return static_cast<copy::Copy*>(m.CopyBlockAt(residentSegment))->resident.activationState;
    }

    void Type(const Keys& keys) {
        for (std::uint16_t k : keys) m.PressKey(Event(k));
    }
    void PressHotKey() { m.PressKey({HotKeyScan, '/', sim::AltHeld}); }

    // At its first key wait the viewer notes what it shows; then it gets F10
    // and, in the same moment, `after` (left in the buffer when it ends).
    std::string firstView = "(the viewer never waited for a key)";
    void ViewThenLeave(const Keys& after = {}) {
        pc.keys.Do([this, after](sim::Machine& mm) {
            firstView = ShowsText(pc, "Reads a file") ? "FREAD" : ShowsText(pc, "Opens a file") ? "FOPEN" : "?";
            mm.PressKey(Event(F10));
            for (std::uint16_t k : after) mm.PressKey(Event(k));
        });
    }
};

struct AheadCase {
    const char* name;
    std::uint16_t bufferAt;
    Keys ahead;        // typed before the hot key
    Keys afterLeave;   // typed with the F10 that leaves the viewer
    Keys programGets;  // afterwards, through INT 16h
};

const Keys Fourteen = {A, B, X, Y, Z, Enter, A, B, X, Y, Z, Enter, A, B};

const AheadCase AheadCases[] = {
    {"AbEnter", BufferStart, {A, B, Enter}, {}, {A, B, Enter}},
    // a and b in the last two words, Enter and the hot key from the first.
    {"RoundTheBufferEnd", BufferEnd - 4, {A, B, Enter}, {}, {A, B, Enter}},
    {"NothingTypedAhead", BufferStart, {}, {X}, {X}},
    // Keys typed during the activation follow the program's own.
    {"TypedWhileTheViewerLeaves", BufferEnd - 2, {A, B, Enter}, {X, Y}, {A, B, Enter, X, Y}},
    // Fourteen and the hot key fill the buffer; of the two typed at the end
    // only the first fits behind them.
    {"FullBufferLosesTheNewest", BufferStart + 6, Fourteen, {Y, Z},
     [] {
         Keys k = Fourteen;
         k.push_back(Y);
         return k;
     }()},
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class Ahead : public TypeAhead, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(Ahead, TheProgramGetsItsKeysInOrderAndTheViewerActsOnNone) {
    const AheadCase& c = GetParam();
    Install(c.bufferAt);
    m.InDos() = 0;  // the program computes without calling DOS
    const Given before = Given::Take(m);
    Type(c.ahead);
    ViewThenLeave(c.afterLeave);
    PressHotKey();
    ASSERT_TRUE(pc.keys.Empty()) << "the activation did not start";
    EXPECT_EQ(firstView, "FOPEN") << "the viewer took a key typed before the hot key";
    EXPECT_EQ(m.Beeps(), 0u);
    EXPECT_EQ(State(), Idle);
    ExpectGivenBack(m, before);
    EXPECT_EQ(ProgramReads(m), c.programGets);
}

INSTANTIATE_TEST_SUITE_P(Buffers, Ahead, ::testing::ValuesIn(AheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While the activation waits for DOS, the keys before the hot key are still
// the program's to read, and those after it are the viewer's.
TEST_F(TypeAhead, WhilePendingTheHotKeyMarksWhereTheProgramsKeysEnd) {
    Install();
    m.InDos() = 1;
    Type({A, B});
    PressHotKey();
    ASSERT_EQ(State(), Pending);
    Type({F10});
    // Inside DOS the program takes its first key.
    m.cpu().ax = 0x0000;
    m.Interrupt(0x16);
    EXPECT_EQ(m.cpu().ax, A);
    bool viewerWaited = false;
    pc.keys.Do([&](sim::Machine&) { viewerWaited = true; });
    m.Interrupt(0x28);
    // The viewer read the hot key and the F10 behind it, and left at once.
    EXPECT_EQ(State(), Idle);
    EXPECT_FALSE(viewerWaited);
    EXPECT_EQ(m.Beeps(), 0u);
    EXPECT_EQ(ProgramReads(m), Keys{B});
}

TEST_F(TypeAhead, AProgramThatReadPastTheHotKeyWhilePendingLeavesTheRestToTheViewer) {
    Install();
    m.InDos() = 1;
    Type({A});
    PressHotKey();
    Type({F10, X});
    m.cpu().ax = 0x0000;
    m.Interrupt(0x16);
    m.cpu().ax = 0x0000;
    m.Interrupt(0x16);
    EXPECT_EQ(m.cpu().ax, HotKey);
    m.Interrupt(0x28);
    EXPECT_EQ(State(), Idle);
    EXPECT_EQ(m.Beeps(), 0u);
    EXPECT_EQ(ProgramReads(m), Keys{X});
}

// Without a hot key (the direct mode) nothing is the interrupted program's:
// the viewer reads what is waiting.
TEST_F(TypeAhead, TheDirectModeReadsTheKeysAlreadyWaiting) {
    m.consoleToScreen = false;
    m.SetVideoMode(3);
    m.PutText(0, 5, 0, "  FOPEN" + std::string(73, ' '));
    m.SetCursor(0, 5, 3);
    Type({Enter});
    ViewThenLeave();
    m.CheckCoreMemory();
    EXPECT_EQ(m.Run("").kind, sim::RunResult::Kind::Exited);
    EXPECT_EQ(firstView, "FREAD");
    EXPECT_TRUE(m.KeyBufferEmpty());
    EXPECT_EQ(m.Beeps(), 0u);
}

}  // namespace
}  // namespace residenttest
