// Code page 866 bytes of UTF-8 text, for help written in Russian and for the
// texts the program prints.
#pragma once

#include <string>
#include <string_view>

namespace rig {

// Throws std::invalid_argument for a character the code page lacks.
std::string Cp866(std::u8string_view utf8);

}  // namespace rig
