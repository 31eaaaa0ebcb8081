// The ground floor's slots in the copy's block, which every layer shares: the
// ViewFlags, the NameBuffer and the segment of the WorkArea the activation
// chose. The copy's composition defines them.
#pragma once

#include <cstdint>

namespace core {

std::uint8_t& ViewFlags();
// NameLength characters and the zero.
char* NameBuffer();
std::uint16_t WorkSegment();

}  // namespace core
