// Terminal key sequences as the PC keyboard's BIOS scan and character codes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/charset.h"
#include "platform/sim/key_event.h"

namespace host {

struct DecodedKey {
    enum class Kind {
        Incomplete,  // the start of a longer sequence: wait for more bytes
        Key,         // `key` holds the keystroke
        Suspend,     // Ctrl+Z: stop the program as the shell's job control does
        Ignored,     // a sequence with no PC key (mouse, focus, unknown keys)
        Margins,     // the answer to SideMarginsQuery: `keepsMargins`
        Attributes,  // the answer to AttributesQuery
        Answer,      // another answer of the terminal's to a question (a report, a string)
    };
    Kind kind = Kind::Ignored;
    sim::KeyEvent key{0, 0, 0};
    bool keepsMargins = false;
    std::size_t length = 0;  // bytes taken from the input

    // The terminal answers a question that a program asked: nobody typed it.
    bool IsAnswer() const { return kind == Kind::Margins || kind == Kind::Attributes || kind == Kind::Answer; }
};

// Asks the terminal whether it knows left and right margins (the mode
// that lets them be set); it answers with a sequence decoded as Margins.
// A terminal that does not know the question ignores it.
constexpr std::string_view SideMarginsQuery = "\x1b[?69$p";
// Asks the terminal what it is; every terminal answers, and after the
// answers to every question asked before it, so that once this answer is in
// no answer is left on its way to land at the shell's prompt.
constexpr std::string_view AttributesQuery = "\x1b[c";

// A cursor position report (CSI row ; column R) that may as well be F3 with
// a modifier (CSI 1 ; modifier R): decoded as the key, an answer only to
// whoever knows that the position was asked for.
bool MayBePositionReport(std::string_view sequence);

// Decodes the first keystroke of `input` (not empty), whose characters are
// in `set`. While `moreMayCome`, a lone Esc or a cut sequence is Incomplete;
// once the Esc delay has passed the caller asks again with it false, and a
// lone Esc is the Esc key.
DecodedKey DecodeKey(std::string_view input, bool moreMayCome, const Charset& set = LocaleCharset());

// The PC key that types this character (US layout for ASCII, the Russian
// layout for Cyrillic), with the shift state that typing it needs. Other
// characters of code page 866 come with scan code 0, as Alt with the keypad
// digits gives them.
std::optional<sim::KeyEvent> KeyForCharacter(char32_t c);

// ESCDELAY as curses reads it, in milliseconds (1 to 2000); 40 without it.
std::chrono::milliseconds EscDelayFromEnvironment();

// What the terminal has sent, decoded a keystroke at a time. The start of a
// sequence waits for its rest until the Esc delay has passed since it was
// first seen; then a lone Esc is the Esc key.
class KeyInput {
public:
    using Clock = std::chrono::steady_clock;

    std::string bytes;  // not yet decoded
    std::chrono::milliseconds escDelay{40};

    // Decodes and takes the next keystroke (`bytes` not empty), the bytes it
    // took in `taken`; false, taking nothing, while its rest may still come.
    bool Next(DecodedKey& key, std::string* taken = nullptr);
    // `bytes` holds the start of a sequence, which waits until RestDeadline.
    bool WaitingForRest() const { return waitingForRest_; }
    Clock::time_point RestDeadline() const { return restDeadline_; }
    // The wait for a sequence's rest starts again (more bytes came).
    void RestartWait() { waitingForRest_ = false; }
    // How long a wait for input may last: until `nextTick` or the end of the
    // wait for a sequence's rest, whichever comes first, and a second at most.
    int MillisecondsToWait(Clock::time_point nextTick) const;

private:
    bool waitingForRest_ = false;
    Clock::time_point restDeadline_;
};

}  // namespace host
