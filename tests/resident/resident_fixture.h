// A help home, the interrupted program's screen and a loaded copy ready to be
// activated, with a record of everything an activation must give back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "copy/copy.h"
#include "core/workarea.h"
#include "platform/platform.h"
#include "resident/resident.h"
#include "resident/state.h"
#include "rig/pc.h"
#include "viewer/viewer.h"

namespace residenttest {

namespace scan = viewer::scan;
using resident::Active;
using resident::Idle;
using resident::Pending;

constexpr std::uint16_t WorkBytes = core::work::Size;
constexpr std::uint16_t HiddenCursor = 0x1900;
constexpr std::uint16_t Mode3Segment = 0xB800;

// Every section's text says which one it is.
inline writer::DataFileSource HelpSource() {
    writer::DataFileSource s;
    s.defaultText = "Default section\r";
    s.sections = {{"FOPEN", "Opens a file\r"}, {"FREAD", "Reads a file\r"}};
    return s;
}

inline std::vector<std::uint8_t> VideoMemory(sim::Machine& m, std::uint16_t segment) {
    const std::uint8_t* at = m.Linear(static_cast<std::uint32_t>(segment) << 4);
    return {at, at + WorkBytes};
}

// All 32000 bytes of video memory in a pattern that differs from page to
// page and from the viewer's window, in characters and attributes.
inline void FillVideoMemory(sim::Machine& m, std::uint16_t segment) {
    std::uint8_t* at = m.Linear(static_cast<std::uint32_t>(segment) << 4);
    for (unsigned i = 0; i < WorkBytes; ++i)
        at[i] = static_cast<std::uint8_t>(i % 2 ? 0x01 + (i / 4000) * 0x10 + (i / 2) % 7 : 'a' + (i / 2) % 26);
}

inline bool ShowsText(const rig::Pc& pc, const std::string& text) {
    for (unsigned row = 2; row <= 23; ++row)
        if (pc.Row(row).find(text) != std::string::npos) return true;
    return false;
}

// What an activation changes only while it runs.
struct Given {
    std::vector<std::uint8_t> video;
    platform::FarPtr breakVector, criticalVector;
    std::uint8_t mode, page;
    std::vector<std::uint16_t> cursors;
    std::uint16_t freeParagraphs;
    unsigned openHandles;
    std::uint16_t emsFreePages;
    std::vector<int> emsMapping;

    static Given Take(sim::Machine& m) {
        Given g{VideoMemory(m, m.VideoSegment()), m.Vector(0x23), m.Vector(0x24), m.VideoMode(), m.ActivePage(),
                {}, m.LargestFreeBlock(), m.OpenHandles(), m.EmsFreePages(), m.EmsMapping()};
        for (std::uint8_t p = 0; p < 8; ++p) g.cursors.push_back(m.Cursor(p));
        return g;
    }
};

// The copy's part of the state between activations.
inline void ExpectCopyAtRest(const copy::Copy& self) {
    EXPECT_EQ(self.nameBuffer[0], 0);
    EXPECT_EQ(self.resident.activationState, Idle);
    EXPECT_EQ(self.resident.savedPage, 0);
    EXPECT_EQ(self.resident.savedCursor, HiddenCursor);
}

// The machine as the activation found it; `page0CursorHidden` when the viewer's
// hidden cursor is expected to stay on page 0.
inline void ExpectGivenBack(sim::Machine& m, const Given& before, bool page0CursorHidden = false) {
    const Given after = Given::Take(m);
    EXPECT_TRUE(after.video == before.video) << "video memory differs";
    EXPECT_EQ(after.breakVector, before.breakVector);
    EXPECT_EQ(after.criticalVector, before.criticalVector);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.page, before.page);
    for (std::uint8_t p = 0; p < 8; ++p)
        EXPECT_EQ(after.cursors[p], p == 0 && page0CursorHidden ? HiddenCursor : before.cursors[p]) << "page " << +p;
    EXPECT_EQ(after.freeParagraphs, before.freeParagraphs);
    EXPECT_EQ(after.openHandles, before.openHandles);
    EXPECT_EQ(after.emsFreePages, before.emsFreePages);
    EXPECT_EQ(after.emsMapping, before.emsMapping);
    EXPECT_EQ(m.Port61() & 0x03, 0);
}

// A copy loaded as the program holds it and given what start-up gives it in
// the direct mode, activated from the test as the direct mode does.
class ActivationTest : public ::testing::Test {
protected:
    rig::Pc pc;
    sim::Machine& m = pc.machine;

    ActivationTest() {
        pc.WriteHelp("HELP.HLP", HelpSource());
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    }

    copy::Copy& Self() { return copy::Self(); }

    void LoadCopy() {
        rig::LoadStartedCopy(pc);
        if (m.EmsFreePages() > 0) core::SetViewFlag(core::view::EmsPresent);
    }

    // The interrupted program's screen: mode 3, every page patterned, the
    // text `row5` on row 5 of `page` with the cursor at `column`.
    void Screen(const std::string& row5 = "  FOPEN", std::uint8_t column = 2, std::uint8_t page = 0) {
        m.SetVideoMode(3);
        FillVideoMemory(m, Mode3Segment);
        m.PutText(page, 5, 0, row5 + std::string(80 - row5.size(), ' '));
        m.SetActivePage(page);
        m.SetCursor(page, 5, column);
    }

    // As the direct mode and the handlers leave it: active, with the INT 9
    // vector recorded unless a test has recorded another.
    void Activate(bool recordKeyboardVector = true) {
        auto& self = copy::Self();
        self.resident.activationState = Active;
        if (recordKeyboardVector) self.resident.savedKeyboardVector = m.Vector(9);
        platform::CallActivateAsInterrupt();
    }
};

}  // namespace residenttest
