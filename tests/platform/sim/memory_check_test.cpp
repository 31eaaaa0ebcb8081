// Checked memory: the program's accesses through the platform interface pass
// inside what it owns and fail loudly anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace {

using sim::FarPtr;
using sim::Machine;

// Tables of single memory accesses go through the platform interface to a simulated machine, and
// each row is compared with whether the access got through or raised sim::Fault. Two helpers turn
// that fault into a bool, so allowed and refused rows share one loop. The platform calls name no
// machine, so each test first builds its Machine and loads a program, whose PSP decides what
// counts as owned. CheckCoreMemory switches the checking on or off, and several tables run in both
// states. The second half does the same for views, which are judged both when made and at each
// access.
enum class Access { PeekByte, PokeByte, PeekWord, PokeWord, FillBytes, MoveInto, MoveFrom, ReadInto };

// The count reaches only the fill, the moves and the DOS read. Byte and word accesses take their
// width from the access itself, so the count in those rows is for the reader.
struct Case {
    const char* what;
    Access access;
    std::uint16_t segment, offset, count;
    bool allowed;
};

// Runs one access; true when the model let it through.
bool Attempt(const Case& c) {
    // FarPtr takes the offset first, while a Case lists the segment first. Both are 16-bit, so a
    // swap would compile without complaint.
    const FarPtr at{c.offset, c.segment};
    // The other end of each move is the start of the colour WorkArea. It holds 32000 bytes, no
    // move in the table is longer, and so a fault from a move can only come from the address under
    // test.
    const FarPtr workArea{0, 0xB800};
    try {
        switch (c.access) {
        case Access::PeekByte: platform::PeekByte(c.segment, c.offset); break;
        case Access::PokeByte: platform::PokeByte(c.segment, c.offset, 1); break;
        case Access::PeekWord: platform::PeekWord(c.segment, c.offset); break;
        case Access::PokeWord: platform::PokeWord(c.segment, c.offset, 1); break;
        case Access::FillBytes: platform::FillBytes(at, 0x20, c.count); break;
        case Access::MoveInto: platform::MoveBytes(at, workArea, c.count); break;
        case Access::MoveFrom: platform::MoveBytes(workArea, at, c.count); break;
        case Access::ReadInto: {
            std::uint16_t done = 0;
            platform::ReadFile(99, at, c.count, done);  // no such handle: only the buffer counts
            break;
        }
        }
        // Only sim::Fault counts as refused. A call that merely fails, as the read from handle 99
        // must, still ends here and counts as let through; any other exception leaves the function
        // and fails the test.
        return true;
    } catch (const sim::Fault&) {
        return false;
    }
}

TEST(CheckedMemory, AccessesInsideWhatTheProgramOwnsPassAndOthersFault) {
    Machine m;
    m.InstallEms(8, 0xE000);
    const std::uint16_t psp = m.LoadProgram("");
    m.CheckCoreMemory();
    std::uint16_t block = 0;
    // DOS allocates in paragraphs of 16 bytes: 7D0h is 2000 of them, so offsets 0 to 31999 belong
    // to the program and the table's poke at 32000 is the first byte outside.
    ASSERT_TRUE(platform::AllocateMemory(0x7D0, block));  // 32000 bytes, as the save takes
    const std::uint16_t stack = platform::StackSegment();

    // The table is built only now because psp, block and stack are known at run time. The edges
    // follow from start plus count: the WorkArea ends before 7D00h, so the read of DBFh bytes at
    // 6F40h stops at 7CFEh and passes, while 2 bytes at 7CFFh reach 7D00h and fault. FFF0h + 20h
    // runs 16 bytes beyond its segment, and FFFF:0010 is linear 100000h, the first byte past 1
    // MiB.
    const Case cases[] = {
        {"vector table", Access::PokeWord, 0, 0x24 * 4, 2, true},
        {"last vector", Access::PokeWord, 0, 0x3FE, 2, true},
        {"past the vector table", Access::PokeByte, 0, 0x400, 1, false},
        {"BIOS data may be read", Access::PeekByte, 0x40, 0x17, 1, true},
        {"BIOS data may not be written", Access::PokeByte, 0x40, 0x17, 1, false},
        {"the keyboard buffer's head", Access::PokeWord, 0x40, 0x1A, 2, true},
        {"the keyboard buffer's last word", Access::PokeWord, 0x40, 0x3C, 2, true},
        {"the BIOS data behind the keyboard buffer", Access::PokeByte, 0x40, 0x3E, 1, false},
        {"the keyboard buffer's start word", Access::PokeWord, 0x40, 0x80, 2, false},
        {"WorkArea, colour", Access::FillBytes, 0xB800, 0, 32000, true},
        {"WorkArea, monochrome", Access::FillBytes, 0xB000, 0, 32000, true},
        {"WorkArea's last byte", Access::PeekByte, 0xB800, 31999, 1, true},
        {"one byte past the WorkArea, written", Access::PokeByte, 0xB800, 32000, 1, false},
        {"one byte past the WorkArea, read", Access::PeekByte, 0xB800, 32000, 1, false},
        {"a word across the WorkArea's end", Access::PeekWord, 0xB800, 31999, 2, false},
        {"a fill that runs past the WorkArea", Access::FillBytes, 0xB800, 0x7000, 0x1000, false},
        {"a move out of the WorkArea's end", Access::MoveFrom, 0xB800, 0x7C00, 0x200, false},
        {"a DOS read past the WorkArea", Access::ReadInto, 0xB800, 0x7CFF, 2, false},
        {"a DOS read into the WorkArea", Access::ReadInto, 0xB800, 0x6F40, 0xDBF, true},
        {"the copy's PSP", Access::PokeWord, psp, 0x00FE, 2, true},
        {"the copy's history on its stack", Access::FillBytes, stack, 0, 256, true},
        {"the allocated block", Access::MoveInto, block, 0, 32000, true},
        {"past the allocated block", Access::PokeByte, block, 32000, 1, false},
        {"EMS page frame", Access::MoveInto, 0xE000, 0x4000, 0x4000, true},
        {"another program's memory", Access::PokeByte, 0x9000, 0x0100, 1, false},
        {"a fill that wraps inside its segment", Access::FillBytes, psp, 0xFFF0, 0x20, false},
        {"past 1 MiB", Access::PeekByte, 0xFFFF, 0x0010, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Attempt(c), c.allowed) << c.what;

    // This must follow the loop, since rows in the table need the block allocated. Offset 0 was
    // writable there, so the fault now shows that freeing ended the ownership.
    ASSERT_TRUE(platform::FreeMemory(block));
    EXPECT_FALSE(Attempt({"a freed block", Access::PokeByte, block, 0, 1, false}));
}

// One poke at 9000:0100 is tried before checking is asked for, while it is on and after it is off
// again, so only the mode can explain the different results. Attempt does not read the last field
// of these rows.
TEST(CheckedMemory, OffUnlessAskedFor) {
    Machine m;
    m.LoadProgram("");
    EXPECT_FALSE(m.CheckingCoreMemory());
    EXPECT_TRUE(Attempt({"another program's memory", Access::PokeByte, 0x9000, 0x0100, 1, true}));
    m.CheckCoreMemory();
    EXPECT_FALSE(Attempt({"another program's memory", Access::PokeByte, 0x9000, 0x0100, 1, false}));
    m.CheckCoreMemory(false);
    EXPECT_TRUE(Attempt({"another program's memory", Access::PokeByte, 0x9000, 0x0100, 1, true}));
}

}  // namespace

// Views: the block is checked once, when the view is made; in the
// checked-memory mode every access through it must lie in the block; all
// views alive at once are of one segment, as VELKAR.COM holds one in FS.
namespace views {

// If a view could be copied or moved, it could outlive its scope, and the end of that scope is
// what lets a view of another segment be made.
static_assert(!std::is_copy_constructible_v<platform::View> && !std::is_move_constructible_v<platform::View> &&
                  !std::is_copy_assignable_v<platform::View>,
              "a view lives in the scope that made it");

// In a refused row, checkedOnly false means that the view faults in both modes. The loop over
// allowed rows does not read it.
struct ViewCase {
    const char* what;
    std::uint16_t segment, first, length;
    bool checkedOnly;  // faults only in the checked-memory mode
};

// The view ends on return, so a successful call leaves nothing alive that would bar the next row's
// segment.
bool MakeView(const ViewCase& c) {
    try {
        platform::View view(c.segment, c.first, c.length);
        return true;
    } catch (const sim::Fault&) {
        return false;
    }
}

TEST(CheckedMemory, AViewOfMemoryTheProgramDoesNotOwnFaultsWhenMade) {
    Machine m;
    const std::uint16_t psp = m.LoadProgram("");
    // The keyboard row ends exactly at the buffer's end: 1Ah + 24h = 3Eh.
    const ViewCase allowed[] = {
        {"the colour WorkArea", 0xB800, 0, 32000, false},
        {"the monochrome WorkArea's text region", 0xB000, 0x2F40, 0x4000, false},
        {"the copy's own memory", psp, 0x100, 0x100, false},
        {"the keyboard buffer with its head and tail", 0x40, 0x1A, 0x24, false},
    };
    const ViewCase refused[] = {
        {"video memory past the WorkArea", 0xB800, 0x7000, 0x1000, true},
        {"another program's memory", 0x9000, 0, 16, true},
        {"the BIOS data area", 0x40, 0, 0x100, true},
        {"a block that wraps its segment", 0xB800, 0xFF00, 0x200, false},
        {"a block past 1 MiB", 0xFFFF, 0x10, 16, false},
    };
    // A refused row may succeed only when checking is off and it is marked checkedOnly. Thus 16
    // bytes at 9000:0000 give a view unchecked and a fault checked, while FF00h + 200h = 10100h
    // leaves the segment and faults both times.
    for (bool checking : {false, true}) {
        m.CheckCoreMemory(checking);
        for (const ViewCase& c : allowed) EXPECT_TRUE(MakeView(c)) << c.what << (checking ? ", checked" : "");
        for (const ViewCase& c : refused)
            EXPECT_EQ(MakeView(c), !checking && c.checkedOnly) << c.what << (checking ? ", checked" : "");
    }
}

// Unchecked, an access through a view reaches memory as a peek or poke
// would, wherever it lies in the segment.
TEST(CheckedMemory, AnAccessOutsideTheViewsBlockFaults) {
    Machine m;
    m.LoadProgram("");
    enum class Op { Byte, SetByte, Word, SetWord };
    struct Case {
        const char* what;
        Op op;
        std::uint16_t offset;
        bool inside;
    };
    // A view of 2F40h..6F3Fh.
    const Case cases[] = {
        {"its first byte", Op::Byte, 0x2F40, true},
        {"its last byte, written", Op::SetByte, 0x6F3F, true},
        {"its last word", Op::Word, 0x6F3E, true},
        {"the byte before it", Op::Byte, 0x2F3F, false},
        {"the byte after it, written", Op::SetByte, 0x6F40, false},
        {"a word across its end", Op::Word, 0x6F3F, false},
        {"a word written across its start", Op::SetWord, 0x2F3F, false},
        {"an offset that wraps below it", Op::Byte, 0x0000, false},
    };
    for (bool checking : {false, true}) {
        m.CheckCoreMemory(checking);
        // The view is made anew for each mode, after the switch. Its accesses take offsets from
        // the start of the segment, not of the block, so the first valid one is 2F40h and not 0.
        const platform::View view(0xB800, 0x2F40, 0x4000);
        for (const Case& c : cases) {
            bool passed = true;
            try {
                switch (c.op) {
                case Op::Byte: view.Byte(c.offset); break;
                case Op::SetByte: view.SetByte(c.offset, 0x41); break;
                case Op::Word: view.Word(c.offset); break;
                case Op::SetWord: view.SetWord(c.offset, 0x4142); break;
                }
            } catch (const sim::Fault&) {
                passed = false;
            }
            // Unchecked, every row must pass. Checked, a word at 6F3Eh ends on the last byte and
            // passes, but one at 6F3Fh needs 6F40h too and faults.
            EXPECT_EQ(passed, c.inside || !checking) << c.what << (checking ? ", checked" : "");
        }
    }
}

TEST(CheckedMemory, AViewReachesTheMachinesOwnBytes) {
    Machine m;
    m.LoadProgram("");
    const platform::View view(0xB800, 0, 32000);
    // Both directions are tried: written through the view and read from the machine, then the
    // reverse. Words are stored low byte first, so 4142h puts 42h at 0102h and 41h at 0103h.
    view.SetWord(0x0102, 0x4142);
    EXPECT_EQ(m.Byte(0xB800, 0x0102), 0x42);
    EXPECT_EQ(m.Byte(0xB800, 0x0103), 0x41);
    m.SetByte(0xB800, 0x7CFF, 0x5A);
    EXPECT_EQ(view.Byte(0x7CFF), 0x5A);
    EXPECT_EQ(view.Word(0x0102), 0x4142);
}

TEST(CheckedMemory, ViewsOfTwoSegmentsAreNeverAliveAtOnce) {
    Machine m;
    const std::uint16_t psp = m.LoadProgram("");
    {
        // The view needs a name to stay alive to the closing brace; an unnamed temporary would end
        // with this statement and the refusal below would not happen.
        const platform::View outer(0xB800, 0, 32000);
        EXPECT_TRUE(MakeView({"a nested view of the same segment", 0xB800, 0x2F40, 0x10, false}));
        // This is the program's own memory and checking is off, so only the outer view's different
        // segment can cause the refusal. The same view succeeds after the scope ends.
        EXPECT_FALSE(MakeView({"a nested view of another segment", psp, 0x100, 0x10, false}));
    }
    // The outer view has ended with its scope.
    EXPECT_TRUE(MakeView({"another segment once the view has ended", psp, 0x100, 0x10, false}));
}

}  // namespace views
