// A screen driver on INT 81h: mark, colour block and table where the viewer
// looks for them, and the answer to the query 4E00h.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace {

// A screen driver is installed with recognisable bytes, which are then read back through the INT
// 81h vector and through the driver's own answer. Each row varies the mark or the entry offset,
// and the other positions are checked relative to that entry. A second test covers a machine with
// no driver.
TEST(ScreenDriver, LaysOutItsBytesAndAnswersTheQuery) {
    struct Case {
        bool mark;
        std::uint16_t entry;
    };
    static constexpr Case cases[] = {{true, 0x0100}, {false, 0x0100}, {true, 0x0080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        sim::Machine m;
        sim::ScreenDriverSetup setup;
        setup.mark = c.mark;
        setup.entryOffset = c.entry;
        setup.status = 0x21;
        setup.capability = 0x0C;
        for (unsigned i = 0; i < 11; ++i) setup.colours[i] = static_cast<std::uint8_t>(0x40 + i);
        // The table descends, so its place can be told from its content: entry 0 is FFh and entry
        // C9h is 36h.
        for (unsigned i = 0; i < 256; ++i) setup.table[i] = static_cast<std::uint8_t>(255 - i);
        m.InstallScreenDriver(setup, 0xC800);

        platform::FarPtr v = m.Vector(0x81);
        EXPECT_EQ(v.segment, 0xC800);
        EXPECT_EQ(v.offset, c.entry);
        // The mark is the two bytes just before the entry. Comparing with c.mark also demands that
        // it be absent when not asked for.
        EXPECT_EQ(m.Byte(0xC800, static_cast<std::uint16_t>(c.entry - 2)) == 'C' &&
                      m.Byte(0xC800, static_cast<std::uint16_t>(c.entry - 1)) == 'P',
                  c.mark);
        EXPECT_EQ(m.Byte(0xC800, static_cast<std::uint16_t>(c.entry + 0x5A)), 0x40);
        EXPECT_EQ(m.Byte(0xC800, static_cast<std::uint16_t>(c.entry + 0x5A + 10)), 0x4A);
        platform::ScreenDriverAnswer answer = platform::QueryScreenDriver();
        EXPECT_EQ(answer.status, 0x21);
        EXPECT_EQ(answer.capability, 0x0C);
        EXPECT_EQ(m.Byte(0xC800, answer.tableOffset), 0xFF);
        EXPECT_EQ(m.Byte(0xC800, static_cast<std::uint16_t>(answer.tableOffset + 0xC9)), 255 - 0xC9);
    }
}

TEST(ScreenDriver, WithoutOneTheVectorLeadsNowhere) {
    sim::Machine m;
    EXPECT_LT(m.Vector(0x81).offset, 0x100);
    // Without a driver the query faults and gives no answer that could be mistaken for one.
    EXPECT_THROW(platform::QueryScreenDriver(), sim::Fault);
}

}  // namespace
