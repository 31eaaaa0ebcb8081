/*
 * Keeps two queues in step: the simulated PC's BIOS keyboard buffer and a deque with the terminal
 * bytes of each key stored there. A key is pressed on the machine first, and Settle then drops the
 * bytes of keys already read there and, when no activation is pending or running, drains both
 * queues into the program's sink. Ticks and idle calls end in the same step, since they too may
 * change the activation. Once the copy is found gone, the machine is bypassed and bytes go
 * straight to the sink.
 */
#include "host/monitor/router.h"

#include <string>

#include "core/constants.h"

namespace host::monitor {

namespace {

// BIOS data area: the keyboard buffer's head and tail, 16 words from 1Eh.
constexpr std::uint16_t BiosData = 0x40, KeyHead = 0x1A, KeyTail = 0x1C, KeyBufferBytes = 0x20;
constexpr std::uint8_t CtrlZ = 0x1A, ScanZ = 0x2C;

}  // namespace

std::optional<sim::KeyEvent> PcKey(const DecodedKey& key) {
    switch (key.kind) {
    case DecodedKey::Kind::Key: return key.key;
    case DecodedKey::Kind::Suspend: return sim::KeyEvent{ScanZ, CtrlZ, sim::CtrlHeld};
    default: return std::nullopt;
    }
}

// Tries candidate byte sequences through the real decoder, so the answer follows whatever
// DecodeKey accepts. One shared bit of `modifiers` is enough; with `modifiers` zero the result is
// false.
bool TerminalCanSend(std::uint8_t scan, std::uint8_t modifiers) {
    auto sends = [&](const std::string& bytes) {
        auto key = PcKey(DecodeKey(bytes, false));
        return key && key->scan == scan && (key->shift & modifiers) != 0;
    };
    std::vector<std::string> sequences;
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, static_cast<char>(c));
        if (c != 0x1B) sequences.push_back(one);
        sequences.push_back("\x1b" + one);
    }
    // Cursor, editing and function keys, plain and with each modifier parameter.
    for (const char final : std::string("ABCDHFPQRSZ")) {
        for (const char* intro : {"\x1b[", "\x1bO"}) sequences.push_back(intro + std::string(1, final));
        for (int mod = 2; mod <= 16; ++mod) sequences.push_back("\x1b[1;" + std::to_string(mod) + final);
    }
    for (int n = 1; n <= 34; ++n) {
        sequences.push_back("\x1b[" + std::to_string(n) + "~");
        for (int mod = 2; mod <= 16; ++mod)
            sequences.push_back("\x1b[" + std::to_string(n) + ";" + std::to_string(mod) + "~");
    }
    // The count is fixed first because the loop appends sequences that would themselves qualify,
    // and it would never end. ESC [ A, for instance, gains ESC ESC [ A.
    const std::size_t plain = sequences.size();
    for (std::size_t i = 0; i < plain; ++i)
        if (sequences[i][0] == 0x1B && sequences[i].size() > 2) sequences.push_back("\x1b" + sequences[i]);
    for (const auto& s : sequences)
        if (sends(s)) return true;
    return false;
}

std::optional<ResidentCopy> FindResidentCopy(sim::Machine& m) {
    const sim::Cpu saved = m.cpu();
    m.cpu().ax = core::PresenceQuery;
    m.Interrupt(core::vector::Multiplex);
    const std::uint16_t ax = m.cpu().ax, bx = m.cpu().bx;
    // Restored before the answer is checked, so both outcomes leave the registers as they were.
    m.cpu() = saved;
    if (ax != core::PresenceAnswer) return std::nullopt;
    const sim::CopyStatus copy = m.StatusOfCopy(bx);
    return ResidentCopy{bx, copy.hotKeyScanCode, copy.hotKeyModifiers};
}

KeyRouter::KeyRouter(sim::Machine& m, std::uint16_t residentSegment, Sink toProgram)
    : m_(m), segment_(residentSegment), toProgram_(std::move(toProgram)) {}

Activation KeyRouter::State() const {
    if (removed_) return Activation::Removed;
    switch (m_.StatusOfCopy(segment_).activation) {
    case sim::ActivationState::Idle: return Activation::Idle;
    case sim::ActivationState::Pending: return Activation::Pending;
    case sim::ActivationState::Active: break;
    }
    return Activation::Active;
}

void KeyRouter::CheckResident() {
    if (removed_) return;
    auto copy = FindResidentCopy(m_);
    // Another copy answering from a different segment also counts as removal.
    if (copy && copy->segment == segment_) return;
    removed_ = true;
    // The keys the copy's PC held are the program's now.
    for (const auto& bytes : buffered_) toProgram_(bytes);
    buffered_.clear();
}

unsigned KeyRouter::BufferedKeys() const {
    const unsigned head = m_.Word(BiosData, KeyHead), tail = m_.Word(BiosData, KeyTail);
    // The buffer is a ring of two-byte entries: head 3Ch and tail 20h give (20h + 20h - 3Ch) % 20h
    // = 4 bytes, so 2 keys.
    return ((tail + KeyBufferBytes - head) % KeyBufferBytes) / 2;
}

void KeyRouter::Settle() {
    while (buffered_.size() > BufferedKeys()) buffered_.pop_front();
    if (State() != Activation::Idle) return;
    // INT 16h/00h waits when the buffer is empty, hence the count check before each read.
    while (!buffered_.empty() && BufferedKeys() > 0) {
        const sim::Cpu saved = m_.cpu();
        m_.cpu().ax = 0x0000;  // INT 16h/00h: read key
        m_.Interrupt(0x16);
        m_.cpu() = saved;
        toProgram_(buffered_.front());
        buffered_.pop_front();
    }
}

void KeyRouter::Press(const DecodedKey& decoded, std::string_view bytes) {
    // Typed before the viewer has come, a key is the program's, as on DOS
    // where the keys waiting when the activation starts are put back for it.
    if (removed_ || State() == Activation::Pending) {
        toProgram_(bytes);
        return;
    }
    const auto key = PcKey(decoded);
    if (!key) {
        // Mouse reports, focus events, keys the PC lacks: the program's alone.
        if (State() == Activation::Idle) toProgram_(bytes);
        return;
    }
    const bool stored = StoredByBios(key->scan);
    // Queued before the press, so that Settle finds the bytes that match the new BIOS entry.
    if (stored) buffered_.emplace_back(bytes);
    m_.PressKey(*key);
    Settle();
    // A key that has just started an activation is withheld from the program.
    if (!stored && State() == Activation::Idle) toProgram_(bytes);
}

bool KeyRouter::PressForViewer(const DecodedKey& decoded, std::string_view bytes) {
    const auto key = PcKey(decoded);
    if (!key || !StoredByBios(key->scan)) return false;
    while (buffered_.size() > BufferedKeys()) buffered_.pop_front();
    // No Settle here: bytes the viewer leaves unread stay queued for a later one to hand on.
    buffered_.emplace_back(bytes);
    m_.PressKey(*key);
    return true;
}

void KeyRouter::Tick() {
    if (removed_) return;
    m_.Tick();
    Settle();
}

void KeyRouter::IdleCall() {
    if (removed_) return;
    const sim::Cpu saved = m_.cpu();
    m_.Interrupt(0x28);
    m_.cpu() = saved;
    Settle();
}

}  // namespace host::monitor
