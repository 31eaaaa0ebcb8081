// What the DOS back end's files share: the copy's one block, and the symbols
// the linker script defines for the program's layout.
#pragma once

#include <cstdint>

#include "copy/copy.h"

namespace platform::dos {

// The copy's variables, as loaded from VELKAR.COM: their initial values are in
// the file, so nothing has to load them at start-up.
extern copy::Copy theCopy;

// The stack the interrupt stubs switch to when they interrupt foreign code.
// A stub's frame is 46 bytes and the core's decisions take 4 more; the core
// turns interrupts on just before it returns, so one hardware interrupt can
// land on this stack at 46 bytes: 6 for its frame, then either a nested stub
// of ours (54 bytes) or foreign handlers, given the 128 bytes a stack frame
// of DOS's own gives a hardware interrupt: 180 bytes at most.
constexpr std::uint16_t HandlerStackSize = 192;
extern std::uint8_t handlerStack[HandlerStackSize];

}  // namespace platform::dos

// Absolute symbols of the linker script (com.ld); their addresses are the
// values.
extern "C" {
extern char velkar_resident_paragraphs[];
extern char velkar_program_paragraphs[];
extern char velkar_stack_paragraph[];
extern char velkar_stack_end[];
}

namespace platform::dos {

inline std::uint16_t LinkerValue(const char* symbol) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(symbol));
}

}  // namespace platform::dos
