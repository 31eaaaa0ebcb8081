// Code page 866 and Unicode, for the host side: the help compiler's source,
// the terminal display, messages on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/cp866.h"

namespace cp866 {

// The character the PC shows for a byte (control codes as their glyphs).
char32_t Glyph(std::uint8_t byte);
// The table turned round, for the first plane, where all of code page 866
// lies: a page of 256 characters for each high byte that has any, and one
// empty page for all the others (a few KiB in all, made by the compiler, so
// that a conversion inlines to two loads). 0 where code page 866 has none;
// where two bytes show the same character, the lower one.
struct Inverse {
    static constexpr unsigned Pages = 16;  // enough for the blocks code page 866 draws from
    std::uint8_t pageOf[256] = {};         // 0: the empty page
    std::uint8_t bytes[Pages][256] = {};
    unsigned used = 1;

    constexpr void Set(char32_t c, std::uint8_t b) {
        std::uint8_t& page = pageOf[c >> 8];
        if (page == 0) page = static_cast<std::uint8_t>(used++);
        bytes[page][c & 0xFF] = b;
    }
    constexpr std::uint8_t Get(char32_t c) const { return bytes[pageOf[c >> 8]][c & 0xFF]; }
};

constexpr Inverse MakeInverse() {
    Inverse r;
    for (unsigned b = 255; b > 0; --b)
        if (b != 0x20 && core::Cp866Glyphs[b] < 0x10000) r.Set(core::Cp866Glyphs[b], static_cast<std::uint8_t>(b));
    for (char32_t a = 0x20; a < 0x7F; ++a) r.Set(a, static_cast<std::uint8_t>(a));
    // Other common forms of the control-code glyphs.
    for (const auto& [other, b] : {std::pair{U'►', 0x10}, {U'◄', 0x11}, {U'\t', 0x09}})
        if (r.Get(other) == 0) r.Set(other, static_cast<std::uint8_t>(b));
    return r;
}

inline constexpr Inverse FromUnicodeTable = MakeInverse();
static_assert(FromUnicodeTable.used <= Inverse::Pages);

// The byte for a Unicode character: letters, box drawing and the glyphs of
// the control codes; nullopt when code page 866 has none.
inline std::optional<std::uint8_t> FromUnicode(char32_t c) {
    if (c < 0x10000)
        if (const std::uint8_t b = FromUnicodeTable.Get(c)) return b;
    return std::nullopt;
}
// UTF-8 of the glyphs of a byte string.
std::string ToUtf8(std::string_view bytes);
// Code page 866 bytes of UTF-8 text; nullopt at the first character without
// a byte or the first bad sequence, with its byte index in `badAt` when given.
std::optional<std::string> FromUtf8(std::string_view utf8, std::size_t* badAt = nullptr);
// Decodes one UTF-8 character at `i`, advancing it. A bad sequence (a stray
// or missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF) gives nullopt and advances by one byte. Every reader of UTF-8
// input goes through this one decoder.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& i);
// DecodeUtf8 with U+FFFD for a bad sequence.
char32_t NextUtf8(std::string_view utf8, std::size_t& i);
void AppendUtf8(std::string& out, char32_t c);

// Typographic characters that code page 866 lacks and Russian text uses all
// the time (quotation marks, dashes, the ellipsis), as the nearest characters
// it has: ASCII, "..." for the ellipsis. Empty for every other character.
std::string_view NearestTypographic(char32_t c);
// For another character that code page 866 lacks, what to write instead when
// there is an obvious choice (UTF-8); empty otherwise.
std::string_view Suggestion(char32_t c);
// Either of the two: the nearest characters code page 866 has, for text that
// has no author to ask (man pages); empty when there is no obvious choice.
std::string_view StandIn(char32_t c);

}  // namespace cp866
