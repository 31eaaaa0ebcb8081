// The beep that ends a failed activation and marks a data file that cannot be
// switched to.
#pragma once

namespace core {

// Sets the speaker bits of port 61h, waits, and clears them, the port's
// other bits left as they were.
void Beep();

}  // namespace core
