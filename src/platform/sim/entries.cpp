// The copy's entry stubs: what the few instructions at each entry point of the
// program do around the core's decisions (platform/platform.h, core section).
#include "copy/copy.h"
#include "platform/sim/internal.h"

namespace sim {

namespace {
using platform::Entry;

constexpr std::uint16_t EntrySpacing = 0x10;

// The registers the interrupted code had; the stack and flags are the
// stub's own business.
struct SavedRegisters {
    explicit SavedRegisters(const Cpu& cpu) : cpu_(cpu) {}
    void Restore(Cpu& cpu) const {
        Cpu keep = cpu;
        cpu = cpu_;
        cpu.ss = keep.ss;
        cpu.sp = keep.sp;
        cpu.flags = keep.flags;
    }

private:
    Cpu cpu_;
};

FarPtr ActivateAddress() { return {platform::EntryOffset(Entry::Activate), platform::CodeSegment()}; }

// The frame an interrupt would push, so that the previous handler's IRET
// enters Activate.
void ScheduleActivation(Machine& m) {
    FarPtr activate = ActivateAddress();
    m.Push(m.cpu().flags);
    m.Push(activate.segment);
    m.Push(activate.offset);
}

// Timer, keyboard and idle: decide, perhaps schedule, jump to the previous handler.
template <bool (*Decide)(), Entry self>
FarPtr Watcher(Machine& m) {
    SavedRegisters registers(m.cpu());
    bool schedule = Decide();
    FarPtr previous = resident::PreviousHandler(self);
    registers.Restore(m.cpu());
    if (schedule) ScheduleActivation(m);
    return previous;
}

// INT 13h: the previous handler is called as an interrupt; its flags reach
// the caller, whose own flags word is dropped.
FarPtr DiskHandler(Machine& m) {
    SavedRegisters in(m.cpu());
    resident::DiskCallBegins();
    FarPtr previous = resident::PreviousHandler(Entry::DiskHandler);
    in.Restore(m.cpu());
    m.CallInterrupt(previous);
    std::uint16_t returned = m.cpu().flags;
    SavedRegisters out(m.cpu());
    resident::DiskCallEnds();
    out.Restore(m.cpu());
    FarPtr back = m.Retf();
    m.Pop();  // the caller's flags word
    m.cpu().flags = returned;
    return back;
}

// INT 25h and 26h: the previous handler is called with a far call; DOS's
// far return leaves the caller's flags word, and so does ours.
template <Entry self>
FarPtr AbsoluteDiskHandler(Machine& m) {
    SavedRegisters in(m.cpu());
    resident::DiskCallBegins();
    FarPtr previous = resident::PreviousHandler(self);
    in.Restore(m.cpu());
    m.CallFar(previous);
    std::uint16_t returned = m.cpu().flags;
    SavedRegisters out(m.cpu());
    resident::DiskCallEnds();
    out.Restore(m.cpu());
    m.cpu().flags = returned;
    return m.Retf();
}

FarPtr MultiplexHandler(Machine& m) {
    SavedRegisters registers(m.cpu());
    std::uint16_t ax = m.cpu().ax, bx = m.cpu().bx;
    bool answered = resident::MultiplexCall(ax, bx);
    FarPtr previous = resident::PreviousHandler(Entry::MultiplexHandler);
    registers.Restore(m.cpu());
    if (!answered) return previous;
    m.cpu().ax = ax;
    m.cpu().bx = bx;
    return m.Iret();
}

FarPtr Activate(Machine& m) {
    SavedRegisters registers(m.cpu());
    auto& state = copy::Self().resident;
    platform::DisableInterrupts();
    state.callerStackSegment = m.cpu().ss;
    state.callerStackPointer = m.cpu().sp;
    m.cpu().ss = platform::CodeSegment();
    m.cpu().sp = resident::ActivationStackTop();
    platform::EnableInterrupts();
    resident::ActivateBody();
    platform::DisableInterrupts();
    m.cpu().ss = state.callerStackSegment;
    m.cpu().sp = state.callerStackPointer;
    resident::ActivationEnded();
    registers.Restore(m.cpu());
    return m.Iret();
}

FarPtr IgnoreBreak(Machine& m) { return m.Iret(); }

FarPtr FailCriticalError(Machine& m) {
    SetLo(m.cpu().ax, 3);  // fail the call
    return m.Iret();
}

Machine::Routine StubOf(Entry e) {
    switch (e) {
    case Entry::TimerHandler: return Watcher<resident::TimerTick, Entry::TimerHandler>;
    case Entry::KeyboardHandler: return Watcher<resident::KeyboardInterrupt, Entry::KeyboardHandler>;
    case Entry::DiskHandler: return DiskHandler;
    case Entry::AbsoluteReadHandler: return AbsoluteDiskHandler<Entry::AbsoluteReadHandler>;
    case Entry::AbsoluteWriteHandler: return AbsoluteDiskHandler<Entry::AbsoluteWriteHandler>;
    case Entry::IdleHandler: return Watcher<resident::IdleCall, Entry::IdleHandler>;
    case Entry::MultiplexHandler: return MultiplexHandler;
    case Entry::Activate: return Activate;
    case Entry::IgnoreBreak: return IgnoreBreak;
    case Entry::FailCriticalError: return FailCriticalError;
    }
    throw Fault("no such entry point");
}
}  // namespace

std::uint16_t BlockParagraphs() { return static_cast<std::uint16_t>((sizeof(copy::Copy) + 15) / 16); }

void RegisterEntries(Machine& m, std::uint16_t codeSegment) {
    for (std::uint8_t n = 0; n < platform::EntryCount; ++n) {
        const Entry e = static_cast<Entry>(n);
        m.impl().Register({platform::EntryOffset(e), codeSegment}, StubOf(e), codeSegment);
    }
}

}  // namespace sim

namespace platform {

// The code follows the block of variables, one entry every 10h bytes.
std::uint16_t EntryOffset(Entry entry) {
    return static_cast<std::uint16_t>(sim::psp::BlockOffset + sim::BlockParagraphs() * 16 +
                                      static_cast<unsigned>(entry) * sim::EntrySpacing);
}

void CallActivateAsInterrupt() {
    auto& m = sim::Machine::Current();
    m.CallInterrupt({EntryOffset(Entry::Activate), CodeSegment()});
}

}  // namespace platform
