// The activation's and the interrupt handlers' variables.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "core/hooks.h"
#include "platform/platform.h"

namespace resident {

enum ActivationStateValue : std::uint8_t { Idle = 0, Pending = 1, Active = 2 };

// Keys typed ahead that an activation keeps for the interrupted program:
// the standard BIOS buffer's 16 words less the one it keeps free.
constexpr unsigned TypedAheadCapacity = 15;

// Alt with the key that carries / and ?.
constexpr std::uint8_t DefaultHotKeyScanCode = 0x35;
constexpr std::uint8_t DefaultHotKeyModifiers = 0x08;

struct State {
    // Activation (own stack, saved screen state, DOS handlers).
    std::uint16_t callerStackSegment = 0;
    std::uint16_t callerStackPointer = 0;
    std::uint16_t workSegment = core::ColourVideoSegment;
    std::uint8_t savedPage = 0;
    std::uint16_t savedCursor = core::HiddenCursor;
    // INT 23h then INT 24h: our handlers between activations.
    platform::FarPtr dosHandlerSlots[2] = {};
    // Video save.
    std::uint16_t saveAreaHandle = 0;
    // Keys that were waiting when the hot key came, oldest first, kept
    // during the activation.
    std::uint16_t typedAhead[TypedAheadCapacity] = {};
    std::uint8_t typedAheadCount = 0;
    // Hot key and scheduling. Loaded as active so that no handler acts
    // before installation has finished.
    std::uint8_t activationState = Active;
    std::uint8_t hotKeyScanCode = DefaultHotKeyScanCode;
    std::uint8_t hotKeyModifiers = DefaultHotKeyModifiers;
    platform::FarPtr savedKeyboardVector = {};
    // The BIOS keyboard buffer's tail when the hot key was seen; 0 when the
    // activation comes from no hot key (the direct mode).
    std::uint16_t hotKeyTail = 0;
    std::uint8_t diskBusyCount = 0;
    platform::FarPtr inDosFlagAddress = {};
    platform::FarPtr previousHandler[core::HookCount] = {};  // by HookSlot
};

// This copy's State, where the copy's block holds it.
State& Own();

}  // namespace resident
