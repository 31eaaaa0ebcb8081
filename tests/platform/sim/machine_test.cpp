// Memory addressing, routine dispatch and return frames, hooked vectors, the
// current copy during a copy's routine, and loud failures of the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/internal.h"
#include "rig/pc.h"

namespace {

using sim::FarPtr;
using sim::Machine;

// An address is segment * 16 + offset, cut to 20 bits. 1234h:0010h gives 12350h, the same byte as
// 1235h:0000h; FFFFh:FFFFh gives 10FFEFh, which wraps to 0FFEFh.
TEST(Memory, SegmentOffsetAddressesAliasAndWrapAt1MiB) {
    struct Case {
        std::uint16_t segment, offset;   // written here
        std::uint16_t aliasSegment, aliasOffset;  // read back here
    };
    static constexpr Case cases[] = {
        {0x1234, 0x0010, 0x1235, 0x0000},
        {0xFFFF, 0x0010, 0x0000, 0x0000},  // past 1 MiB wraps to 0
        {0xFFFF, 0xFFFF, 0x0000, 0xFFEF},
        {0xB800, 0x0FA0, 0xB8FA, 0x0000},
    };
    Machine m;
    // Each case writes a different value, so a byte left by an earlier case cannot make a later
    // one pass.
    std::uint8_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.segment) + ":" + std::to_string(c.offset));
        m.SetByte(c.segment, c.offset, value);
        EXPECT_EQ(m.Byte(c.aliasSegment, c.aliasOffset), value);
        ++value;
    }
}

TEST(Memory, AWordAtTheLastOffsetTakesItsHighByteFromOffsetZero) {
    Machine m;
    m.SetWord(0x5000, 0xFFFF, 0x1234);
    EXPECT_EQ(m.Byte(0x5000, 0xFFFF), 0x34);
    EXPECT_EQ(m.Byte(0x5000, 0x0000), 0x12);
    // The high byte wraps to 5000h:0000h. Linear addressing would have put it one byte past
    // 5FFFFh, at 6000h:0000h, which must stay untouched.
    EXPECT_EQ(m.Byte(0x6000, 0x0000), 0x00);
    EXPECT_EQ(m.Word(0x5000, 0xFFFF), 0x1234);
}

// MoveBytes copies ascending, byte after byte: a copy upwards onto itself
// repeats what it has copied (as the DOS program's REP MOVSB does), one
// downwards moves the bytes, and offsets wrap inside their segments.
TEST(Memory, MovesAreAscendingCopiesWithinTheirSegments) {
    struct Case {
        const char* what;
        FarPtr to, from;
        std::uint16_t count;
        std::string after;  // the 8 bytes from 5000h:0FFCh on
    };
    // A far pointer lists its offset first, then its segment. In the last case 50FFh:000Ch is the
    // same byte as 5000h:0FFCh, so the ranges overlap although their segments differ: copying 4
    // bytes two places up repeats "AB" and leaves "GH". Overlap therefore has to follow the linear
    // address.
    const Case cases[] = {
        {"apart", {0x1002, 0x5000}, {0x0FFC, 0x5000}, 2, "ABCDEFAB"},
        {"upwards onto itself", {0x0FFD, 0x5000}, {0x0FFC, 0x5000}, 4, "AAAAAFGH"},
        {"downwards onto itself", {0x0FFC, 0x5000}, {0x0FFD, 0x5000}, 4, "BCDEEFGH"},
        {"upwards onto itself from another segment", {0x0FFE, 0x5000}, {0x000C, 0x50FF}, 4, "ABABABGH"},
    };
    for (const Case& c : cases) {
        // A new machine for each case starts from "ABCDEFGH" again, untouched by the previous
        // move.
        Machine m;
        for (unsigned i = 0; i < 8; ++i) m.SetByte(0x5000, static_cast<std::uint16_t>(0x0FFC + i), static_cast<std::uint8_t>('A' + i));
        platform::MoveBytes(c.to, c.from, c.count);
        std::string after;
        for (unsigned i = 0; i < 8; ++i) after += static_cast<char>(m.Byte(0x5000, static_cast<std::uint16_t>(0x0FFC + i)));
        EXPECT_EQ(after, c.after) << c.what;
    }

    Machine m;
    m.SetByte(0x6000, 0xFFFF, 'Y');
    m.SetByte(0x6000, 0x0000, 'Z');
    platform::MoveBytes({0x0100, 0x7000}, {0xFFFF, 0x6000}, 2);
    EXPECT_EQ(m.Word(0x7000, 0x0100), 'Y' | ('Z' << 8)) << "a move whose source wraps its segment";
    platform::FillBytes({0xFFFF, 0x6000}, '#', 2);
    EXPECT_EQ(m.Byte(0x6000, 0xFFFF), '#');
    EXPECT_EQ(m.Byte(0x6000, 0x0000), '#') << "a fill that wraps its segment";
    // 7000h:0000h is the byte a fill running on past 6FFFFh would have hit.
    EXPECT_EQ(m.Byte(0x7000, 0x0000), 0) << "a fill that wraps its segment";
}

// The handler pushes a second interrupt frame on top of the caller's and jumps on. The previous
// handler's Iret pops that frame and so enters the scheduled routine, whose own Iret then pops the
// caller's frame.
TEST(Dispatch, AFrameLeftByAHandlerIsEnteredByThePreviousHandlersReturn) {
    Machine m;
    std::vector<std::string> order;
    FarPtr later = m.AddRoutine([&](Machine& mm) {
        order.push_back("scheduled");
        return mm.Iret();
    });
    FarPtr previous = m.AddRoutine([&](Machine& mm) {
        order.push_back("previous");
        return mm.Iret();
    });
    m.AddRoutineAt({0x0100, 0xD000}, [&](Machine& mm) {
        order.push_back("handler");
        // Flags, segment, offset is the order INT pushes them in; Iret pops them in reverse, so
        // another order would send control elsewhere.
        mm.Push(mm.cpu().flags);  // as an interrupt would
        mm.Push(later.segment);
        mm.Push(later.offset);
        // The pointer a routine returns is where control goes next. Iret and Retf take it from the
        // stack; here it is given directly, and nothing is pushed for a return.
        return previous;  // jump, not call
    });
    m.SetVector(0x60, {0x0100, 0xD000});
    std::uint16_t sp = m.cpu().sp, ss = m.cpu().ss;
    m.cpu().flags = static_cast<std::uint16_t>(m.cpu().flags | sim::CarryFlag);

    m.Interrupt(0x60);

    EXPECT_EQ(order, (std::vector<std::string>{"handler", "previous", "scheduled"}));
    // An unchanged stack pointer shows that both frames, the caller's and the handler's, were
    // popped in full.
    EXPECT_EQ(m.cpu().sp, sp);
    EXPECT_EQ(m.cpu().ss, ss);
    EXPECT_TRUE(m.InterruptsEnabled());  // the interrupted code's flags come back
    EXPECT_TRUE(m.cpu().flags & sim::CarryFlag);
}

TEST(Dispatch, CallsFromInsideARoutineComeBackToIt) {
    Machine m;
    std::vector<std::string> order;
    // It starts as true, so the check below also fails if the outer routine never runs.
    bool interruptsDuringInterrupt = true;
    FarPtr asInterrupt = m.AddRoutine([&](Machine& mm) {
        order.push_back("interrupt routine");
        return mm.Iret();
    });
    FarPtr asFar = m.AddRoutine([&](Machine& mm) {
        order.push_back("far routine");
        return mm.Retf();
    });
    FarPtr outer = m.AddRoutine([&](Machine& mm) {
        interruptsDuringInterrupt = mm.InterruptsEnabled();
        std::uint16_t sp = mm.cpu().sp;
        // The call must match the routine's return: CallInterrupt goes with Iret, which pops three
        // words, and CallFar with Retf, which pops two. A mismatch would leave the stack pointer
        // off by a word.
        mm.CallInterrupt(asInterrupt);
        order.push_back("back from interrupt");
        mm.CallFar(asFar);
        order.push_back("back from far call");
        EXPECT_EQ(mm.cpu().sp, sp);
        return mm.Iret();
    });
    m.SetVector(0x61, outer);
    m.Interrupt(0x61);
    EXPECT_FALSE(interruptsDuringInterrupt);  // INT clears IF
    EXPECT_EQ(order, (std::vector<std::string>{"interrupt routine", "back from interrupt", "far routine",
                                               "back from far call"}));
}

TEST(Dispatch, ControlThatReachesNoRoutineIsAFault) {
    Machine m;
    m.SetVector(0x62, {0x0000, 0x3000});
    EXPECT_THROW(m.Interrupt(0x62), sim::Fault);
    // A routine that pops too little: its return goes to a routine that is not there.
    FarPtr sloppy = m.AddRoutine([](Machine& mm) {
        // With the extra word on top, Iret takes 1111h as the offset, the real return offset as
        // the segment and the real segment as the flags.
        mm.Push(0x1111);
        return mm.Iret();
    });
    m.SetVector(0x63, sloppy);
    EXPECT_THROW(m.Interrupt(0x63), sim::Fault);
}

TEST(Dispatch, UnhandledServicesAreFaults) {
    struct Case {
        std::uint8_t vector;
        std::uint16_t ax;
    };
    static constexpr Case cases[] = {{0x21, 0xFF00}, {0x10, 0x7F00}, {0x16, 0x3300}, {0x17, 0x0700}, {0x67, 0x4100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        Machine m;
        // AH, the high byte of AX, selects the function, so each case asks its service for one the
        // model refuses.
        m.cpu().ax = c.ax;
        EXPECT_THROW(m.Interrupt(c.vector), sim::Fault);  // INT 67h: no manager installed
    }
}

TEST(HookVector, HooksRunNewestFirstThenThePreviousHandler) {
    Machine m;
    std::vector<std::string> order;
    m.AddRoutineAt({0x0200, 0xD000}, [&](Machine& mm) {
        order.push_back("original");
        return mm.Iret();
    });
    m.SetVector(0x64, {0x0200, 0xD000});
    // A hook returns no address, unlike a routine; after it has run, control goes on to the
    // handler the vector held before. Hooking twice therefore builds a chain: second, first,
    // original.
    m.HookVector(0x64, [&](Machine&) { order.push_back("first"); });
    FarPtr second = m.HookVector(0x64, [&](Machine&) { order.push_back("second"); });
    EXPECT_EQ(m.Vector(0x64), second);
    m.Interrupt(0x64);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "original"}));
}

TEST(Copies, ACopysRoutineRunsWithThatCopyCurrent) {
    rig::Pc pc;
    std::uint16_t first = pc.machine.LoadProgram("");
    // The copy loaded last becomes the current one, so the first copy's routine below has to
    // switch away from it.
    std::uint16_t second = pc.machine.LoadProgram("");
    ASSERT_NE(first, second);
    std::uint16_t seen = 0;
    void* seenBlock = nullptr;
    // The last argument names the copy that owns the routine. That copy is current only while the
    // routine runs, and the checks of the code segment before and after the interrupt show the
    // switch there and back.
    pc.machine.impl().Register({0x0300, 0xD000},
                               [&](Machine& mm) {
                                   seen = platform::CodeSegment();
                                   seenBlock = platform::CopyBlock();
                                   return mm.Iret();
                               },
                               first);
    pc.machine.SetVector(0x65, {0x0300, 0xD000});
    EXPECT_EQ(platform::CodeSegment(), second);
    pc.machine.Interrupt(0x65);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(seenBlock, pc.machine.CopyBlockAt(first));
    EXPECT_EQ(platform::CodeSegment(), second);
}

}  // namespace
