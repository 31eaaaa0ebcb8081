// The interrupt handlers' decisions: watch for the hot key, count disk calls,
// answer the presence query, and start an activation once DOS and the disk
// are idle. The platform's stubs do the chaining and build the frame.
#include "core/constants.h"
#include "core/hooks.h"
#include "platform/platform.h"
#include "resident/bios_data.h"
#include "resident/resident.h"
#include "resident/state.h"

namespace resident {

namespace {

constexpr std::uint16_t KeyboardDataPort = 0x60;  // scan code of the key being handled

bool DosAndDiskIdle() {
    const platform::FarPtr inDos = Own().inDosFlagAddress;
    return platform::PeekByte(inDos.segment, inDos.offset) == 0 && Own().diskBusyCount == 0;
}

// pending -> active: the caller's stub schedules Activate.
bool StartPending() {
    Own().activationState = Active;
    return true;
}

}  // namespace

bool KeyboardInterrupt() {
    if (Own().activationState != Idle) return false;
    if (platform::InPort(KeyboardDataPort) != Own().hotKeyScanCode) return false;

    bool schedule = false;
    const std::uint8_t shift = platform::PeekByte(resident::bios::DataSegment, resident::bios::ShiftState);
    if ((shift & Own().hotKeyModifiers) != 0) {
        platform::DisableInterrupts();
        // The previous handler puts the hot key here: what lies before it
        // was typed ahead for the interrupted program.
        Own().hotKeyTail = platform::PeekWord(resident::bios::DataSegment, resident::bios::KeyTail);
        constexpr std::uint16_t Keyboard = core::vector::Address(core::vector::Keyboard);
        Own().savedKeyboardVector = {platform::PeekWord(0, Keyboard), platform::PeekWord(0, Keyboard + 2)};
        Own().activationState = Pending;
        if (DosAndDiskIdle()) schedule = StartPending();
    }
    platform::EnableInterrupts();
    return schedule;
}

bool TimerTick() {
    bool schedule = false;
    if (Own().activationState == Pending) {
        platform::DisableInterrupts();
        if (DosAndDiskIdle()) schedule = StartPending();
    }
    platform::EnableInterrupts();
    return schedule;
}

// DOS waits for console input: safe whatever the InDOS byte says.
bool IdleCall() {
    if (Own().activationState != Pending) return false;
    return StartPending();
}

void DiskCallBegins() { ++Own().diskBusyCount; }
void DiskCallEnds() { --Own().diskBusyCount; }

bool MultiplexCall(std::uint16_t& ax, std::uint16_t& bx) {
    if (ax != core::PresenceQuery) return false;
    ax = core::PresenceAnswer;
    bx = platform::CodeSegment();
    return true;
}

// The entries behind the hooked vectors' handlers chain to nothing.
platform::FarPtr PreviousHandler(platform::Entry handler) {
    const std::uint8_t slot = core::HookSlot(handler);
    return slot < core::HookCount ? Own().previousHandler[slot] : platform::FarPtr{0, 0};
}

}  // namespace resident
