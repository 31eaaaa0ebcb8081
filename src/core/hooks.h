// The HookTable: the vectors a resident copy takes over, each with its
// handler. The handlers' previous-handler slots and the order of their entry
// points follow from it.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "core/util.h"
#include "platform/platform.h"

namespace core {

struct HookRow {
    std::uint8_t vector;
    platform::Entry handler;
};
// Installed and checked in this order; vector 0 ends it.
constexpr HookRow HookTable[] = {
    {vector::Timer, platform::Entry::TimerHandler},                  // INT 8: timer
    {vector::Keyboard, platform::Entry::KeyboardHandler},            // INT 9: keyboard
    {vector::Disk, platform::Entry::DiskHandler},                    // INT 13h: disk
    {vector::AbsoluteRead, platform::Entry::AbsoluteReadHandler},    // INT 25h: absolute disk read
    {vector::AbsoluteWrite, platform::Entry::AbsoluteWriteHandler},  // INT 26h: absolute disk write
    {vector::Idle, platform::Entry::IdleHandler},                    // INT 28h: DOS idle
    {vector::Multiplex, platform::Entry::MultiplexHandler},          // INT 2Fh: multiplex
    {0, platform::Entry::TimerHandler},
};
constexpr std::uint8_t HookCount = ArraySize(HookTable) - 1;

// The previous-handler slot a hooked vector's handler chains through: the
// number of its row, which is also the number of its entry point.
constexpr std::uint8_t HookSlot(platform::Entry handler) { return static_cast<std::uint8_t>(handler); }

consteval bool HandlersComeFirstInTableOrder() {
    for (std::uint8_t row = 0; row < HookCount; ++row)
        if (HookSlot(HookTable[row].handler) != row) return false;
    return true;
}
static_assert(HandlersComeFirstInTableOrder(), "platform::Entry begins with the HookTable's handlers, in its order");

}  // namespace core
