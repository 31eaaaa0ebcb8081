// The beep: port 61h's speaker bits set and cleared, its other bits kept.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/beep.h"
#include "rig/pc.h"

namespace {

TEST(Beep, LeavesTheSpeakerBitsClearAndTheOthersAlone) {
    struct Case {
        std::uint8_t before, after;
    };
    static constexpr Case cases[] = {{0x00, 0x00}, {0x03, 0x00}, {0x32, 0x30}, {0xFF, 0xFC}};
    rig::Pc pc;
    sim::Machine& m = pc.machine;
    m.LoadProgram("");
    for (const auto& c : cases) {
        SCOPED_TRACE(+c.before);
        m.Port61() = c.before;
        const unsigned beeps = m.Beeps();
        core::Beep();
        EXPECT_EQ(m.Port61(), c.after);
        EXPECT_EQ(m.Beeps(), beeps + 1);
        EXPECT_TRUE(m.InterruptsEnabled());
    }
}

}  // namespace
