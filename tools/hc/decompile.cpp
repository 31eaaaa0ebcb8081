// A data file back to help source: the sections the viewer can reach, each
// written so that it compiles to the same text byte for byte.
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "helpdb/text.h"
#include "writer/ascii.h"
#include "writer/cp866.h"

namespace hc {

namespace {

constexpr unsigned MaxName = 64;

// A hexadecimal escape at `i`: the 08h mark and two digits.
bool IsHexEscape(const std::string& t, std::size_t i) {
    return static_cast<std::uint8_t>(t[i]) == helpdb::MarkHex && i + 2 < t.size() &&
           writer::HexByte(static_cast<std::uint8_t>(t[i + 1]), static_cast<std::uint8_t>(t[i + 2]));
}

// A byte the source can write as a character of its own.
bool IsPlain(std::uint8_t b) { return !helpdb::IsMark(b) && b != 0x00 && b != 0xFF; }

std::string Char(std::uint8_t b) {
    if (b == '\\' || b == '[' || b == ']' || b == '{' || b == '}') return std::string("\\") + static_cast<char>(b);
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    std::string s;
    cp866::AppendUtf8(s, cp866::Glyph(b));
    return s;
}

// The length of a run of characters (plain or hexadecimal escapes) at `i`
// that ends at a 04h mark, in cells; 0 when there is none.
std::size_t RunToTextMark(const std::string& t, std::size_t i, unsigned& cells) {
    cells = 0;
    std::size_t j = i;
    while (j < t.size()) {
        std::uint8_t b = static_cast<std::uint8_t>(t[j]);
        if (b == helpdb::MarkText) return j;
        if (IsHexEscape(t, j)) {
            j += 3;
        } else if (IsPlain(b)) {
            ++j;
        } else {
            return std::string::npos;
        }
        ++cells;
    }
    return std::string::npos;
}

// Characters and hexadecimal escapes of t[i, end).
std::string Run(const std::string& t, std::size_t i, std::size_t end) {
    std::string out;
    while (i < end) {
        std::uint8_t b = static_cast<std::uint8_t>(t[i]);
        if (b == helpdb::MarkHex) {
            out += "\\x" + t.substr(i + 1, 2);
            i += 3;
        } else {
            out += Char(b);
            ++i;
        }
    }
    return out;
}

// An accent at `i` as the source writes it, links inside included: the
// compiler ends each inner link with 04h and opens the accent again with 07h.
// Returns the position past the accent's closing 04h, npos when the bytes
// are no such accent.
std::size_t Accent(const std::string& t, std::size_t i, std::string& source) {
    source = "{";
    std::size_t j = i + 1;
    while (true) {
        std::size_t k = j;
        while (k < t.size()) {
            std::uint8_t b = static_cast<std::uint8_t>(t[k]);
            if (IsHexEscape(t, k))
                k += 3;
            else if (IsPlain(b))
                ++k;
            else
                break;
        }
        source += Run(t, j, k);
        if (k >= t.size()) return std::string::npos;
        std::uint8_t b = static_cast<std::uint8_t>(t[k]);
        if (b == helpdb::MarkText) {
            source += "}";
            return k + 1;
        }
        unsigned cells = 0;
        std::size_t end;
        if (b != helpdb::MarkLink || (end = RunToTextMark(t, k + 1, cells)) == std::string::npos || cells < 1 ||
            cells > MaxName || end + 1 >= t.size() || static_cast<std::uint8_t>(t[end + 1]) != helpdb::MarkAccent)
            return std::string::npos;
        source += "[" + Run(t, k + 1, end) + "]";
        j = end + 2;
    }
}

std::string ProtectEnds(std::string s) {
    if (!s.empty() && s.front() == ' ') s = "\\&" + s;
    if (!s.empty() && s.back() == ' ') s += "\\&";
    return s;
}

std::string Name(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint8_t b = static_cast<std::uint8_t>(name[i]);
        bool end = i == 0 || i + 1 == name.size();
        if (b == '\\' || b == '|')
            out += std::string("\\") + static_cast<char>(b);
        else if ((b == ' ' && end) || b == 0xFF || b == 0x00)
            out += "\\c" + writer::Hex2(b);
        else if (b >= 0x20 && b < 0x7F)
            out += static_cast<char>(b);
        else
            cp866::AppendUtf8(out, cp866::Glyph(b));
    }
    return out;
}

void Body(const std::string& t, std::size_t i, std::string& out) {
    struct Line {
        std::string text;
        bool ended;
    };
    std::vector<Line> lines;
    std::string cur;
    while (i < t.size()) {
        std::uint8_t b = static_cast<std::uint8_t>(t[i]);
        unsigned cells = 0;
        std::size_t end;
        if (b == helpdb::MarkLineEnd) {
            lines.push_back({cur, true});
            cur.clear();
            ++i;
        } else if (IsHexEscape(t, i)) {
            cur += Run(t, i, i + 3);
            i += 3;
        } else if (b == helpdb::MarkLink && (end = RunToTextMark(t, i + 1, cells)) != std::string::npos &&
                   cells >= 1 && cells <= MaxName) {
            cur += "[" + Run(t, i + 1, end) + "]";
            i = end + 1;
        } else if (std::string accent; b == helpdb::MarkAccent && (end = Accent(t, i, accent)) != std::string::npos) {
            cur += accent;
            i = end;
        } else if (!IsPlain(b)) {
            cur += "\\c" + writer::Hex2(b);
            ++i;
        } else {
            cur += Char(b);
            ++i;
        }
    }
    if (!cur.empty()) lines.push_back({cur, false});
    std::size_t trailing = lines.size();
    while (trailing > 0 && lines[trailing - 1].text.empty()) --trailing;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string s = lines[k].text;
        if (!s.empty() && (s[0] == '#' || s[0] == ';' || s[0] == '`')) s = "\\" + s;
        if (!s.empty() && s.back() == ' ') s += "\\&";
        if (s.empty() && k >= trailing) s = "\\&";  // blank lines at the end would be dropped
        if (!lines[k].ended) s += "\\";
        out += s + "\n";
    }
}

}  // namespace

void Decompile(std::span<const std::uint8_t> dataFile, const WriteText& write) {
    const StoredSections sections(dataFile);
    write("; Help source, recovered from a data file by velkar-hc --decompile.\n");
    for (std::size_t i = 0; i < sections.Size(); ++i)
        if (WidestRow(sections.Text(i)) > helpdb::RowCells) {
            write("; Some lines are longer than the 77 characters the viewer shows.\n#wide\n");
            break;
        }
    std::string out;
    for (std::size_t i = 0; i < sections.Size(); ++i) {
        const std::string& t = sections.Text(i);
        const std::string& name = sections.Name(i);
        // A heading: the first link mark, one run of characters, its own line.
        std::string heading;
        std::size_t body = 0;
        unsigned cells = 0;
        std::size_t end;
        if (!t.empty() && static_cast<std::uint8_t>(t[0]) == helpdb::MarkLink &&
            (end = RunToTextMark(t, 1, cells)) != std::string::npos && cells >= 1 && end + 1 < t.size() &&
            static_cast<std::uint8_t>(t[end + 1]) == helpdb::MarkLineEnd) {
            heading = t.substr(1, end - 1);
            body = end + 2;
        }
        out = "\n";
        if (i == 0)
            out += "#default" +
                   (heading.empty() ? std::string() : " | " + ProtectEnds(Run(heading, 0, heading.size())));
        else if (!heading.empty() && heading == name)
            out += "# " + Name(name);
        else
            out += "# " + Name(name) + " |" +
                   (heading.empty() ? std::string() : " " + ProtectEnds(Run(heading, 0, heading.size())));
        out += "\n";
        Body(t, body, out);
        write(out);
    }
}

std::string Decompile(std::span<const std::uint8_t> dataFile) {
    std::string source;
    Decompile(dataFile, [&](std::string_view piece) { source += piece; });
    return source;
}

}  // namespace hc
