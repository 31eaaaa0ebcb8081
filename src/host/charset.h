// The locale's character set: the PC's characters (code page 866, or the
// Unicode of their glyphs) as the bytes the terminal and the standard streams
// take, the terminal's bytes back as characters, and what stands in for a
// character the set lacks: a line of the terminal's alternate character set,
// a Latin transliteration of Cyrillic, or the nearest ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A glyph as one cell of the screen shows it.
struct CellGlyph {
    char32_t character;     // in the set (the ASCII stand-in when lineDrawing is set)
    char lineDrawing = 0;   // else 0: the VT100 line-drawing letter for the glyph
    bool operator==(const CellGlyph&) const = default;
};

class Charset {
public:
    Charset();  // UTF-8
    // By the name nl_langinfo(CODESET) gives. A set that iconv does not know,
    // or one other than UTF-8 that takes several bytes a character, holds
    // ASCII only here.
    explicit Charset(std::string_view codeset);

    bool IsUtf8() const { return utf8_; }

    // The bytes of `c` in this set; empty when the set lacks it.
    std::string Encode(char32_t c) const;
    // The character at `i`, advancing `i`. Bytes the set does not define are
    // read as UTF-8 (what a terminal sends under the C locale). nullopt, `i`
    // unchanged, when the bytes end inside a character; U+FFFD for bytes
    // that make none.
    std::optional<char32_t> Decode(std::string_view bytes, std::size_t& i) const;
    // Terminal bytes as UTF-8; bytes the set does not define pass unchanged.
    std::string ToUtf8(std::string_view bytes) const;

    // A glyph for a screen cell: itself where the set has it, else a line
    // of the alternate set, a one-letter transliteration or the nearest ASCII.
    CellGlyph ForCell(char32_t glyph) const;
    // A glyph for a stream: its bytes, else its transliteration (Cyrillic
    // letters may take two to four Latin ones) or the nearest ASCII.
    std::string ForText(char32_t glyph) const;
    // Code page 866 text for a stream (messages, printer): CR, LF, TAB, FF
    // and BEL as they are, every other byte as its glyph through ForText.
    std::string FromCp866Text(std::string_view cp866) const;
    // Text in this set as code page 866: nullopt at the first character the
    // code page lacks, with the index of its first byte in `badAt`.
    std::optional<std::string> ToCp866(std::string_view text, std::size_t* badAt = nullptr) const;

private:
    bool utf8_ = true;
    std::array<char32_t, 256> toUnicode_{};                   // 0: not defined (bytes 1..255)
    std::vector<std::pair<char32_t, std::uint8_t>> fromUnicode_;  // sorted, bytes 80h..FFh
};

// Why `text` has no code page 866 form, once ToCp866 has stopped at `badAt`:
// "<what> is not valid UTF-8 at byte 4" (counted from 1), or "<what> has a
// character that code page 866 lacks: "€"".
std::string WhyNotCp866(const Charset& set, std::string_view what, std::string_view text, std::size_t badAt);

// The set of the locale, chosen by UseLocaleCharset once setlocale has
// run; UTF-8 until then.
const Charset& LocaleCharset();
void UseLocaleCharset();

// The terminal's alternate character set, for output written as escape
// sequences: how to make it ready, enter and leave it, and the byte it shows
// for each VT100 line-drawing letter (0: the terminal lacks that line).
struct LineDrawing {
    std::string enable, enter, leave;
    std::array<char, 128> byLetter{};
    // Parsed from terminfo's enacs, smacs, rmacs and acsc (null or empty:
    // not given).
    static LineDrawing From(const char* enacs, const char* smacs, const char* rmacs, const char* acsc);
};

// A glyph as a screen cell writes it: a byte of the alternate set (entered
// with `lines.enter`) where the locale's set lacks the line and the terminal
// draws it, else its bytes in the set, or its stand-in's.
struct CellBytes {
    std::string bytes;
    bool lineDrawing = false;
};
CellBytes ForCell(const Charset& set, const LineDrawing& lines, char32_t glyph);

// Cells' characters written among escape sequences, the alternate set entered
// and left around the lines it draws. End before anything but cells, cursor
// moves and colours is written.
class CellText {
public:
    // What a character the set lacks, and the alternate set does not draw,
    // becomes: the viewer's stand-in, or UTF-8 (a program's screen drawn
    // again, whose characters the set lacks came as UTF-8).
    enum class Lacking { StandIn, Utf8 };
    CellText(const Charset& set, const LineDrawing& drawing, Lacking lacking = Lacking::StandIn)
        : set_(set), lines_(drawing), lacking_(lacking) {}
    void Append(std::string& out, char32_t glyph);
    void End(std::string& out);

private:
    const Charset& set_;
    const LineDrawing& lines_;
    Lacking lacking_;
    bool inLines_ = false;
};

}  // namespace host
