// The keyboard as the program and resident handlers see it (port 60h, the
// shift state, INT 9, the BIOS buffer, INT 16h), key scripts, the timer tick
// and the speaker port.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "rig/pc.h"

namespace {

using sim::Machine;

TEST(Keyboard, KeysReachTheBufferThroughInt9InOrder) {
    rig::Pc pc;
    Machine& m = pc.machine;
    // The fields are scan code, character and shift state. Each press sets the shift state anew,
    // so only Alt is held after the last one.
    m.PressKey({0x1E, 'a'});
    m.PressKey({0x2A, 0, sim::LeftShift});  // Shift alone gives no key
    m.PressKey({0x9E, 0});                  // a release gives no key
    m.PressKey({0x35, 0, sim::AltHeld});
    // The port keeps the latest scan code, although the first key is still unread in the buffer.
    EXPECT_EQ(m.Port60(), 0x35);
    EXPECT_EQ(m.ShiftState(), sim::AltHeld);
    EXPECT_TRUE(platform::KeyWaiting());
    platform::Key first = platform::ReadKey();
    EXPECT_EQ(first.scan, 0x1E);
    EXPECT_EQ(first.character, 'a');
    EXPECT_EQ(platform::ReadKey().scan, 0x35);
    EXPECT_TRUE(m.KeyBufferEmpty());
}

TEST(Keyboard, AFullBufferLosesFurtherKeys) {
    rig::Pc pc;
    // The scan codes run from 02h to 15h. The BIOS buffer has 16 slots and keeps one free to tell
    // full from empty, so 15 keys stay, 02h to 10h, and the five newest are lost.
    for (std::uint8_t i = 0; i < 20; ++i) pc.machine.PressKey({static_cast<std::uint8_t>(0x02 + i), 0});
    std::vector<std::uint8_t> scans;
    while (!pc.machine.KeyBufferEmpty()) scans.push_back(platform::ReadKey().scan);
    ASSERT_EQ(scans.size(), 15u);
    EXPECT_EQ(scans.front(), 0x02);
    EXPECT_EQ(scans.back(), 0x10);
}

TEST(Keyboard, AHandlerOnInt9SeesThePortAndShiftStateBeforeTheBios) {
    rig::Pc pc;
    std::uint8_t port = 0, shift = 0;
    bool bufferEmpty = false;
    // The hook runs ahead of the handler it replaces, so the key is not in the buffer yet, while
    // port 60h and the BIOS shift byte at 40h:17h already show it.
    pc.machine.HookVector(0x09, [&](Machine& m) {
        port = platform::InPort(0x60);
        shift = platform::PeekByte(0x40, 0x17);
        bufferEmpty = m.KeyBufferEmpty();
    });
    pc.machine.PressKey({0x3B, 0, sim::CtrlHeld});
    EXPECT_EQ(port, 0x3B);
    EXPECT_EQ(shift, sim::CtrlHeld);
    EXPECT_TRUE(bufferEmpty);
    EXPECT_EQ(platform::ReadKey().scan, 0x3B);  // passed on to the BIOS
}

TEST(KeyScript, DeliversKeysWhileTheProgramWaitsAndFailsWhenDry) {
    rig::Pc pc;
    // Steps run in order when the program waits: the second read has to get through three ticks
    // before its key arrives, which is why the tick count below is 3.
    pc.keys.Key(0x1C, 0x0D).Tick(3).Key(0x01, 0x1B);
    EXPECT_EQ(platform::ReadKey().scan, 0x1C);
    EXPECT_EQ(platform::ReadKey().scan, 0x01);
    EXPECT_EQ(pc.machine.TickCount(), 3u);
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_THROW(platform::ReadKey(), sim::ScriptExhausted);
}

TEST(KeyScript, PollsLetTheDelayPassBeforeAStepRuns) {
    rig::Pc pc;
    // Two polls find nothing and the third lets the key step run.
    pc.keys.AfterPolls(2).Key(0x01, 0x1B);
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_TRUE(platform::KeyWaiting());
    EXPECT_TRUE(platform::KeyWaiting());  // still there: 01h does not take it
    EXPECT_EQ(platform::ReadKey().scan, 0x01);
}

TEST(KeyScript, EndlessPollingFails) {
    rig::Pc pc;
    // The limit ends the loop below by an exception; without it a program that polls forever would
    // hang the test run.
    pc.keys.pollLimit = 50;
    EXPECT_THROW(
        for (;;) platform::KeyWaiting(), sim::ScriptExhausted);
}

TEST(Keyboard, WaitingWithNothingToDriveTheMachineIsAFault) {
    // A bare machine has no key script attached, so a blocking read could never end; it throws
    // instead.
    Machine m;
    EXPECT_THROW(platform::ReadKey(), sim::Fault);
}

TEST(Timer, ATickAdvancesTheCountAndCallsInt1Ch) {
    Machine m;
    unsigned userTicks = 0;
    m.HookVector(0x1C, [&](Machine&) { ++userTicks; });
    m.Tick();
    m.Tick();
    EXPECT_EQ(m.TickCount(), 2u);
    // The low word of the BIOS tick count at 40h:6Ch has to agree with the machine's own counter.
    EXPECT_EQ(platform::PeekWord(0x40, 0x6C), 2);
    EXPECT_EQ(userTicks, 2u);
}

TEST(Speaker, ABeepIsTheSpeakerBitsSetThenCleared) {
    Machine m;
    std::uint8_t before = platform::InPort(0x61);
    // Bit 0 gates the timer and bit 1 the speaker, and a beep needs both. The other bits of the
    // port are written back as they were read.
    platform::OutPort(0x61, static_cast<std::uint8_t>(before | 0x01));  // one bit: no sound
    platform::OutPort(0x61, before);
    EXPECT_EQ(m.Beeps(), 0u);
    platform::OutPort(0x61, static_cast<std::uint8_t>(before | 0x03));
    platform::OutPort(0x61, static_cast<std::uint8_t>(before & ~0x03));
    EXPECT_EQ(m.Beeps(), 1u);
    EXPECT_EQ(platform::InPort(0x61) & 0x03, 0);
    EXPECT_THROW(platform::InPort(0x64), sim::Fault);
}

}  // namespace
