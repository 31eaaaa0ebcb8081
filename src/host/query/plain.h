// A section's text as plain lines for a stream: the rows the viewer shows,
// in a character set of the terminal's kind.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/charset.h"

namespace host::query {

// With markLinks, each link (a run of link cells on one row, as the viewer
// finds links) stands between these two. The text itself never holds them:
// every character of it, control codes included, is written as its glyph.
constexpr char LinkStart = '\x02';  // STX
constexpr char LinkEnd = '\x03';    // ETX

// A loaded text (code page 866, with its marks) as the viewer lays it out:
// rows of 77 cells, each a line ended by LF without its trailing blanks;
// the 78th character of a row lost, hexadecimal escapes as their
// characters, links and accents as plain text.
std::string PlainText(std::string_view text, const Charset& set, bool markLinks);

// Characters of code page 866 (a row of such text, a name) each as its
// glyph, for lines by the thousand: each byte's glyph worked out once.
class GlyphWriter {
public:
    explicit GlyphWriter(const Charset& set);
    void Append(std::string& out, std::string_view cp866Text) const;

private:
    std::array<std::string, 256> glyphs_;
};

}  // namespace host::query
