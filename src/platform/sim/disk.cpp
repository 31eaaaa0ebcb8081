// BIOS disk (INT 13h) and DOS absolute disk read and write (INT 25h, 26h).
// The model's drives are host folders without sectors: what is modelled is
// how the calls enter and return, which resident handlers depend on.
#include "platform/sim/internal.h"

namespace sim {

namespace {
FarPtr DiskService(Machine& m) {
    Cpu& cpu = m.cpu();
    switch (Hi(cpu.ax)) {
    case 0x00:  // reset disk system
    case 0x01:  // status of last operation
        SetHi(cpu.ax, 0);
        cpu.flags &= static_cast<std::uint16_t>(~CarryFlag);
        return ServiceReturn(m);
    default:
        Unhandled("INT 13h", cpu.ax);
    }
}

// AL = drive (0 = A:). Success on a mapped drive; nothing is transferred.
// Ends with a far return that leaves the caller's flags word on the stack.
FarPtr AbsoluteDisk(Machine& m) {
    Cpu& cpu = m.cpu();
    char drive = static_cast<char>('A' + Lo(cpu.ax));
    auto& impl = m.impl();
    if (impl.drives.count(drive) == 0 || impl.notReady.count(drive) != 0) {
        cpu.ax = 0x8002;  // drive not ready
        cpu.flags |= CarryFlag;
    } else {
        cpu.ax = 0;
        cpu.flags &= static_cast<std::uint16_t>(~CarryFlag);
    }
    return m.Retf();
}
}  // namespace

void InstallDisk(Machine& m) {
    m.AddRoutineAt(BiosRoutine(0x13), DiskService);
    m.SetVector(0x13, BiosRoutine(0x13));
    for (std::uint8_t n : {0x25, 0x26}) {
        m.AddRoutineAt(DosRoutine(n), AbsoluteDisk);
        m.SetVector(n, DosRoutine(n));
    }
}

}  // namespace sim
