// The activation and what it needs: the beep, the DOS handlers it swaps in,
// the name under the cursor, the save of video memory. Activate itself and the
// interrupt handlers' decisions are core:: entry points (platform/platform.h).
#pragma once

#include <cstdint>

namespace resident {

void Beep();
void SwapDosHandlers();
// Fills the NameBuffer from the cursor's row (row in the high byte).
void CaptureName(std::uint8_t page, std::uint16_t cursor);
bool SaveWorkArea();
void RestoreWorkArea();

// Offsets in the interrupt vector table (segment 0): vector number x 4.
namespace vector {
constexpr std::uint16_t Keyboard = 0x09 * 4;        // INT 9
constexpr std::uint16_t CtrlBreak = 0x23 * 4;       // INT 23h
constexpr std::uint16_t CriticalError = 0x24 * 4;   // INT 24h
}  // namespace vector

// The cursor hidden one row below the 25-row screen.
constexpr std::uint16_t HiddenCursor = 0x1900;
// Attempts of opening the InfoFile and reading the save back; they must end.
constexpr unsigned RestoreAttempts = 3;

}  // namespace resident
