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
            if (inLink) line += LinkEnd;
            inLink = false;
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + '\n';
            line.clear();
        });
    return out;
}

std::string PlainLine(std::string_view cp866Text, const Charset& set) {
    std::string out;
    for (const char c : cp866Text) out += set.ForText(cp866::Glyph(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace host::query
