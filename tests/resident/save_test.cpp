// The save of video memory: the three places in order, what each failure gives back, the restore from the InfoFile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpdb/format.h"
#include "resident_fixture.h"

namespace residenttest {
namespace {

using core::view::SavedInDosMemory;
using core::view::SavedInEms;

// Activates a loaded copy under chosen shortages and failures, and checks where the interrupted
// screen was saved and that everything taken is given back. The places are tried in order: a DOS
// memory block, expanded memory, the save area in the InfoFile. ActivateAndLeave looks at the
// copy's flags and handle while the viewer waits for a key, when the save is still held; a Given
// taken before is compared afterwards. Expanded memory must be installed before LoadCopy, which
// sets EmsPresent from the free pages.
constexpr std::uint8_t EmsAllocate = 0x43, EmsSaveMap = 0x47, EmsMap = 0x44, EmsFrame = 0x41;

class Save : public ActivationTest {
protected:
    std::vector<std::uint8_t> ScreenSaveArea() {
        auto file = pc.ReadFile("VELKAR.INI");
        // The file must already reach ScreenSaveOffset plus ScreenSaveSize bytes, since the range
        // is taken without a check.
        auto from = file.begin() + helpdb::ScreenSaveOffset;
        return {from, from + helpdb::ScreenSaveSize};
    }
    // Counts from the last time the call log was cleared, and matches the name anywhere in the
    // path.
    unsigned InfoFileCalls(sim::FileOp op) {
        return static_cast<unsigned>(std::count_if(sim::Controls(m).FileCalls().begin(), sim::Controls(m).FileCalls().end(), [&](const auto& c) {
            return c.op == op && c.path.find("VELKAR.INI") != std::string::npos;
        }));
    }
    // What the viewer sees of the save while it runs.
    struct During {
        std::uint8_t flags = 0;
        std::uint16_t handle = 0;
        bool blockAllocated = false;
        std::uint16_t emsFreePages = 0;
        // A mapping can hold -1, so -2 shows that the viewer never reached its key wait.
        int mappedHandle0 = -2, mappedHandle1 = -2;
    };
    During ActivateAndLeave() {
        During d;
        pc.keys.Do([&](sim::Machine& mm) {
                d.flags = Self().viewFlags;
                // The same field holds the DOS block or the expanded-memory handle, depending on
                // the place chosen; the flags tell which.
                d.handle = Self().resident.saveAreaHandle;
                d.blockAllocated = mm.BlockAllocated(d.handle);
                d.emsFreePages = mm.EmsFreePages();
                d.mappedHandle0 = mm.EmsMappedHandle(0);
                d.mappedHandle1 = mm.EmsMappedHandle(1);
            })
            .Key(scan::F10);
        // Returns only after the queued steps have run, so the reference to d in the step stays
        // valid.
        Activate();
        return d;
    }
};

TEST_F(Save, ConventionalMemoryFirst) {
    m.InstallEms(4);
    LoadCopy();
    Screen();
    const auto saveArea = ScreenSaveArea();
    const Given before = Given::Take(m);
    const During d = ActivateAndLeave();
    EXPECT_EQ(d.flags & (SavedInDosMemory | SavedInEms), SavedInDosMemory);
    EXPECT_TRUE(d.blockAllocated);
    // All four pages are still free while the viewer runs: expanded memory is not touched when DOS
    // memory suffices.
    EXPECT_EQ(d.emsFreePages, 4);
    EXPECT_FALSE(m.BlockAllocated(d.handle));
    EXPECT_TRUE(ScreenSaveArea() == saveArea);
    // The mark stays until the next save decides again.
    EXPECT_TRUE(core::ViewFlag(SavedInDosMemory));
    ExpectGivenBack(m, before);
}

TEST_F(Save, ExpandedMemoryWhenNoBlockCanBeHad) {
    // Two pages of 16384 bytes make 32768, just enough for the 32000 bytes of the screen.
    m.InstallEms(2);
    // Another program's mapping, with one page unmapped. The save borrows the first two places and
    // must put 5 and 6 back.
    m.SetEmsMapping({5, 6, -1, 7});
    LoadCopy();
    // Set after LoadCopy, so that only the activation runs short of memory.
    sim::Controls(m).LimitFreeMemory(0);
    Screen();
    const auto saveArea = ScreenSaveArea();
    const Given before = Given::Take(m);
    const During d = ActivateAndLeave();
    EXPECT_EQ(d.flags & (SavedInDosMemory | SavedInEms), SavedInEms);
    EXPECT_EQ(d.emsFreePages, 0);
    EXPECT_EQ(d.mappedHandle0, d.handle);
    EXPECT_EQ(d.mappedHandle1, d.handle);
    EXPECT_EQ(m.EmsOpenHandles(), 0u);
    EXPECT_EQ(m.EmsMapping(), (std::vector<int>{5, 6, -1, 7}));
    EXPECT_TRUE(ScreenSaveArea() == saveArea);
    ExpectGivenBack(m, before);
}

struct FallbackCase {
    const char* what;
    std::uint16_t emsPages;     // 0: no manager
    std::uint8_t failFunction;  // 0: none
};
// One page holds 16384 of the 32000 bytes, so it is refused like no manager at all. When saving
// the map or mapping a page fails, pages may already be allocated, which is why the test also asks
// for no open handles.
constexpr FallbackCase FallbackCases[] = {
    {"no expanded-memory manager", 0, 0},
    {"one free page", 1, 0},
    {"the allocation fails", 2, EmsAllocate},
    {"the page map cannot be saved", 2, EmsSaveMap},
    {"a page cannot be mapped", 2, EmsMap},
    {"no page frame", 2, EmsFrame},
};

class SaveFallback : public Save, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(SaveFallback, TheInfoFileWhenNeitherMemoryCanBeHadAndEmsIsGivenBack) {
    const FallbackCase& c = GetParam();
    if (c.emsPages) {
        m.InstallEms(c.emsPages);
        m.SetEmsMapping({5, -1, 6, -1});
    }
    LoadCopy();
    // Marks of an earlier save must not survive this one.
    core::SetViewFlag(SavedInDosMemory | SavedInEms);
    sim::Controls(m).LimitFreeMemory(0);
    Screen();
    // Armed after LoadCopy, so that the failure meets the save and not the loading.
    if (c.failFunction) sim::Controls(m).EmsFailNext(c.failFunction);
    const Given before = Given::Take(m);
    const During d = ActivateAndLeave();

    EXPECT_EQ(d.flags & (SavedInDosMemory | SavedInEms), 0);
    // The save area keeps the screen byte for byte, even after the restore.
    EXPECT_TRUE(ScreenSaveArea() == before.video);
    EXPECT_EQ(m.EmsOpenHandles(), 0u);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectGivenBack(m, before);
}

INSTANTIATE_TEST_SUITE_P(Places, SaveFallback, ::testing::ValuesIn(FallbackCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(Save, NoPlaceOnAWriteProtectedDiskEndsWithABeepAndNothingDrawn) {
    LoadCopy();
    sim::Controls(m).LimitFreeMemory(0);
    Screen();
    sim::Controls(m).SetWriteProtected('C');
    const auto saveArea = ScreenSaveArea();
    const Given before = Given::Take(m);
    // Only the activation's own calls are to be counted below.
    sim::Controls(m).FileCalls().clear();
    Activate();
    EXPECT_GE(InfoFileCalls(sim::FileOp::Write), 1u);
    EXPECT_EQ(m.Beeps(), 1u);
    // The write error must come back to the copy as a failure, without the user being asked.
    EXPECT_EQ(m.CriticalErrorPrompts(), 0u);
    EXPECT_TRUE(ScreenSaveArea() == saveArea);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Self());
}

struct RestoreCase {
    const char* what;
    sim::FileOp op;
    unsigned failures;
    bool saveAreaOnly;  // only the reads of the 32000 bytes fail, not the header's
    bool restored;
};
// Two failures leave the third attempt to succeed; 100 outlast all the attempts.
constexpr RestoreCase RestoreCases[] = {
    {"two failing reads", sim::FileOp::Read, 2, false, true},
    {"two failing reads of the save area", sim::FileOp::Read, 2, true, true},
    {"two failing opens", sim::FileOp::Open, 2, false, true},
    {"reads that keep failing", sim::FileOp::Read, 100, false, false},
    {"reads of the save area that keep failing", sim::FileOp::Read, 100, true, false},
    {"opens that keep failing", sim::FileOp::Open, 100, false, false},
};

class SaveRestore : public Save, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(SaveRestore, TheRestoreFromTheInfoFileIsTriedThreeTimes) {
    const RestoreCase& c = GetParam();
    LoadCopy();
    sim::Controls(m).LimitFreeMemory(0);
    Screen();
    const Given before = Given::Take(m);
    unsigned saveAreaFailures = c.failures;
    pc.keys.Do([&](sim::Machine& mm) {
            // By the viewer's key wait the save is done. Clearing the log and arming the failures
            // here makes both concern the restore alone.
            sim::Controls(mm).FileCalls().clear();
            if (!c.saveAreaOnly) {
                sim::Controls(mm).FailNext(c.op, c.failures, "VELKAR.INI");
                return;
            }
            mm.HookVector(0x21, [&](sim::Machine& dos) {
                // AH 3Fh is the DOS read and CX its byte count. The header asks for a different
                // length, so it passes.
                const bool saveAreaRead = (dos.cpu().ax >> 8) == 0x3F && dos.cpu().cx == WorkBytes;
                if (saveAreaRead && saveAreaFailures > 0) {
                    --saveAreaFailures;
                    // Armed from inside the INT 21h hook, for the read that is just entering DOS.
                    sim::Controls(dos).FailNext(sim::FileOp::Read);
                }
            });
        })
        .Key(scan::F10);
    Activate();
    // Each attempt opens the file anew: two failures give 2 + 1 = 3 opens, and lasting failures
    // stop at RestoreAttempts.
    EXPECT_EQ(InfoFileCalls(sim::FileOp::Open), c.restored ? c.failures + 1 : resident::RestoreAttempts);
    EXPECT_EQ(m.OpenHandles(), before.openHandles);
    if (c.restored) {
        ExpectGivenBack(m, before);
    } else {
        // The viewer's window stays; nothing is left open or taken.
        EXPECT_FALSE(VideoMemory(m, Mode3Segment) == before.video);
        EXPECT_EQ(m.ActivePage(), before.page);
        EXPECT_EQ(m.LargestFreeBlock(), before.freeParagraphs);
    }
    ExpectCopyAtRest(Self());
}

INSTANTIATE_TEST_SUITE_P(Failures, SaveRestore, ::testing::ValuesIn(RestoreCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace residenttest
