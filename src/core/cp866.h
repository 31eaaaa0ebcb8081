// Code page 866: the character the PC shows for each byte, read by the core
// at compile time and by the host at run time, and the program's texts,
// written in the source as UTF-8 and held in the image as code page 866
// bytes, converted at compile time.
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

// The character the PC shows for each byte, the control codes as their
// glyphs. The core's texts use it at compile time only, so it takes no room
// in the image.
inline constexpr char32_t Cp866Glyphs[256] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'▸', U'◂', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};

// Code page 866 byte for a Unicode code point, or -1 when it has none. The
// core writes control codes and ASCII as themselves, never as glyphs.
// constexpr, not consteval: clang 14 refuses a consteval call on a variable
// of the consteval function that calls it.
constexpr int Cp866Byte(std::uint32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (Cp866Glyphs[b] == cp) return static_cast<int>(b);
    return -1;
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
