// The HistoryStack: entries kept in the history segment, popped newest first, the oldest dropped when full.
#include <gtest/gtest.h>

#include <cstdint>

#include "copy/copy.h"
#include "core/workarea.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "viewer/viewer.h"

namespace {

class History : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override {
        pc.machine.LoadProgram("");
        // As in the direct mode: the low part of the program's stack segment.
        HistorySegment = platform::StackSegment();
        copy::Self().startup.historySegment = HistorySegment;
    }
    std::uint16_t HistorySegment = 0;
    viewer::State& V() { return copy::Self().viewer; }

    // As LoadSection does before it reads: the descriptor at 1F40h recorded.
    static void Record(const std::uint8_t (&descriptor)[6]) {
        for (std::uint16_t i = 0; i < 6; ++i) core::WorkView().SetByte(core::work::Descriptor + i, descriptor[i]);
        viewer::RecordSection();
    }

    // View n: its descriptor, selection and top all carry n.
    void Show(unsigned n) {
        Record({static_cast<std::uint8_t>(n), 0, 0, 0, static_cast<std::uint8_t>(n), 0});
        V().linkSelection = static_cast<std::uint16_t>(0x143 + 2 * n);
        V().pageTop = static_cast<std::uint16_t>(core::work::TextStart + n);
    }
    // Pops and checks that view n came back.
    void ExpectPop(unsigned n) {
        SCOPED_TRACE(n);
        std::uint16_t top = 0;
        ASSERT_TRUE(viewer::PopView(top));
        EXPECT_EQ(top, core::work::TextStart + n);
        EXPECT_EQ(V().linkSelection, 0x143 + 2 * n);
        EXPECT_EQ(core::WorkView().Byte(core::work::Descriptor), n);
        EXPECT_EQ(core::WorkView().Byte(core::work::Descriptor + 4), n);
    }
};

TEST_F(History, ThreeViewsComeBackNewestFirstThenTheStackIsEmpty) {
    for (unsigned n = 0; n < 3; ++n) {
        Show(n);
        viewer::PushView();
    }
    Show(3);
    EXPECT_EQ(V().historyTop, 3);
    ExpectPop(2);
    ExpectPop(1);
    ExpectPop(0);

    // Empty: failure, and nothing changes.
    core::WorkView().SetByte(core::work::Descriptor, 0x77);
    V().linkSelection = 0x0999;
    std::uint16_t top = 0x1234;
    EXPECT_FALSE(viewer::PopView(top));
    EXPECT_EQ(top, 0x1234);
    EXPECT_EQ(V().linkSelection, 0x0999);
    EXPECT_EQ(core::WorkView().Byte(core::work::Descriptor), 0x77);
    EXPECT_EQ(V().historyTop, 0);
}

TEST_F(History, ThirtyPushesKeepTheTwentyFourMostRecentEarlierViews) {
    for (std::uint16_t at = 250; at < 256; ++at) platform::PokeByte(HistorySegment, at, 0xA5);
    for (unsigned n = 0; n < 30; ++n) {
        Show(n);
        viewer::PushView();
    }
    Show(30);
    EXPECT_EQ(V().historyTop, 24);
    for (unsigned n = 29; n >= 6; --n) ExpectPop(n);
    std::uint16_t top = 0;
    EXPECT_FALSE(viewer::PopView(top));
    // The 25 slots stay within their 250 bytes.
    for (std::uint16_t at = 250; at < 256; ++at) EXPECT_EQ(platform::PeekByte(HistorySegment, at), 0xA5);
}

TEST_F(History, EntryLayoutIsDescriptorSelectionTop) {
    Record({0x11, 0x22, 0x33, 0x44, 0x55, 0x86});
    EXPECT_EQ(V().historyTop, 0);  // recording does not move the top
    V().linkSelection = 0x0A0B;
    V().pageTop = 0x3C3D;
    viewer::PushView();
    constexpr std::uint8_t entry[10] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x86, 0x0B, 0x0A, 0x3D, 0x3C};
    for (std::uint16_t i = 0; i < 10; ++i) EXPECT_EQ(platform::PeekByte(HistorySegment, i), entry[i]) << "byte " << i;
    EXPECT_EQ(V().historyTop, 1);
}

TEST_F(History, ReloadingAPoppedViewRecordsItInTheSameSlot) {
    Show(1);
    viewer::PushView();
    Show(2);
    ExpectPop(1);
    // As LoadSection does with the descriptor PopView put at 1F40h.
    viewer::RecordSection();
    V().linkSelection = 0x0201;
    viewer::PushView();
    Show(3);
    std::uint16_t top = 0;
    ASSERT_TRUE(viewer::PopView(top));
    EXPECT_EQ(core::WorkView().Byte(core::work::Descriptor), 1);
    EXPECT_EQ(V().linkSelection, 0x0201);
    EXPECT_FALSE(viewer::PopView(top));
}

}  // namespace
