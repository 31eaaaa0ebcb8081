// Start-up: the program's entry, the command line, installation and removal.
// Everything here is needed only until the program ends or stays resident.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace copy {
struct Copy;
}

namespace startup {

// Fields of the PSP that start-up reads.
namespace psp {
constexpr std::uint16_t EnvironmentSegment = 0x2C;
constexpr std::uint16_t TailLength = 0x80;
constexpr std::uint16_t Tail = 0x81;
constexpr std::uint8_t MaxTailLength = 0x7F;
}  // namespace psp

// Ends the program with exit code 0.
[[noreturn]] void Exit();
// Prints a `$`-ended message, then ends the program with exit code 0.
[[noreturn]] void PrintAndExit(const char* message);
// The far pointer stored at segment:offset, its offset word first.
platform::FarPtr ReadFarPtr(std::uint16_t segment, std::uint16_t offset);
// Interrupt vector `number` as the vector table holds it now.
platform::FarPtr ReadVector(std::uint8_t number);
// One past the command tail's last character (PSP offset).
std::uint16_t TailEnd();
// The command tail's character at a PSP offset; 0 past the tail's end.
std::uint8_t TailChar(std::uint16_t position);
// `position` is the PSP offset just behind the option letter.
[[noreturn]] void InstallResident(std::uint16_t position);
[[noreturn]] void RemoveResident(std::uint16_t position);
// Moves position on by one; false when the character is not a hex digit.
bool ReadHexDigit(std::uint16_t& position, std::uint8_t& value);
// Prints name n (1 or more) of a `$`-separated name table.
void PrintTableName(const char* table, std::uint8_t n);

// What every activation needs of a loaded copy, whatever its command line:
// its DOS handlers in their slots, the history in its PSP segment, and from
// the program's own path the directory beside it and the InfoFile there. A
// path too long for the InfoFile's ends the program with its message.
void PrepareCopy(copy::Copy& self);
// The direct mode's part: the history on the program's stack, and the
// keyboard vector as it is now, which the activation checks.
void PrepareDirectMode(copy::Copy& self);

}  // namespace startup
