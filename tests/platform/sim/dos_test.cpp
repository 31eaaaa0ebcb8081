// DOS's small services: version knob, the InDOS byte's address and its rise
// during a call, capitalisation in code page 866, console output.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/controls.h"
#include "platform/sim/machine.h"

namespace {

using sim::Machine;

TEST(Dos, VersionAndInDosAddress) {
    Machine m;
    EXPECT_EQ(platform::GetDosVersion().major, 6);
    EXPECT_EQ(platform::GetDosVersion().minor, 22);
    m.SetDosVersion(3, 10);
    EXPECT_EQ(platform::GetDosVersion().minor, 10);
    platform::FarPtr inDos = platform::GetInDosAddress();
    m.InDos() = 1;
    EXPECT_EQ(platform::PeekByte(inDos.segment, inDos.offset), 1);
    m.InDos() = 0;
    // While a DOS function runs, the byte is raised (a hook on INT 24h sees it).
    unsigned seen = 0;
    m.SetVector(0x24, m.AddRoutine([&](Machine& mm) {
        seen = mm.InDos();
        sim::Cpu& cpu = mm.cpu();
        cpu.ax = static_cast<std::uint16_t>((cpu.ax & 0xFF00) | 3);
        return mm.Iret();
    }));
    m.MapDrive('A', ".");
    sim::Controls(m).SetDriveNotReady('A');
    for (std::uint16_t i = 0; i < 6; ++i) m.SetByte(0x9000, i, static_cast<std::uint8_t>("A:\\X\0"[i]));
    std::uint16_t handle = 0;
    EXPECT_FALSE(platform::OpenFile({0, 0x9000}, platform::ReadOnly, handle));
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(m.InDos(), 0);
}

TEST(Dos, CapitaliseCharUpperCasesLatinAndCyrillicLetters) {
    struct Case {
        std::uint8_t in, out;
    };
    static constexpr Case cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {'1', '1'},
        {0xA0, 0x80},  // а
        {0xAF, 0x8F},  // п
        {0xE0, 0x90},  // р
        {0xEF, 0x9F},  // я
        {0xF1, 0xF0},  // ё
        {0x80, 0x80}, {0xB0, 0xB0}, {0xF0, 0xF0}, {0xFF, 0xFF},
    };
    Machine m;
    for (const Case& c : cases) EXPECT_EQ(platform::CapitaliseChar(c.in), c.out) << int(c.in);
}

}  // namespace
