// Where a piece of the program's output may be cut so that the terminal is
// left between sequences: the viewer may then draw at once.
#pragma once

#include <cstddef>
#include <string_view>

namespace host::monitor {

// How far back an unfinished escape sequence is looked for; a longer one
// (a long window title) is passed on unfinished.
constexpr std::size_t LongestHeldSequence = 512;

// The length of the part of `bytes` that ends outside any escape sequence
// and UTF-8 character; what follows it is the start of one that the next
// output completes.
std::size_t CompleteLength(std::string_view bytes);

}  // namespace host::monitor
