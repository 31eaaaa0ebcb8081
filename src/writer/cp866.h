// Code page 866 and Unicode, for the host side: the help compiler's source,
// the terminal display, messages on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp866 {

// The character the PC shows for a byte (control codes as their glyphs).
char32_t Glyph(std::uint8_t byte);
// The byte for a Unicode character: letters, box drawing and the glyphs of
// the control codes; nullopt when code page 866 has none.
std::optional<std::uint8_t> FromUnicode(char32_t c);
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
