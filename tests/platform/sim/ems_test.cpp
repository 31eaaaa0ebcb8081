// Expanded memory through INT 67h: the device name, pages, a frame that shows
// the mapped pages' bytes, page map save and restore, injected failures.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/sim/controls.h"
#include "platform/sim/machine.h"
#include "rig/pc.h"

namespace {

using sim::Machine;

// The name is read back as text. The offset is cast to 16 bits, so a read near the end of a
// segment wraps inside it.
std::string EightAt(const Machine& m, std::uint16_t segment, std::uint16_t offset) {
    std::string s;
    for (std::uint16_t i = 0; i < 8; ++i) s += static_cast<char>(m.Byte(segment, static_cast<std::uint16_t>(offset + i)));
    return s;
}

TEST(Ems, TheManagerIsKnownByItsDeviceNameOnlyOnceInstalled) {
    Machine m;
    // A program finds the manager by looking at offset 0Ah of the segment INT 67h points to, where
    // a device driver's header keeps its name. No INT 67h call is needed, so the check also works
    // with nothing installed.
    EXPECT_NE(EightAt(m, m.Vector(0x67).segment, 0x0A), "EMMXXXX0");
    m.InstallEms(8);
    EXPECT_EQ(EightAt(m, m.Vector(0x67).segment, 0x0A), "EMMXXXX0");
    std::uint16_t frame = 0;
    ASSERT_TRUE(platform::EmsPageFrame(frame));
    EXPECT_EQ(frame, 0xE000);
}

TEST(Ems, PagesAreTakenAndGivenBack) {
    Machine m;
    m.InstallEms(3);
    std::uint16_t a = 0, b = 0;
    // Of 3 pages, a request for 4 fails whole and takes nothing. The next takes 2 and leaves 1,
    // which is too few for another 2. The failed requests open no handle either, so the count
    // below is 1.
    EXPECT_FALSE(platform::EmsAllocatePages(4, a));
    ASSERT_TRUE(platform::EmsAllocatePages(2, a));
    EXPECT_EQ(m.EmsFreePages(), 1);
    EXPECT_FALSE(platform::EmsAllocatePages(2, b));
    EXPECT_FALSE(platform::EmsMapPage(a, 2, 0));  // the handle has pages 0 and 1
    EXPECT_FALSE(platform::EmsMapPage(a, 0, 4));  // the frame has pages 0..3
    EXPECT_EQ(m.EmsOpenHandles(), 1u);
    ASSERT_TRUE(platform::EmsRelease(a));
    EXPECT_FALSE(platform::EmsRelease(a));
    EXPECT_EQ(m.EmsFreePages(), 3);
    EXPECT_EQ(m.EmsOpenHandles(), 0u);
}

TEST(Ems, TheFrameShowsTheBytesOfTheMappedPage) {
    Machine m;
    m.InstallEms(4);
    std::uint16_t h = 0;
    ASSERT_TRUE(platform::EmsAllocatePages(2, h));
    ASSERT_TRUE(platform::EmsMapPage(h, 0, 1));
    // Each page of the frame spans 4000h bytes, so frame page 1 starts at offset 4000h and frame
    // page 3 at C000h.
    m.SetByte(0xE000, 0x4000, 'A');
    ASSERT_TRUE(platform::EmsMapPage(h, 1, 1));
    EXPECT_EQ(m.Byte(0xE000, 0x4000), 0);  // a fresh page
    m.SetByte(0xE000, 0x4000, 'B');
    ASSERT_TRUE(platform::EmsMapPage(h, 0, 1));
    EXPECT_EQ(m.Byte(0xE000, 0x4000), 'A');
    ASSERT_TRUE(platform::EmsMapPage(h, 1, 3));
    EXPECT_EQ(m.Byte(0xE000, 0xC000), 'B');
    // The index is the frame page and the value the handle's own page, with -1 for nothing mapped:
    // frame page 1 shows page 0, frame page 3 shows page 1.
    EXPECT_EQ(m.EmsMapping(), (std::vector<int>{-1, 0, -1, 1}));
    EXPECT_EQ(m.EmsMappedHandle(3), h);
}

TEST(Ems, RestoringThePageMapGivesTheForegroundItsPagesBack) {
    Machine m;
    m.InstallEms(4);
    m.SetEmsMapping({0, 1, -1, 7});
    m.SetByte(0xE000, 0x0000, 'f');
    m.SetByte(0xE000, 0xC000, 'g');
    std::uint16_t h = 0;
    ASSERT_TRUE(platform::EmsAllocatePages(2, h));
    // The save has to come before the handle's own mappings, because restoring gives back whatever
    // was mapped at this moment.
    ASSERT_TRUE(platform::EmsSavePageMap(h));
    EXPECT_FALSE(platform::EmsSavePageMap(h));  // one saved map per handle
    ASSERT_TRUE(platform::EmsMapPage(h, 0, 0));
    ASSERT_TRUE(platform::EmsMapPage(h, 1, 1));
    m.SetByte(0xE000, 0x0000, 'v');
    EXPECT_EQ(m.EmsMappedHandle(0), h);
    EXPECT_FALSE(platform::EmsRelease(h));  // its map is still saved

    ASSERT_TRUE(platform::EmsRestorePageMap(h));
    EXPECT_EQ(m.EmsMapping(), (std::vector<int>{0, 1, -1, 7}));
    EXPECT_EQ(m.EmsMappedHandle(0), 0);
    // The 'v' went into the handle's page 0, not the foreground's, so putting the old mapping back
    // is enough to show 'f' again.
    EXPECT_EQ(m.Byte(0xE000, 0x0000), 'f');
    EXPECT_EQ(m.Byte(0xE000, 0xC000), 'g');
    EXPECT_FALSE(platform::EmsRestorePageMap(h));  // nothing saved any more
    ASSERT_TRUE(platform::EmsRelease(h));
}

TEST(Ems, AnInjectedFailureHitsTheNextCallOfThatFunctionOnly) {
    Machine m;
    m.InstallEms(4);
    sim::Controls(m).EmsFailNext(0x43);
    std::uint16_t h = 0, frame = 0;
    // A call of another function in between succeeds and does not use up the failure waiting for
    // the allocation.
    EXPECT_TRUE(platform::EmsPageFrame(frame));
    EXPECT_FALSE(platform::EmsAllocatePages(2, h));
    EXPECT_EQ(m.EmsFreePages(), 4);
    EXPECT_TRUE(platform::EmsAllocatePages(2, h));
}

}  // namespace
