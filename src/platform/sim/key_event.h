// A keystroke as the simulated PC's keyboard delivers it, and the BIOS's
// shift-state bits that go with it.
#pragma once

#include <cstdint>

namespace sim {

struct KeyEvent {
    std::uint8_t scan;
    std::uint8_t character;
    std::uint8_t shift = 0;  // BIOS shift-state byte while the key is pressed
};
// Shift-state bits (BIOS data area 40h:17h).
constexpr std::uint8_t RightShift = 0x01, LeftShift = 0x02, CtrlHeld = 0x04, AltHeld = 0x08,
                       NumLockOn = 0x20;

}  // namespace sim
