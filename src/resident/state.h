// The activation's and the interrupt handlers' variables.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace resident {

enum ActivationStateValue : std::uint8_t { Idle = 0, Pending = 1, Active = 2 };

// Rows of the HookTable, in its order; also the order of previousHandler.
enum Hook : std::uint8_t {
    HookTimer, HookKeyboard, HookDisk, HookAbsoluteRead, HookAbsoluteWrite, HookIdle, HookMultiplex,
    HookCount,
};

struct State {
    // Activation (own stack, saved screen state, DOS handlers).
    std::uint16_t callerStackSegment = 0;
    std::uint16_t callerStackPointer = 0;
    std::uint16_t workSegment = 0xB800;
    std::uint8_t savedPage = 0;
    std::uint16_t savedCursor = 0x1900;  // row 25, column 0: off screen
    // INT 23h then INT 24h: our handlers between activations.
    platform::FarPtr dosHandlerSlots[2] = {};
    // Video save.
    std::uint16_t saveAreaHandle = 0;
    // Hot key and scheduling. Loaded as active so that no handler acts
    // before installation has finished.
    std::uint8_t activationState = Active;
    std::uint8_t hotKeyScanCode = 0x35;
    std::uint8_t hotKeyModifiers = 0x08;
    platform::FarPtr keyboardVectorCopy = {};
    std::uint8_t diskBusyCount = 0;
    platform::FarPtr inDosFlagAddress = {};
    platform::FarPtr previousHandler[HookCount] = {};
};

}  // namespace resident
