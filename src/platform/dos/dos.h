// What the DOS back end's files share: the copy's one block, and the symbols
// the linker script defines for the program's layout.
#pragma once

#include <cstdint>

#include "core/copy.h"

namespace platform::dos {

// The copy's variables, as loaded from VELKAR.COM: their initial values are in
// the file, so nothing has to load them at start-up.
extern core::Copy theCopy;

// The stack the interrupt stubs switch to when they interrupt foreign code.
constexpr std::uint16_t HandlerStackSize = 256;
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
