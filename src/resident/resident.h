// The activation and what it needs: the DOS handlers it swaps in,
// the name under the cursor, the save of video memory. Activate itself and the
// interrupt handlers' decisions are core:: entry points (platform/platform.h).
#pragma once

#include <cstdint>

namespace resident {

void SwapDosHandlers();
// Fills the NameBuffer from the cursor's row (row in the high byte).
void CaptureName(std::uint8_t page, std::uint16_t cursor);
// Around the viewer: the keys typed before the hot key are kept out of its way.
void SetAsideTypedAhead();
void PutBackTypedAhead();
bool SaveWorkArea();
void RestoreWorkArea();

// Attempts of opening the InfoFile and reading the save back; they must end.
constexpr unsigned RestoreAttempts = 3;

}  // namespace resident
