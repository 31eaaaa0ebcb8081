// The copy's entry stubs around the core's decisions: how the disk handlers
// return (flags kept, the caller's flags word dropped or left as DOS leaves
// it), and the multiplex handler answering or passing a call on.
#include <gtest/gtest.h>

#include "copy/copy.h"
#include "core/hooks.h"
#include "platform/platform.h"
#include "platform/sim/internal.h"
#include "rig/pc.h"

namespace {

using platform::Entry;
using sim::Machine;

class Entries : public ::testing::Test {
protected:
    Entries() { psp = pc.machine.LoadProgram(""); }
    sim::FarPtr At(Entry e) const { return {platform::EntryOffset(e), psp}; }
    // Hooks vector n with the copy's handler as installation would.
    void Hook(std::uint8_t n, Entry e) {
        copy::Self().resident.previousHandler[core::HookSlot(e)] = pc.machine.Vector(n);
        pc.machine.SetVector(n, At(e));
    }
    rig::Pc pc;
    std::uint16_t psp = 0;
};

TEST_F(Entries, TheDiskHandlerReturnsTheFlagsOfThePreviousHandler) {
    Machine& m = pc.machine;
    unsigned busyDuringCall = 0;
    m.SetVector(0x13, m.AddRoutine([&](Machine& mm) {
        busyDuringCall = copy::Self().resident.diskBusyCount;
        mm.cpu().ax = 0x8000;  // time-out
        mm.cpu().flags |= sim::CarryFlag;
        return sim::ServiceReturn(mm);
    }));
    Hook(0x13, Entry::DiskHandler);
    std::uint16_t sp = m.cpu().sp;
    m.cpu().flags &= static_cast<std::uint16_t>(~sim::CarryFlag);
    m.cpu().ax = 0x0201;
    m.Interrupt(0x13);
    EXPECT_TRUE(m.cpu().flags & sim::CarryFlag);
    EXPECT_EQ(m.cpu().ax, 0x8000);
    EXPECT_EQ(m.cpu().sp, sp);
    EXPECT_EQ(busyDuringCall, 1u);
    EXPECT_EQ(copy::Self().resident.diskBusyCount, 0);
}

TEST_F(Entries, AbsoluteDiskHandlersLeaveTheCallersFlagsWordAsDosDoes) {
    struct Case {
        std::uint8_t vector;
        Entry entry;
    };
    static constexpr Case cases[] = {{0x25, Entry::AbsoluteReadHandler}, {0x26, Entry::AbsoluteWriteHandler}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        Machine& m = pc.machine;
        for (bool hooked : {false, true}) {
            if (hooked) Hook(c.vector, c.entry);
            std::uint16_t sp = m.cpu().sp;
            m.cpu().flags |= sim::CarryFlag;  // the model's own call succeeds: carry clear
            std::uint16_t callerFlags = m.cpu().flags;
            m.cpu().ax = 2;  // drive C:
            m.Interrupt(c.vector);
            EXPECT_FALSE(m.cpu().flags & sim::CarryFlag);
            EXPECT_EQ(m.cpu().sp, sp - 2);
            EXPECT_EQ(m.Pop(), callerFlags);  // the caller removes it
        }
        EXPECT_EQ(copy::Self().resident.diskBusyCount, 0);
    }
}

TEST_F(Entries, TheMultiplexHandlerAnswersOnlyItsOwnQuery) {
    Machine& m = pc.machine;
    Hook(0x2F, Entry::MultiplexHandler);
    platform::MultiplexAnswer own = platform::CallMultiplex(0xEF09);
    EXPECT_EQ(own.ax, 0x09EF);
    EXPECT_EQ(own.bx, psp);
    m.cpu().bx = 0x1234;
    platform::MultiplexAnswer other = platform::CallMultiplex(0x09EF);
    EXPECT_EQ(other.ax, 0x09EF);  // passed on: nobody answers
    EXPECT_EQ(other.bx, 0x1234);
}

TEST_F(Entries, TheDosHandlersOfAnActivation) {
    Machine& m = pc.machine;
    m.SetVector(0x24, At(Entry::FailCriticalError));
    m.cpu().ax = 0x3802;
    m.Interrupt(0x24);
    EXPECT_EQ(sim::Lo(m.cpu().ax), 3);
    m.SetVector(0x23, At(Entry::IgnoreBreak));
    m.cpu().ax = 0x1234;
    m.Interrupt(0x23);
    EXPECT_EQ(m.cpu().ax, 0x1234);
    EXPECT_EQ(m.CriticalErrorPrompts(), 0u);
}

}  // namespace
