// The DOS memory arena: allocate, free and resize in memory control blocks,
// the free-memory knob, and blocks that are not blocks.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/internal.h"
#include "rig/pc.h"

namespace {

using sim::Machine;

class Arena : public ::testing::Test {
protected:
    Arena() { pc.machine.LoadProgram(""); }
    rig::Pc pc;
    Machine& m = pc.machine;
};

TEST_F(Arena, AllocateFreeAndResizeMoveTheFreeMemory) {
    std::uint16_t free = m.LargestFreeBlock();
    std::uint16_t a = 0, b = 0;
    ASSERT_TRUE(platform::AllocateMemory(0x100, a));
    EXPECT_TRUE(m.BlockAllocated(a));
    EXPECT_EQ(m.LargestFreeBlock(), free - 0x101);  // the block and its control block
    ASSERT_TRUE(platform::AllocateMemory(0x7D0, b));
    EXPECT_GT(b, a + 0x100);

    EXPECT_TRUE(platform::FreeMemory(a));
    EXPECT_FALSE(m.BlockAllocated(a));
    EXPECT_TRUE(platform::ResizeMemory(b, 0x10));
    EXPECT_TRUE(platform::ResizeMemory(b, 0x800));   // grows into the free space behind it
    EXPECT_FALSE(platform::ResizeMemory(b, 0xFFFF)); // more than there is
    EXPECT_TRUE(m.BlockAllocated(b));
    EXPECT_TRUE(platform::FreeMemory(b));
    EXPECT_EQ(m.LargestFreeBlock(), free);  // free neighbours join again
}

TEST_F(Arena, WhatIsNoAllocatedBlockCannotBeFreedOrResized) {
    std::uint16_t a = 0;
    ASSERT_TRUE(platform::AllocateMemory(0x20, a));
    EXPECT_FALSE(platform::FreeMemory(static_cast<std::uint16_t>(a + 1)));
    EXPECT_FALSE(platform::ResizeMemory(static_cast<std::uint16_t>(a + 5), 0x10));
    EXPECT_TRUE(platform::FreeMemory(a));
    EXPECT_FALSE(platform::FreeMemory(a));  // twice
}

TEST_F(Arena, LimitFreeMemoryLeavesExactlyThatMuch) {
    struct Case {
        std::uint16_t limit;
        std::uint16_t fits, fails;
    };
    static constexpr Case cases[] = {{0x7D0, 0x7D0, 0x7D1}, {0x7CF, 0x7CF, 0x7D0}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        sim::Controls(m).LimitFreeMemory(c.limit);
        EXPECT_EQ(m.LargestFreeBlock(), c.limit);
        std::uint16_t s = 0;
        EXPECT_FALSE(platform::AllocateMemory(c.fails, s));
        ASSERT_TRUE(platform::AllocateMemory(c.fits, s));
        platform::FreeMemory(s);
    }
    sim::Controls(m).LimitFreeMemory(0xFFFF);  // as much as there is again
    EXPECT_GT(m.LargestFreeBlock(), 0x8000);
}

TEST_F(Arena, ADestroyedControlBlockIsAFault) {
    std::uint16_t a = 0, b = 0;
    ASSERT_TRUE(platform::AllocateMemory(0x20, a));
    m.SetByte(static_cast<std::uint16_t>(a - 1), 0, 'X');  // a program wrote over it
    EXPECT_THROW(platform::AllocateMemory(0x20, b), sim::Fault);
}

}  // namespace
