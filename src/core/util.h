// What the standard library would give, for the freestanding core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

template <typename T> constexpr T Min(T a, T b) { return b < a ? b : a; }
template <typename T, std::size_t N> constexpr std::size_t ArraySize(const T (&)[N]) { return N; }
// memcpy, from the compiler itself.
inline void MoveBytes(void* to, const void* from, std::size_t count) { __builtin_memcpy(to, from, count); }

constexpr std::uint8_t LowByte(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
constexpr std::uint8_t HighByte(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace core
