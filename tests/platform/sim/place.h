// Puts a zero-terminated string into machine memory, where DOS calls take paths.
#pragma once

#include <string_view>

#include "platform/sim/machine.h"

namespace simtest {

inline sim::FarPtr Place(sim::Machine& m, std::string_view text, sim::FarPtr at = {0x0000, 0x9000}) {
    for (std::size_t i = 0; i < text.size(); ++i)
        m.SetByte(at.segment, static_cast<std::uint16_t>(at.offset + i), static_cast<std::uint8_t>(text[i]));
    m.SetByte(at.segment, static_cast<std::uint16_t>(at.offset + text.size()), 0);
    return at;
}

}  // namespace simtest
