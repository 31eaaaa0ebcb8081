// Start-up: the program's entry, the command line, installation and removal.
// Everything here is needed only until the program ends or stays resident.
#pragma once

#include <cstdint>

namespace startup {

// Ends the program with exit code 0.
[[noreturn]] void Exit();
// `position` is the PSP offset just behind the option letter.
[[noreturn]] void InstallResident(std::uint16_t position);
[[noreturn]] void RemoveResident(std::uint16_t position);
// Moves position on by one; false when the character is not a hex digit.
bool ReadHexDigit(std::uint16_t& position, std::uint8_t& value);
// Prints name n (1 or more) of a `$`-separated name table.
void PrintTableName(const char* table, std::uint8_t n);

}  // namespace startup
