// Keyboard (INT 9, INT 16h, port 60h), timer (INT 8, INT 1Ch) and speaker port.
#include "platform/sim/internal.h"

namespace sim {

namespace {
// Ticks in a day; at this count the BIOS wraps to 0 and notes midnight.
constexpr std::uint32_t TicksPerDay = 0x1800B0;
// Set in the scan code when a key is let go: 1Eh is a press, 9Eh its release.
constexpr std::uint8_t ReleaseBit = 0x80;
// Keys that change the shift state and give no character.
constexpr std::uint8_t ShiftKeys[] = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};

// The buffer is a ring of 16 words: after 3Ch comes 3Eh, which is the end, so the next slot is 1Eh
// again.
std::uint16_t NextSlot(std::uint16_t at) {
    at = static_cast<std::uint16_t>(at + 2);
    return at >= bda::KeyBufferEnd ? bda::KeyBufferStart : at;
}

// Head equal to tail means empty, so one slot must stay free: of the 16 slots, at most 15 hold
// keys.
void PutKey(Machine& m, std::uint16_t key) {
    std::uint16_t tail = m.Word(layout::BiosData, bda::KeyTail);
    std::uint16_t next = NextSlot(tail);
    if (next == m.Word(layout::BiosData, bda::KeyHead)) return;  // buffer full: the key is lost
    m.SetWord(layout::BiosData, tail, key);
    m.SetWord(layout::BiosData, bda::KeyTail, next);
}

// The buffer must hold a key. On an empty one this would return a stale word and move the head
// past the tail, which makes the buffer look full of keys.
std::uint16_t TakeKey(Machine& m) {
    std::uint16_t head = m.Word(layout::BiosData, bda::KeyHead);
    std::uint16_t key = m.Word(layout::BiosData, head);
    m.SetWord(layout::BiosData, bda::KeyHead, NextSlot(head));
    return key;
}

// A missing source is a Fault here, because waiting without one could never end.
EventSource& Source(Machine& m) {
    EventSource* source = m.impl().events;
    if (!source) throw Fault("the program waits for input and nothing drives the machine");
    return *source;
}

// INT 9: the BIOS's keyboard interrupt handler.
FarPtr KeyboardInterrupt(Machine& m) {
    std::uint8_t scan = m.Port60();
    bool shiftKey = false;
    // The table holds press codes only. The release of such a key, 9Dh for 1Dh, does not match but
    // is dropped by its release bit below.
    for (std::uint8_t k : ShiftKeys) shiftKey = shiftKey || k == scan;
    if (!(scan & ReleaseBit) && !shiftKey)
        PutKey(m, static_cast<std::uint16_t>((scan << 8) | m.impl().keyCharacter));
    return m.Iret();
}

// Reading waits until a key is there and removes it; asking for a waiting key gives the event
// source one Poll at most and leaves the key in the buffer.
FarPtr KeyboardService(Machine& m) {
    Cpu& cpu = m.cpu();
    switch (Hi(cpu.ax)) {
    case 0x00:    // read key
    case 0x10: {  // read extended key
        // Interrupt cleared the interrupt flag on the way in. It is set only while events are
        // delivered, so that code run by them finds interrupts enabled, and is put back
        // afterwards.
        std::uint16_t frameFlags = cpu.flags;
        cpu.flags |= InterruptFlag;  // the BIOS waits with interrupts enabled
        while (m.KeyBufferEmpty()) Source(m).WaitForEvent(m);
        cpu.flags = frameFlags;
        cpu.ax = TakeKey(m);
        return m.Iret();
    }
    case 0x01:    // key waiting
    case 0x11: {  // extended key waiting
        // A program that loops on this call drives the event source: each call with an empty
        // buffer is one poll.
        if (m.KeyBufferEmpty()) {
            std::uint16_t frameFlags = cpu.flags;
            cpu.flags |= InterruptFlag;
            Source(m).Poll(m);
            cpu.flags = frameFlags;
        }
        // Looked at again, since the poll may have delivered a key.
        if (m.KeyBufferEmpty()) {
            cpu.flags |= ZeroFlag;
        } else {
            cpu.flags &= static_cast<std::uint16_t>(~ZeroFlag);
            // The head word is itself the offset of the key in the same segment. The head does not
            // move, so a later read returns this key again.
            cpu.ax = m.Word(layout::BiosData, m.Word(layout::BiosData, bda::KeyHead));
        }
        // A plain Iret would restore the caller's old flags and lose the zero flag, which is the
        // answer.
        return ServiceReturn(m);
    }
    case 0x02:  // shift state
        SetLo(cpu.ax, m.ShiftState());
        return m.Iret();
    default:
        Unhandled("INT 16h", cpu.ax);
    }
}

// INT 8: the BIOS's timer tick.
FarPtr TimerInterrupt(Machine& m) {
    std::uint32_t ticks = m.TickCount() + 1;
    // 1800AFh is the highest count kept; the tick after it stores 0.
    if (ticks >= TicksPerDay) {
        ticks = 0;
        m.SetByte(layout::BiosData, bda::Midnight, 1);
    }
    // Low word first, then high: a count of 20000h is stored as 0000h and 0002h.
    m.SetWord(layout::BiosData, bda::Ticks, static_cast<std::uint16_t>(ticks));
    m.SetWord(layout::BiosData, bda::Ticks + 2, static_cast<std::uint16_t>(ticks >> 16));
    // Called after the count is stored, so a routine hooked on INT 1Ch sees the new time. The
    // vector is read at each tick, so a hook takes effect at the next one.
    m.CallInterrupt(m.Vector(0x1C));
    return m.Iret();
}
}  // namespace

// Head and tail start at the same slot, which makes the buffer empty. The vectors get the very
// addresses the routines are registered at; a vector leading elsewhere would end in a Fault at
// dispatch.
void InstallKeyboardAndTimer(Machine& m) {
    m.SetWord(layout::BiosData, bda::KeyHead, bda::KeyBufferStart);
    m.SetWord(layout::BiosData, bda::KeyTail, bda::KeyBufferStart);
    m.SetWord(layout::BiosData, bda::KeyBufferStartPtr, bda::KeyBufferStart);
    m.SetWord(layout::BiosData, bda::KeyBufferEndPtr, bda::KeyBufferEnd);
    m.AddRoutineAt(BiosRoutine(0x09), KeyboardInterrupt);
    m.AddRoutineAt(BiosRoutine(0x16), KeyboardService);
    m.AddRoutineAt(BiosRoutine(0x08), TimerInterrupt);
    m.AddRoutineAt(BiosRoutine(0x1C), [](Machine& mm) { return mm.Iret(); });  // user tick: nothing
    for (std::uint8_t n : {0x08, 0x09, 0x16, 0x1C}) m.SetVector(n, BiosRoutine(n));
}

void Machine::SetEventSource(EventSource* source) { impl_->events = source; }

// Scan code, character and shift state must be in place before the interrupt, as its handlers read
// them. Whether the key reaches the buffer is up to the handler on vector 9: one that does not go
// on to the BIOS's keeps it out.
void Machine::PressKey(KeyEvent key) {
    impl_->port60 = key.scan;
    impl_->keyCharacter = key.character;
    ShiftState() = key.shift;
    Interrupt(0x09);
}

// The reference leads into the machine's memory, so a write through it shows at 40h:17h at once.
std::uint8_t& Machine::ShiftState() { return *Linear(LinearOf(layout::BiosData, bda::ShiftState)); }
std::uint8_t Machine::Port60() const { return impl_->port60; }
bool Machine::KeyBufferEmpty() const {
    return Word(layout::BiosData, bda::KeyHead) == Word(layout::BiosData, bda::KeyTail);
}

void Machine::Tick() { Interrupt(0x08); }
std::uint32_t Machine::TickCount() const {
    return Word(layout::BiosData, bda::Ticks) | (static_cast<std::uint32_t>(Word(layout::BiosData, bda::Ticks + 2)) << 16);
}

std::uint8_t& Machine::Port61() { return impl_->port61; }
unsigned Machine::Beeps() const { return impl_->beeps; }

}  // namespace sim

namespace sim {

// Port 61h bits 0-1: timer 2 gate and speaker data; a beep is counted when
// both have been set and are cleared again.
constexpr std::uint8_t SpeakerBits = 0x03;

std::uint8_t ReadPort(Machine& m, std::uint16_t port) {
    switch (port) {
    case 0x60: return m.Port60();
    case 0x61: return m.Port61();
    default: throw Fault("read of port " + Hex(port) + "h, which the model does not have");
    }
}

// A beep counts when it ends, not when it starts: writing 33h, 33h and 30h counts one. Clearing
// either of the two bits is enough to end it.
void WritePort(Machine& m, std::uint16_t port, std::uint8_t value) {
    auto& impl = m.impl();
    switch (port) {
    case 0x61:
        if ((value & SpeakerBits) == SpeakerBits) {
            impl.speakerOn = true;
        } else if (impl.speakerOn) {
            impl.speakerOn = false;
            ++impl.beeps;
        }
        m.Port61() = value;
        break;
    default:
        throw Fault("write of port " + Hex(port) + "h, which the model does not have");
    }
}

}  // namespace sim
