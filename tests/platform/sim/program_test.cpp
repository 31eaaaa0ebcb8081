// Program loading as DOS does it (PSP, environment, the copy's block and
// stack) and the two ways a program ends: Terminate frees everything it
// held, KeepResident keeps the paragraphs asked and the copy's routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "copy/copy.h"
#include "platform/platform.h"
#include "platform/sim/internal.h"
#include "rig/pc.h"
#include "place.h"

namespace {

using sim::Machine;

// Copies of the program are loaded into a simulated machine, ended in different ways, and what is
// left in memory is compared with what DOS would leave. LoadProgram returns the PSP segment, and
// that number is the key for later questions about the copy's block, routines and status.
// Terminate and KeepResident do not return: they throw sim::ProgramEnded, which the tests catch to
// learn how the program ended. Machine::Run covers the whole path from loading to ending and
// reports it as a RunResult.
std::string StringAt(const Machine& m, std::uint16_t segment, std::uint16_t& offset) {
    // The offset is the caller's and is moved past the closing zero, so repeated calls walk
    // through consecutive strings. An empty string still moves it by one.
    std::string s;
    while (std::uint8_t c = m.Byte(segment, offset++)) s += static_cast<char>(c);
    return s;
}

// The control block is the paragraph just before the memory it describes, so the segment given
// must be the first of an allocated block, not one inside it.
std::uint16_t BlockParagraphsOf(const Machine& m, std::uint16_t segment) {
    return m.Word(static_cast<std::uint16_t>(segment - 1), 3);  // size in its memory control block
}

bool Loaded(const Machine& m, std::uint16_t psp) {
    auto copies = m.LoadedCopies();
    return std::find(copies.begin(), copies.end(), psp) != copies.end();
}

TEST(LoadProgram, FillsThePspAsDosDoes) {
    struct Case {
        const char* tail;
        const char* path;
    };
    static constexpr Case cases[] = {
        {"", "C:\\VELKAR.EXE"},
        {"/Sfopen", "C:\\VELKAR.EXE"},
        {" /R83B extra", "D:\\TOOLS\\HELP\\VELKAR.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        rig::Pc pc;
        Machine& m = pc.machine;
        std::uint16_t psp = m.LoadProgram(c.tail, c.path);

        EXPECT_EQ(m.Word(psp, 0x00), 0x20CD);  // INT 20h
        // Offset 2 holds the first segment beyond the program's memory, hence the PSP segment plus
        // the block's size in paragraphs.
        EXPECT_EQ(m.Word(psp, 0x02), psp + BlockParagraphsOf(m, psp));
        std::string tail(c.tail);
        // The length byte leaves out the closing 0Dh. For " /R83B extra" it is 12, the leading
        // blank included, the text starts at 81h and the 0Dh stands at 8Dh.
        EXPECT_EQ(m.Byte(psp, 0x80), tail.size());
        for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(m.Byte(psp, static_cast<std::uint16_t>(0x81 + i)), tail[i]);
        EXPECT_EQ(m.Byte(psp, static_cast<std::uint16_t>(0x81 + tail.size())), 0x0D);

        // Environment: strings, the empty string, the word 1, the program's path.
        std::uint16_t env = m.Word(psp, 0x2C);
        EXPECT_TRUE(m.BlockAllocated(env));
        std::uint16_t at = 0;
        // The loop below ends on the empty string, having already stepped over its zero. That
        // leaves the offset on the word 1, and two bytes further on the path begins.
        unsigned strings = 0;
        while (!StringAt(m, env, at).empty()) ++strings;
        EXPECT_GE(strings, 1u);
        EXPECT_EQ(m.Word(env, at), 1);
        at = static_cast<std::uint16_t>(at + 2);
        EXPECT_EQ(StringAt(m, env, at), c.path);

        EXPECT_EQ(platform::CodeSegment(), psp);
        EXPECT_EQ(platform::GetPspSegment(), psp);
        // The copy's data starts 100h bytes after the PSP in the same segment, so offsets within
        // the block are 100h higher than offsets within the structure.
        EXPECT_EQ(platform::CopyBlock(), m.Linear(psp * 16u + 0x100));
        EXPECT_EQ(platform::BlockOffset(&copy::Self().nameBuffer[0]),
                  0x100 + offsetof(copy::Copy, nameBuffer));
    }
}

TEST(LoadProgram, TheStackFollowsTheBlockAndTheParagraphCountsCoverIt) {
    rig::Pc pc;
    Machine& m = pc.machine;
    std::uint16_t psp = m.LoadProgram("");
    std::uint32_t pspAndBlock = 0x100 + sizeof(copy::Copy);
    std::uint16_t resident = platform::ResidentParagraphs();
    EXPECT_GE(resident * 16u, pspAndBlock);
    EXPECT_LT((resident - 1u) * 16u, pspAndBlock);  // the smallest that covers them
    // The extra 20h paragraphs are 200h bytes of stack. The stack segment starts right after the
    // resident part, so SP begins at 200h, the top of that space.
    EXPECT_EQ(platform::ProgramParagraphs(), resident + 0x20);
    EXPECT_EQ(platform::StackSegment(), psp + resident);
    EXPECT_EQ(m.cpu().ss, platform::StackSegment());
    EXPECT_EQ(m.cpu().sp, 0x200);
    EXPECT_EQ(BlockParagraphsOf(m, psp), platform::ProgramParagraphs());
    for (auto e : {platform::Entry::TimerHandler, platform::Entry::Activate, platform::Entry::FailCriticalError})
        EXPECT_TRUE(m.HasRoutine({platform::EntryOffset(e), psp}));
}

TEST(Terminate, GivesBackTheBlocksTheHandlesAndTheVectorsOfThePsp) {
    rig::Pc pc;
    Machine& m = pc.machine;
    pc.WriteFile("A.TXT", {'a'});
    // Measured before loading, so that the comparison after the end also covers the environment
    // and the program's own block.
    std::uint16_t freeBefore = m.LargestFreeBlock();
    sim::FarPtr dosBreak = m.Vector(0x23);
    std::uint16_t psp = m.LoadProgram("");
    // The environment's segment is read while the PSP still belongs to the program, because both
    // blocks are gone after Terminate.
    std::uint16_t env = m.Word(psp, 0x2C);
    std::uint16_t extra = 0, handle = 0;
    ASSERT_TRUE(platform::AllocateMemory(0x10, extra));
    // Neither this handle nor the extra block is released by the test, so if they are gone later,
    // Terminate did it. Place writes the path directly through the machine, at 9000:0000.
    ASSERT_TRUE(platform::OpenFile(simtest::Place(m, "C:\\A.TXT"), platform::ReadOnly, handle));
    m.SetVector(0x23, {platform::EntryOffset(platform::Entry::IgnoreBreak), psp});

    // A normal return would reach FAIL, so the test cannot pass without the exception.
    try {
        platform::Terminate(0);
        FAIL() << "Terminate returned";
    } catch (const sim::ProgramEnded& ended) {
        EXPECT_EQ(ended.kind, sim::RunResult::Kind::Exited);
        EXPECT_EQ(ended.psp, psp);
    }
    EXPECT_FALSE(m.BlockAllocated(psp));
    EXPECT_FALSE(m.BlockAllocated(env));
    EXPECT_FALSE(m.BlockAllocated(extra));
    // The largest single block is compared, not a total, so the freed blocks must also have joined
    // up again.
    EXPECT_EQ(m.LargestFreeBlock(), freeBefore);
    EXPECT_EQ(m.OpenHandles(), 0u);
    EXPECT_EQ(m.Vector(0x23), dosBreak);
    EXPECT_FALSE(Loaded(m, psp));
    EXPECT_FALSE(m.HasRoutine({platform::EntryOffset(platform::Entry::Activate), psp}));
}

TEST(KeepResident, KeepsTheParagraphsAskedAndTheCopysRoutines) {
    struct Case {
        std::uint16_t paragraphs;
    };
    // The sizes are paragraphs: 40h keeps 1024 bytes and 196h keeps 6496, counted from the PSP.
    static constexpr Case cases[] = {{0x40}, {0x196}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraphs);
        rig::Pc pc;
        Machine& m = pc.machine;
        std::uint16_t psp = m.LoadProgram("");
        try {
            platform::KeepResident(c.paragraphs, 0);
            FAIL() << "KeepResident returned";
        } catch (const sim::ProgramEnded& ended) {
            EXPECT_EQ(ended.kind, sim::RunResult::Kind::StayedResident);
            EXPECT_EQ(ended.paragraphsKept, c.paragraphs);
        }
        EXPECT_TRUE(m.BlockAllocated(psp));
        EXPECT_EQ(BlockParagraphsOf(m, psp), c.paragraphs);
        EXPECT_TRUE(Loaded(m, psp));
        EXPECT_TRUE(m.HasRoutine({platform::EntryOffset(platform::Entry::MultiplexHandler), psp}));
    }
}

TEST(KeepResident, FreeingTheResidentBlockUnloadsTheCopy) {
    rig::Pc pc;
    Machine& m = pc.machine;
    std::uint16_t resident = m.LoadProgram("");
    EXPECT_THROW(platform::KeepResident(platform::ResidentParagraphs(), 0), sim::ProgramEnded);
    std::uint16_t second = m.LoadProgram("/D");
    // The resident copy is freed while the second one is the running program, so unloading must go
    // by the block freed and not by who is current. The second copy has to survive it.
    ASSERT_TRUE(platform::FreeMemory(resident));
    EXPECT_FALSE(Loaded(m, resident));
    EXPECT_TRUE(Loaded(m, second));
    EXPECT_FALSE(m.HasRoutine({platform::EntryOffset(platform::Entry::MultiplexHandler), resident}));
}

TEST(StatusOfCopy, ReadsTheHotKeyAndTheActivationStateOfThatCopy) {
    struct Case {
        std::uint8_t state;
        sim::ActivationState expected;
    };
    static constexpr Case cases[] = {{resident::Idle, sim::ActivationState::Idle},
                                     {resident::Pending, sim::ActivationState::Pending},
                                     {resident::Active, sim::ActivationState::Active}};
    rig::Pc pc;
    Machine& m = pc.machine;
    const std::uint16_t first = m.LoadProgram("");
    const std::uint16_t second = m.LoadProgram("");
    // The reference leads into the first copy's own block in machine memory, so what is set here
    // is what StatusOfCopy has to find. The second copy is left alone to show that the two are
    // kept apart.
    auto& r = static_cast<copy::Copy*>(m.CopyBlockAt(first))->resident;
    r.hotKeyScanCode = 0x3B;
    r.hotKeyModifiers = 0x04;
    for (const Case& c : cases) {
        SCOPED_TRACE(+c.state);
        r.activationState = c.state;
        const sim::CopyStatus status = m.StatusOfCopy(first);
        EXPECT_EQ(status.activation, c.expected);
        EXPECT_EQ(status.hotKeyScanCode, 0x3B);
        EXPECT_EQ(status.hotKeyModifiers, 0x04);
    }
    // The other copy is as loaded: active until installation ends.
    EXPECT_EQ(m.StatusOfCopy(second).activation, sim::ActivationState::Active);
    EXPECT_EQ(m.StatusOfCopy(second).hotKeyScanCode, 0x35);
    // No copy is loaded at 1234h, and asking for its status faults instead of giving a default.
    EXPECT_THROW(m.StatusOfCopy(0x1234), sim::Fault);
}

TEST(Run, EndsWithTheProgramAndPutsTheShellBack) {
    rig::Pc pc;
    Machine& m = pc.machine;
    std::uint16_t freeBefore = m.LargestFreeBlock();
    // The registers are copied by value, so they still hold the shell's stack when they are
    // compared after the run.
    sim::Cpu before = m.cpu();
    sim::RunResult run = m.Run("/H");
    EXPECT_EQ(run.kind, sim::RunResult::Kind::Exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.output.empty());
    EXPECT_EQ(m.Console(), run.output);
    EXPECT_FALSE(m.BlockAllocated(run.psp));
    EXPECT_EQ(m.LargestFreeBlock(), freeBefore);
    EXPECT_TRUE(m.LoadedCopies().empty());
    EXPECT_EQ(m.cpu().ss, before.ss);
    EXPECT_EQ(m.cpu().sp, before.sp);
}

TEST(Run, RefusesWhatDosCouldNotLoad) {
    rig::Pc pc;
    // The tail starts at 81h and needs a closing 0Dh. 127 characters would fill it through FFh and
    // leave no room for that byte; 126 is the most that fits.
    EXPECT_THROW(pc.machine.Run(std::string(127, 'x')), sim::Fault);
    pc.controls.LimitFreeMemory(0x20);
    // With an empty tail, only the memory limit set above can make this run fail.
    EXPECT_THROW(pc.machine.Run(""), sim::Fault);
}

}  // namespace
