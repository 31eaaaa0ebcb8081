// BIOS printer service (INT 17h), printer 0 only.
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr std::uint8_t NotReadyBits = PrinterTimeOut | PrinterIoError | PrinterOutOfPaper;

bool Ready(std::uint8_t status) { return (status & PrinterNotBusy) && !(status & NotReadyBits); }

FarPtr PrinterService(Machine& m) {
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    if (cpu.dx != 0) {  // no such printer
        SetHi(cpu.ax, PrinterTimeOut);
        return m.Iret();
    }
    switch (Hi(cpu.ax)) {
    case 0x00:  // send a byte; a printer that is not ready loses it after a time-out
        if (impl.printerPort) {
            SetHi(cpu.ax, impl.printerPort->Send(Lo(cpu.ax)));
        } else if (Ready(impl.printerStatus)) {
            m.PrinterOutput() += static_cast<char>(Lo(cpu.ax));
            SetHi(cpu.ax, impl.printerStatus);
        } else {
            SetHi(cpu.ax, static_cast<std::uint8_t>(impl.printerStatus | PrinterTimeOut));
        }
        break;
    case 0x01:  // initialise
    case 0x02:  // status
        if (impl.events) impl.events->Poll(m);  // the program polls: a moment passes
        SetHi(cpu.ax, impl.printerPort ? impl.printerPort->Status() : impl.printerStatus);
        break;
    default:
        Unhandled("INT 17h", cpu.ax);
    }
    return m.Iret();
}
}  // namespace

void InstallPrinter(Machine& m) {
    m.AddRoutineAt(BiosRoutine(0x17), PrinterService);
    m.SetVector(0x17, BiosRoutine(0x17));
}

void Machine::SetPrinterStatus(std::uint8_t status) { impl_->printerStatus = status; }
void Machine::ConnectPrinter(PrinterPort* port) { impl_->printerPort = port; }

}  // namespace sim
