// The model's memory, its vector table and the dispatch of routines.
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "platform/sim/internal.h"

namespace sim {

namespace {
// Kept in order of construction. A machine is taken out wherever it stands, so machines need not
// die in reverse order.
std::vector<Machine*>& Alive() {
    static std::vector<Machine*> alive;
    return alive;
}
// The last of Alive(), kept apart: every platform call asks for it.
Machine* current = nullptr;
// The key is the address as written, not the place in memory: 0040:0010 and 0041:0000 are both
// linear 410h but give different keys. A routine is found only under the pair it was registered
// with.
std::uint32_t Key(FarPtr p) { return (static_cast<std::uint32_t>(p.segment) << 16) | p.offset; }

// Switches the current copy to a routine's owner for as long as it runs.
class CopySwitch {
public:
    // Owner 0 stands for a routine of no copy, which runs with the caller's copy still current.
    CopySwitch(Machine::Impl& impl, std::uint16_t owner)
        : impl_(impl), saved_(impl.currentCopy), switched_(owner != 0) {
        if (switched_) impl_.currentCopy = owner;
    }
    // Being a destructor, it also restores the copy when the routine leaves by an exception, such
    // as ProgramEnded.
    ~CopySwitch() {
        if (switched_) impl_.currentCopy = saved_;
    }
    CopySwitch(const CopySwitch&) = delete;
    CopySwitch& operator=(const CopySwitch&) = delete;

private:
    Machine::Impl& impl_;
    std::uint16_t saved_;
    bool switched_;
};

// A fresh place for a caller to wait at: one per nesting level.
class ReturnPoint {
public:
    explicit ReturnPoint(Machine::Impl& impl) : impl_(impl) {
        // Tested before counting up: when a constructor throws, the destructor does not run and
        // could not take the level back.
        if (impl_.callDepth == 0xFFFF) throw Fault("calls nested without end");
        ++impl_.callDepth;
    }
    ~ReturnPoint() { --impl_.callDepth; }
    ReturnPoint(const ReturnPoint&) = delete;
    ReturnPoint& operator=(const ReturnPoint&) = delete;
    // Computed from the current depth, so it is right only while no deeper return point lives. The
    // second nested call waits at F800:0002.
    FarPtr Where() const { return {impl_.callDepth, layout::ReturnPoints}; }

private:
    Machine::Impl& impl_;
};
}  // namespace

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void Unhandled(const char* service, std::uint16_t ax) {
    throw Fault(std::string("unhandled call: ") + service + " with AX=" + Hex(ax) + "h");
}

// On entry the stack must hold the interrupt frame: offset at SP, segment at SP+2, flags at SP+4.
// Only carry and zero are replaced there: frame flags 0246h with carry set and zero clear in the
// CPU become 0207h. The other bits stay the caller's.
FarPtr ServiceReturn(Machine& m) {
    Cpu& cpu = m.cpu();
    constexpr std::uint16_t status = CarryFlag | ZeroFlag;
    std::uint16_t frameFlags = m.Word(cpu.ss, static_cast<std::uint16_t>(cpu.sp + 4));
    frameFlags = static_cast<std::uint16_t>((frameFlags & ~status) | (cpu.flags & status));
    m.SetWord(cpu.ss, static_cast<std::uint16_t>(cpu.sp + 4), frameFlags);
    return m.Iret();
}

// ---------------------------------------------------------------- life

Machine::Machine() : impl_(std::make_unique<Impl>()) {
    cpu_.ss = layout::ShellStack;
    cpu_.sp = layout::ShellStackTop;
    InstallBiosVideo(*this);
    InstallKeyboardAndTimer(*this);
    InstallDisk(*this);
    InstallPrinter(*this);
    InstallDos(*this);
    InitialiseArena(*this);
    // Done after the installers: if one of them throws, the destructor does not run, and the list
    // would keep a pointer to a dead machine.
    Alive().push_back(this);
    current = this;
}

Machine::~Machine() {
    for (auto& f : impl_->files)
        if (f.used && f.fd >= 0) ::close(f.fd);
    auto& alive = Alive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
    // The youngest machine still alive takes over; with none left, Current throws.
    current = alive.empty() ? nullptr : alive.back();
}

Machine& Machine::Current() {
    if (!current) throw Fault("no machine is alive");
    return *current;
}

// ---------------------------------------------------------------- memory

std::uint8_t Machine::Byte(std::uint16_t segment, std::uint16_t offset) const {
    // Addresses wrap at 1 MiB: FFFF:0010 is linear 100000h and reads byte 0.
    return impl_->memory[LinearOf(segment, offset)];
}
void Machine::SetByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    impl_->memory[LinearOf(segment, offset)] = value;
}
// A word at offset FFFFh takes its high byte from offset 0 of the segment.
std::uint16_t Machine::Word(std::uint16_t segment, std::uint16_t offset) const {
    return static_cast<std::uint16_t>(Byte(segment, offset) |
                                      (Byte(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
}
// Wraps within the segment as Word does, so a word set at FFFFh reads back whole.
void Machine::SetWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    SetByte(segment, offset, Lo(value));
    SetByte(segment, static_cast<std::uint16_t>(offset + 1), Hi(value));
}
// Only the start is wrapped. A caller that walks on past the last byte of the megabyte does not
// come back to address 0.
std::uint8_t* Machine::Linear(std::uint32_t address) {
    return &impl_->memory[address & (layout::MemoryBytes - 1)];
}
// Each vector takes four bytes, offset before segment: INT 21h has its offset at 0084h and its
// segment at 0086h.
FarPtr Machine::Vector(std::uint8_t n) const {
    return {Word(0, static_cast<std::uint16_t>(n * 4)), Word(0, static_cast<std::uint16_t>(n * 4 + 2))};
}
void Machine::SetVector(std::uint8_t n, FarPtr handler) {
    SetWord(0, static_cast<std::uint16_t>(n * 4), handler.offset);
    SetWord(0, static_cast<std::uint16_t>(n * 4 + 2), handler.segment);
}
// The segment must be in the list of copies; any other is a Fault, so that a wrong segment does
// not pass foreign memory off as variables.
void* Machine::CopyBlockAt(std::uint16_t codeSegment) {
    if (std::find(impl_->copies.begin(), impl_->copies.end(), codeSegment) == impl_->copies.end())
        throw Fault("no copy is loaded at " + Hex(codeSegment));
    return Linear(LinearOf(codeSegment, psp::BlockOffset));
}

// ---------------------------------------------------------------- control flow

void Machine::Push(std::uint16_t word) {
    cpu_.sp = static_cast<std::uint16_t>(cpu_.sp - 2);
    SetWord(cpu_.ss, cpu_.sp, word);
}
std::uint16_t Machine::Pop() {
    std::uint16_t word = Word(cpu_.ss, cpu_.sp);
    cpu_.sp = static_cast<std::uint16_t>(cpu_.sp + 2);
    return word;
}

// RunUntil takes the return points' segment as the sign that a call is over, so a routine there
// could be missed. Registering at an address already in use replaces the routine.
void Machine::Impl::Register(FarPtr where, Routine routine, std::uint16_t owner) {
    if (where.segment == layout::ReturnPoints) throw Fault("no routine may live at a return point");
    routines[Key(where)] = RoutineEntry{std::make_shared<Routine>(std::move(routine)), owner};
}
// Owner 0 must not be passed: it would remove what AddRoutine and AddRoutineAt registered, the
// keyboard and timer handlers among them.
void Machine::Impl::RemoveRoutinesOf(std::uint16_t owner) {
    std::erase_if(routines, [owner](const auto& r) { return r.second.owner == owner; });
}

FarPtr Machine::AddRoutine(Routine routine) {
    FarPtr where{impl_->nextFreshOffset, layout::FreshRoutines};
    impl_->nextFreshOffset = static_cast<std::uint16_t>(impl_->nextFreshOffset + 4);
    // Addresses lie 4 apart. The 16384th call wraps the offset to 0 and throws before it registers
    // anything.
    if (impl_->nextFreshOffset == 0) throw Fault("too many routines");
    impl_->Register(where, std::move(routine), 0);
    return where;
}
void Machine::AddRoutineAt(FarPtr where, Routine routine) { impl_->Register(where, std::move(routine), 0); }
bool Machine::HasRoutine(FarPtr where) const { return impl_->routines.count(Key(where)) != 0; }

// Pops in the reverse of the order in which Interrupt pushed. The flags come from the frame, so
// changes a handler made to the CPU's own flags are lost.
FarPtr Machine::Iret() {
    FarPtr to;
    to.offset = Pop();
    to.segment = Pop();
    cpu_.flags = Pop();
    return to;
}
FarPtr Machine::Retf() {
    FarPtr to;
    to.offset = Pop();
    to.segment = Pop();
    return to;
}

// Each routine returns the address where control goes on, so a hook that returns the previous
// handler's address chains to it without nesting. The handler's Iret then yields `back`, and the
// loop ends.
void Machine::Impl::RunUntil(Machine& m, FarPtr start, FarPtr back) {
    FarPtr at = start;
    while (!(at == back)) {
        auto found = routines.find(Key(at));
        if (found == routines.end()) {
            if (at.segment == layout::ReturnPoints)
                throw Fault("control returned to an outer caller (return frames out of order)");
            throw Fault("jump to " + Hex(at.segment) + ":" + Hex(at.offset) + ", where no routine is");
        }
        auto run = found->second.run;  // the routine may remove itself
        // Lasts for one routine, so in a chain through several copies each routine runs with its
        // own copy current.
        CopySwitch running(*this, found->second.owner);
        at = (*run)(m);
    }
}

void Machine::Interrupt(std::uint8_t n) {
    ReturnPoint back(*impl_);
    // Pushed before the flag is cleared: flags of 0202h go into the frame, the handler runs with
    // 0002h, and its Iret brings 0202h back.
    Push(cpu_.flags);
    cpu_.flags = static_cast<std::uint16_t>(cpu_.flags & ~(InterruptFlag | 0x0100));
    Push(back.Where().segment);
    Push(back.Where().offset);
    impl_->RunUntil(*this, Vector(n), back.Where());
}

// Unlike Interrupt, it leaves the interrupt flag as it is. The flags are pushed because the target
// ends with Iret, which pops three words.
void Machine::CallInterrupt(FarPtr target) {
    ReturnPoint back(*impl_);
    Push(cpu_.flags);
    Push(back.Where().segment);
    Push(back.Where().offset);
    impl_->RunUntil(*this, target, back.Where());
}

// Two words are pushed, so the target must end with Retf; an Iret would take one word too many off
// the stack.
void Machine::CallFar(FarPtr target) {
    ReturnPoint back(*impl_);
    Push(back.Where().segment);
    Push(back.Where().offset);
    impl_->RunUntil(*this, target, back.Where());
}

// The previous handler is the one found at the time of hooking. The hook leaves the stack frame
// untouched, so that handler returns straight to the interrupted code.
FarPtr Machine::HookVector(std::uint8_t n, std::function<void(Machine&)> before) {
    FarPtr previous = Vector(n);
    FarPtr hook = AddRoutine([previous, before](Machine& m) {
        if (before) before(m);
        return previous;
    });
    SetVector(n, hook);
    return hook;
}

}  // namespace sim
