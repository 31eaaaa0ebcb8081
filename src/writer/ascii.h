// ASCII helpers of the host side: hexadecimal digits read and written, and
// Latin letters upper-cased, for the writer and the help compiler alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace writer {

// The value of a hexadecimal digit of either case.
constexpr std::optional<std::uint8_t> HexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// The byte that two hexadecimal digits write.
constexpr std::optional<std::uint8_t> HexByte(char32_t high, char32_t low) {
    const std::optional<std::uint8_t> h = HexDigit(high), l = HexDigit(low);
    if (!h || !l) return std::nullopt;
    return static_cast<std::uint8_t>(*h << 4 | *l);
}

// A byte as two upper-case hexadecimal digits.
inline std::string Hex2(std::uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

// A Latin letter of either case, in any locale.
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Latin letters upper-cased, every other byte as it is (no code page's
// letters: those go through the CaseTable, as names do), in any locale.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiUpper(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

}  // namespace writer
