// Texts of the program, written in the source as UTF-8 and held in the image
// as code page 866 bytes, converted at compile time.
//
//   constexpr auto Banner = Cp866(u8"Наберите: VELKAR /h|/? для справки\r\n$");
//   platform::PrintString(Banner.text);
//
// Cp866 sizes its array by the UTF-8 bytes, two for each Cyrillic letter; a
// text of the resident part is cut to its own characters with Fit:
//
//   constexpr auto Utf8Sized = Cp866(u8"Идет печать.");
//   constexpr auto Message = Fit<Utf8Sized.length>(Utf8Sized);
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

template <std::size_t N> struct Cp866Text {
    char text[N] = {};
    std::size_t length = 0;  // bytes before the closing zero
};

// Code page 866 byte for a Unicode code point, or -1 when it has none.
// constexpr, not consteval: clang 14 refuses a consteval call on a variable
// of the consteval function that calls it.
constexpr int Cp866Byte(std::uint32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x410 && cp <= 0x43F) return static_cast<int>(0x80 + (cp - 0x410));  // А..п
    if (cp >= 0x440 && cp <= 0x44F) return static_cast<int>(0xE0 + (cp - 0x440));  // р..я
    switch (cp) {
    case 0x401: return 0xF0;  // Ё
    case 0x451: return 0xF1;  // ё
    case 0x404: return 0xF2;  // Є
    case 0x454: return 0xF3;  // є
    case 0x407: return 0xF4;  // Ї
    case 0x457: return 0xF5;  // ї
    case 0x40E: return 0xF6;  // Ў
    case 0x45E: return 0xF7;  // ў
    case 0xB0: return 0xF8;   // °
    case 0x2219: return 0xF9; // ∙
    case 0xB7: return 0xFA;   // ·
    case 0x221A: return 0xFB; // √
    case 0x2116: return 0xFC; // №
    case 0xA4: return 0xFD;   // ¤
    case 0x25A0: return 0xFE; // ■
    case 0xA0: return 0xFF;
    case 0x2502: return 0xB3; // │
    case 0x2550: return 0xCD; // ═
    case 0x2551: return 0xBA; // ║
    case 0x2554: return 0xC9; // ╔
    case 0x2557: return 0xBB; // ╗
    case 0x255A: return 0xC8; // ╚
    case 0x255D: return 0xBC; // ╝
    default: return -1;
    }
}

// Not constexpr: reaching it makes the conversion fail to compile.
void NoCp866Form();

template <std::size_t N> consteval Cp866Text<N> Cp866(const char8_t (&utf8)[N]) {
    Cp866Text<N> out;
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        std::uint32_t c = utf8[i];
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        } else {
            NoCp866Form();
        }
        int b = Cp866Byte(cp);
        if (b < 0) NoCp866Form();
        out.text[o++] = static_cast<char>(b);
    }
    out.length = o;
    return out;
}

// Code page 866 characters, as many as the text has, without a terminator.
template <std::size_t Length> struct Cp866Chars {
    static constexpr std::size_t length = Length;
    char text[Length] = {};
};

template <std::size_t Length, std::size_t N> consteval Cp866Chars<Length> Fit(const Cp866Text<N>& text) {
    static_assert(Length < N);
    Cp866Chars<Length> out;
    for (std::size_t i = 0; i < Length; ++i) out.text[i] = text.text[i];
    return out;
}

}  // namespace core
