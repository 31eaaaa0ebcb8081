/*
 * Sounds the speaker with direct port writes and returns only when the delay is over.
 */
#include "core/beep.h"

#include <cstdint>

#include "platform/platform.h"

namespace core {

namespace {

// Port 61h bits 0-1: timer 2 gate and speaker data.
constexpr std::uint16_t SpeakerPort = 0x61;
constexpr std::uint8_t SpeakerBits = 0x03;

}  // namespace

void Beep() {
    const std::uint8_t gate = platform::InPort(SpeakerPort);
    platform::DisableInterrupts();
    platform::OutPort(SpeakerPort, static_cast<std::uint8_t>(gate | SpeakerBits));
    platform::SpinDelay();
    // Bits 0-1 end up clear even if they were set on entry: 33h becomes 30h.
    platform::OutPort(SpeakerPort, static_cast<std::uint8_t>(gate & ~SpeakerBits));
    platform::EnableInterrupts();
}

}  // namespace core
