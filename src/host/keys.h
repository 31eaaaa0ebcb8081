// Terminal key sequences as the PC keyboard's BIOS scan and character codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/sim/machine.h"

namespace host {

struct DecodedKey {
    enum class Kind {
        Incomplete,  // the start of a longer sequence: wait for more bytes
        Key,         // `key` holds the keystroke
        Suspend,     // Ctrl+Z: stop the program as the shell's job control does
        Ignored,     // a sequence with no PC key (mouse, focus, unknown keys)
    };
    Kind kind = Kind::Ignored;
    sim::KeyEvent key{0, 0, 0};
    std::size_t length = 0;  // bytes taken from the input
};

// Decodes the first keystroke of `input` (not empty). While `moreMayCome`, a
// lone Esc or a cut sequence is Incomplete; once the Esc delay has passed the
// caller asks again with it false, and a lone Esc is the Esc key.
DecodedKey DecodeKey(std::string_view input, bool moreMayCome);

// The PC key that types this character (US layout for ASCII, the Russian
// layout for Cyrillic), with the shift state that typing it needs. Other
// characters of code page 866 come with scan code 0, as Alt with the keypad
// digits gives them.
std::optional<sim::KeyEvent> KeyForCharacter(char32_t c);

}  // namespace host
