// Start-up's variables that live on in the resident copy.
#pragma once

#include <cstdint>

namespace startup {

struct State {
    // 1 when /S gave the name: the activation does not read the screen.
    std::uint8_t nameGiven = 0;
    // The PSP segment at start-up; in the direct mode the stack segment.
    // The HistoryStack lies in its first 256 bytes.
    std::uint16_t historySegment = 0;
};

// This copy's State, where the copy's block holds it.
State& Own();

}  // namespace startup
