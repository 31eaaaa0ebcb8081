// The keys of the monitored program: each goes through the simulated PC's
// keyboard (port 60h, shift state, the INT 9 chain with the resident
// KeyboardHandler) into its BIOS buffer, and on to the program at once
// while no activation is pending or running; the viewer reads the hot key
// and the keys typed once it has come. Keys typed while the activation is
// pending are the program's, straight away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/keys.h"
#include "platform/sim/machine.h"

namespace host::monitor {

enum class Activation { Idle, Pending, Active, Removed };

// The PC key a decoded terminal key stands for; Ctrl+Z is a key like any
// other here, for the program's job control.
std::optional<sim::KeyEvent> PcKey(const DecodedKey& key);

// The BIOS keeps no key whose code has bit 7 set: it reads it as a release.
// Such keys (F11, Ctrl with the cursor keys...) still pass the INT 9 chain.
constexpr bool StoredByBios(std::uint8_t scan) { return (scan & 0x80) == 0; }

// Whether some key that a terminal sends arrives as this scan code with a
// shift-state bit of `modifiers` held.
bool TerminalCanSend(std::uint8_t scan, std::uint8_t modifiers);

// The resident copy that answers the presence query on this machine.
struct ResidentCopy {
    std::uint16_t segment = 0;
    std::uint8_t hotKeyScanCode = 0, hotKeyModifiers = 0;
};
std::optional<ResidentCopy> FindResidentCopy(sim::Machine& m);

class KeyRouter {
public:
    using Sink = std::function<void(std::string_view)>;
    KeyRouter(sim::Machine& m, std::uint16_t residentSegment, Sink toProgram);

    Activation State() const;
    // After something ran on the machine that may have removed the copy.
    void CheckResident();

    // A key from the terminal outside an activation, with the bytes it came
    // as. Runs the INT 9 chain (and the activation, when it starts there);
    // while one is pending the bytes go to the program.
    void Press(const DecodedKey& key, std::string_view bytes);
    // During an activation, while the viewer waits: a key for it. False
    // when it is no key the BIOS keeps (the viewer would never see it).
    bool PressForViewer(const DecodedKey& key, std::string_view bytes);
    // The timer tick and the DOS idle call, through the vector table.
    void Tick();
    void IdleCall();

    // Keys in the BIOS buffer, by its head and tail pointers.
    unsigned BufferedKeys() const;

private:
    // Forgets the keys the viewer has taken; hands the rest to the program
    // when no activation is pending or running.
    void Settle();

    sim::Machine& m_;
    std::uint16_t segment_;
    bool removed_ = false;
    Sink toProgram_;
    std::deque<std::string> buffered_;  // the bytes of each key in the BIOS buffer, in order
};

}  // namespace host::monitor
