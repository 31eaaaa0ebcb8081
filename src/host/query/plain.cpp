/*
 * Turns code page 866 text into output strings, either laid out in rows with optional link marks
 * or byte by byte through a table filled once.
 */
#include "host/query/plain.h"

#include <cstdint>

#include "helpdb/text.h"
#include "writer/cp866.h"

namespace host::query {

std::string PlainText(std::string_view text, const Charset& set, bool markLinks) {
    std::string out, line;
    bool inLink = false;
    helpdb::LayOutText(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0,
        [&](std::uint8_t c, helpdb::Look look) {
            const bool link = markLinks && look == helpdb::Look::Link;
            if (link != inLink) line += link ? LinkStart : LinkEnd;
            inLink = link;
            line += set.ForText(cp866::Glyph(c));
        },
        [&] {
            // A link reaching the row's end is closed here and reopened on the next row, so marks
            // pair within each line.
            if (inLink) line += LinkEnd;
            inLink = false;
            // For an all-blank row npos + 1 wraps to 0, which empties the line.
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + '\n';
            line.clear();
        });
    return out;
}

GlyphWriter::GlyphWriter(const Charset& set) {
    for (unsigned c = 0; c < glyphs_.size(); ++c) glyphs_[c] = set.ForText(cp866::Glyph(static_cast<std::uint8_t>(c)));
}

void GlyphWriter::Append(std::string& out, std::string_view cp866Text) const {
    for (const char c : cp866Text) out += glyphs_[static_cast<std::uint8_t>(c)];
}

}  // namespace host::query
