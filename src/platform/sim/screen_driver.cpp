// A resident screen driver on INT 81h: its mark, colour block and character
// table in its segment, and the query 4E00h.
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr std::uint16_t ColourBlock = 0x5A;   // after the entry point
constexpr std::uint16_t TableAfterEntry = 0x100;
constexpr std::uint16_t QueryFunction = 0x4E00;
}  // namespace

void Machine::InstallScreenDriver(const ScreenDriverSetup& setup, std::uint16_t segment) {
    std::uint16_t entry = setup.entryOffset;
    auto at = [entry](unsigned delta) { return static_cast<std::uint16_t>(entry + delta); };
    SetByte(segment, static_cast<std::uint16_t>(entry - 2), setup.mark ? 'C' : 0);
    SetByte(segment, static_cast<std::uint16_t>(entry - 1), setup.mark ? 'P' : 0);
    for (unsigned i = 0; i < sizeof setup.colours; ++i) SetByte(segment, at(ColourBlock + i), setup.colours[i]);
    std::uint16_t table = at(TableAfterEntry);
    for (unsigned i = 0; i < sizeof setup.table; ++i) SetByte(segment, static_cast<std::uint16_t>(table + i), setup.table[i]);
    std::uint8_t status = setup.status, capability = setup.capability;
    AddRoutineAt({entry, segment}, [status, capability, table](Machine& m) {
        Cpu& cpu = m.cpu();
        if (cpu.ax != QueryFunction) Unhandled("INT 81h", cpu.ax);
        SetLo(cpu.ax, status);
        SetHi(cpu.ax, capability);
        cpu.bx = table;
        return m.Iret();
    });
    SetVector(0x81, {entry, segment});
}

}  // namespace sim
