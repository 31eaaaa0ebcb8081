// DOS's function dispatcher (INT 21h) and its other interrupts: terminate
// (20h), Ctrl-Break (23h), the critical-error prompt (24h), idle (28h),
// multiplex (2Fh).
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr std::uint8_t DriveCount = 26;

// InDOS is raised while a function runs, as DOS does.
class InsideDos {
public:
    explicit InsideDos(Machine& m) : inDos_(m.InDos()) { ++inDos_; }
    ~InsideDos() { --inDos_; }
    InsideDos(const InsideDos&) = delete;
    InsideDos& operator=(const InsideDos&) = delete;

private:
    std::uint8_t& inDos_;
};

std::uint8_t Capitalise(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 0x20);
    if (c >= 0xA0 && c <= 0xAF) return static_cast<std::uint8_t>(c - 0x20);  // а..п
    if (c >= 0xE0 && c <= 0xEF) return static_cast<std::uint8_t>(c - 0x50);  // р..я
    if (c >= 0xF1 && c <= 0xF7 && (c & 1)) return static_cast<std::uint8_t>(c - 1);  // ё є ї ў
    return c;
}

FarPtr DosFunction(Machine& m) {
    InsideDos inside(m);
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    bool ok = true;
    switch (Hi(cpu.ax)) {
    case 0x02:  // character output
        DosConsoleOut(m, Lo(cpu.dx));
        SetLo(cpu.ax, Lo(cpu.dx));
        return m.Iret();
    case 0x09: {  // print string up to '$'
        for (std::uint16_t at = cpu.dx;; ++at) {
            std::uint8_t c = m.Byte(cpu.ds, at);
            if (c == '$') break;
            DosConsoleOut(m, c);
            if (static_cast<std::uint16_t>(at + 1) == cpu.dx) throw Fault("a string to print has no '$'");
        }
        SetLo(cpu.ax, '$');
        return m.Iret();
    }
    case 0x0E:  // select drive
        if (Lo(cpu.dx) < DriveCount && impl.drives.count(static_cast<char>('A' + Lo(cpu.dx))))
            impl.currentDrive = static_cast<char>('A' + Lo(cpu.dx));
        SetLo(cpu.ax, DriveCount);
        return m.Iret();
    case 0x19:  // current drive
        SetLo(cpu.ax, static_cast<std::uint8_t>(impl.currentDrive - 'A'));
        return m.Iret();
    case 0x25:  // set interrupt vector
        m.SetVector(Lo(cpu.ax), {cpu.dx, cpu.ds});
        return m.Iret();
    case 0x30:  // get DOS version
        SetLo(cpu.ax, impl.dosMajor);
        SetHi(cpu.ax, impl.dosMinor);
        cpu.bx = 0;
        cpu.cx = 0;
        return m.Iret();
    case 0x31:  // terminate and stay resident
        EndProcess(m, RunResult::Kind::StayedResident, Lo(cpu.ax), cpu.dx);
    case 0x34:  // address of the InDOS byte
        cpu.es = layout::DosData;
        cpu.bx = layout::InDosOffset;
        return m.Iret();
    case 0x35: {  // get interrupt vector
        FarPtr v = m.Vector(Lo(cpu.ax));
        cpu.es = v.segment;
        cpu.bx = v.offset;
        return m.Iret();
    }
    case 0x3D: ok = DosOpen(m); break;      // open file
    case 0x3E: ok = DosClose(m); break;     // close file
    case 0x3F: ok = DosRead(m); break;      // read file
    case 0x40: ok = DosWrite(m); break;     // write file
    case 0x42: ok = DosSeek(m); break;      // move file pointer
    case 0x48: ok = DosAllocate(m); break;  // allocate memory
    case 0x49: ok = DosFree(m); break;      // free memory
    case 0x4A: ok = DosResize(m); break;    // resize memory block
    case 0x4C:  // terminate with exit code
        EndProcess(m, RunResult::Kind::Exited, Lo(cpu.ax));
    case 0x50:  // set current PSP
        impl.currentPsp = cpu.bx;
        return m.Iret();
    case 0x51:  // get current PSP
    case 0x62:
        cpu.bx = impl.currentPsp;
        return m.Iret();
    case 0x65:  // extended country information
        if (Lo(cpu.ax) != 0x20) Unhandled("INT 21h", cpu.ax);
        // 6520h: capitalise the character in DL
        SetLo(cpu.dx, Capitalise(Lo(cpu.dx)));
        break;
    default:
        Unhandled("INT 21h", cpu.ax);
    }
    if (ok)
        cpu.flags &= static_cast<std::uint16_t>(~CarryFlag);
    else
        cpu.flags |= CarryFlag;
    return ServiceReturn(m);
}
}  // namespace

void DosConsoleOut(Machine& m, std::uint8_t c) {
    m.Console() += static_cast<char>(c);
    if (m.consoleToScreen) Teletype(m, c);
}

void InstallDos(Machine& m) {
    m.AddRoutineAt(DosRoutine(0x20), [](Machine& mm) -> FarPtr { EndProcess(mm, RunResult::Kind::Exited, 0); });
    m.AddRoutineAt(DosRoutine(0x21), DosFunction);
    m.AddRoutineAt(DosRoutine(0x22), [](Machine&) -> FarPtr {
        throw Fault("jump to the terminate address: a program ended without DOS");
    });
    // DOS's Ctrl-Break handler ends the program.
    m.AddRoutineAt(DosRoutine(0x23), [](Machine& mm) -> FarPtr { EndProcess(mm, RunResult::Kind::Aborted, 0); });
    // The command interpreter's "Abort, Retry, Fail?" prompt.
    m.AddRoutineAt(DosRoutine(0x24), [](Machine& mm) {
        ++mm.impl().criticalPrompts;
        SetLo(mm.cpu().ax, mm.defaultCriticalAnswer);
        return mm.Iret();
    });
    m.AddRoutineAt(DosRoutine(0x28), [](Machine& mm) { return mm.Iret(); });
    // Nobody answers: AX comes back unchanged.
    m.AddRoutineAt(DosRoutine(0x2F), [](Machine& mm) { return mm.Iret(); });
    for (std::uint8_t n : {0x20, 0x21, 0x22, 0x23, 0x24, 0x28, 0x2F}) m.SetVector(n, DosRoutine(n));
}

void Machine::SetDosVersion(std::uint8_t major, std::uint8_t minor) {
    impl_->dosMajor = major;
    impl_->dosMinor = minor;
}

std::uint8_t& Machine::InDos() { return *Linear(LinearOf(layout::DosData, layout::InDosOffset)); }

unsigned Machine::CriticalErrorPrompts() const { return impl_->criticalPrompts; }

}  // namespace sim
