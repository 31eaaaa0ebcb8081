// The coded form of the built-in help box: a host-side encoder, its reference
// decoder and the header the core compiles the coded bytes from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace helpbox {

using Bytes = std::vector<std::uint8_t>;

// The box: 20 rows of 72 characters, row after row.
constexpr unsigned Rows = 20, Columns = 72, TextSize = Rows * Columns;

// Coding: a 1024-byte window whose positions 0..957 start blank, the first
// byte written at 958; a reference is a 10-bit position and a 6-bit length.
constexpr unsigned WindowSize = 1024;
constexpr unsigned FirstWrite = 0x3BE;
constexpr unsigned ShortestMatch = 3, LongestMatch = 66;
constexpr std::uint8_t Blank = 0x20;

// The layout as code page 866 bytes: UTF-8 text of exactly 20 lines of 72
// characters. Throws std::runtime_error naming the line at fault.
Bytes ParseLayout(const std::string& utf8);
Bytes ReadLayout(const std::filesystem::path& path);

// The smallest coding the format allows for `text` (an optimal parse over
// every match the window offers).
Bytes Encode(const Bytes& text);
// Produces `size` bytes from `coded`, as the viewer does.
Bytes Decode(const Bytes& coded, unsigned size = TextSize);

// The C++ header holding `coded`, with the command that regenerates it.
std::string HeaderText(const Bytes& coded);

}  // namespace helpbox
