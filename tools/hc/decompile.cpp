// A data file back to help source: the sections the viewer can reach, each
// written so that it compiles to the same text byte for byte.
#include <set>
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "helpdb/text.h"
#include "writer/cp866.h"

namespace hc {

namespace {

constexpr unsigned MaxName = 64;

std::uint32_t Long(std::span<const std::uint8_t> f, std::size_t at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (std::uint32_t(f[at + 3]) << 24);
}

std::string Hex2(unsigned v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

[[noreturn]] void Malformed(const std::string& what) { throw std::runtime_error("not a well-formed data file: " + what); }

std::string ReadText(std::span<const std::uint8_t> f, std::size_t at) {
    std::uint32_t position = Long(f, at);
    std::uint16_t word = static_cast<std::uint16_t>(f[at + 4] | (f[at + 5] << 8));
    std::size_t n = word & helpdb::LengthMask;
    if (position > f.size() || n > f.size() - position)
        Malformed("a text at offset " + std::to_string(position) + " runs past the end of the file");
    auto coded = f.subspan(position, n);
    if (word & helpdb::CompressedBit) {
        writer::Bytes text = writer::LzssDecode(coded);
        return std::string(text.begin(), text.end());
    }
    return std::string(coded.begin(), coded.end());
}

bool IsHexDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A byte the source can write as a character of its own.
bool IsPlain(std::uint8_t b) { return !helpdb::IsMark(b) && b != 0x00 && b != 0xFF; }

std::string Char(std::uint8_t b) {
    if (b == '\\' || b == '[' || b == ']' || b == '{' || b == '}') return std::string("\\") + char(b);
    if (b >= 0x20 && b < 0x7F) return std::string(1, char(b));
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
        std::uint8_t b = std::uint8_t(t[j]);
        if (b == helpdb::MarkText) return j;
        if (b == helpdb::MarkHex && j + 2 < t.size() && IsHexDigit(std::uint8_t(t[j + 1])) &&
            IsHexDigit(std::uint8_t(t[j + 2]))) {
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
        std::uint8_t b = std::uint8_t(t[i]);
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
            std::uint8_t b = std::uint8_t(t[k]);
            if (b == helpdb::MarkHex && k + 2 < t.size() && IsHexDigit(std::uint8_t(t[k + 1])) &&
                IsHexDigit(std::uint8_t(t[k + 2])))
                k += 3;
            else if (IsPlain(b))
                ++k;
            else
                break;
        }
        source += Run(t, j, k);
        if (k >= t.size()) return std::string::npos;
        std::uint8_t b = std::uint8_t(t[k]);
        if (b == helpdb::MarkText) {
            source += "}";
            return k + 1;
        }
        unsigned cells = 0;
        std::size_t end;
        if (b != helpdb::MarkLink || (end = RunToTextMark(t, k + 1, cells)) == std::string::npos || cells < 1 ||
            cells > MaxName || end + 1 >= t.size() || std::uint8_t(t[end + 1]) != helpdb::MarkAccent)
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
        std::uint8_t b = std::uint8_t(name[i]);
        bool end = i == 0 || i + 1 == name.size();
        if (b == '\\' || b == '|')
            out += std::string("\\") + char(b);
        else if ((b == ' ' && end) || b == 0xFF || b == 0x00)
            out += "\\c" + Hex2(b);
        else if (b >= 0x20 && b < 0x7F)
            out += char(b);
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
        std::uint8_t b = std::uint8_t(t[i]);
        unsigned cells = 0;
        std::size_t end;
        if (b == helpdb::MarkLineEnd) {
            lines.push_back({cur, true});
            cur.clear();
            ++i;
        } else if (b == helpdb::MarkHex && i + 2 < t.size() && IsHexDigit(std::uint8_t(t[i + 1])) &&
                   IsHexDigit(std::uint8_t(t[i + 2]))) {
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
            cur += "\\c" + Hex2(b);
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

std::vector<StoredSection> ReadSections(std::span<const std::uint8_t> f) {
    if (f.size() < helpdb::RootNodeOffset + helpdb::NodeSize) Malformed("shorter than its first name node");
    std::vector<StoredSection> sections;
    sections.push_back({"", ReadText(f, 0)});

    // Depth first: a node, its children, then its next sibling, as the
    // viewer's walk reaches them. Only the first node of a character in a
    // chain, and only upper-cased characters, can ever be reached.
    struct Visit {
        std::uint32_t offset;
        std::string prefix;
        std::size_t chain;
    };
    std::vector<std::set<std::uint8_t>> chains(1);
    std::set<std::uint32_t> visited;
    std::vector<Visit> stack{{helpdb::RootNodeOffset, "", 0}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        if (v.offset > f.size() || f.size() - v.offset < helpdb::NodeSize)
            Malformed("a name node at offset " + std::to_string(v.offset) + " lies past the end of the file");
        if (!visited.insert(v.offset).second) Malformed("the name tree loops at offset " + std::to_string(v.offset));
        std::uint8_t c = f[v.offset];
        std::uint32_t sibling = Long(f, v.offset + 7), child = Long(f, v.offset + 11);
        if (sibling) stack.push_back({sibling, v.prefix, v.chain});
        bool reachable = c != 0 && helpdb::UpperCaseChar(c) == c && chains[v.chain].insert(c).second;
        if (!reachable) continue;
        std::string name = v.prefix + char(c);
        std::uint16_t word = static_cast<std::uint16_t>(f[v.offset + 5] | (f[v.offset + 6] << 8));
        if (word != 0) sections.push_back({name, ReadText(f, v.offset + 1)});
        if (child) {
            chains.emplace_back();
            stack.push_back({child, name, chains.size() - 1});
        }
    }
    return sections;
}

std::string Decompile(std::span<const std::uint8_t> dataFile) {
    std::vector<StoredSection> sections = ReadSections(dataFile);
    std::string out = "; Help source, recovered from a data file by velkar-hc --decompile.\n";
    for (const StoredSection& s : sections)
        if (WidestRow(s.text) > helpdb::RowCells) {
            out += "; Some lines are longer than the 77 characters the viewer shows.\n#wide\n";
            break;
        }
    for (const StoredSection& s : sections) {
        const std::string& t = s.text;
        bool isDefault = &s == &sections.front();
        // A heading: the first link mark, one run of characters, its own line.
        std::string heading;
        std::size_t body = 0;
        unsigned cells = 0;
        std::size_t end;
        if (!t.empty() && std::uint8_t(t[0]) == helpdb::MarkLink &&
            (end = RunToTextMark(t, 1, cells)) != std::string::npos && cells >= 1 && end + 1 < t.size() &&
            std::uint8_t(t[end + 1]) == helpdb::MarkLineEnd) {
            heading = t.substr(1, end - 1);
            body = end + 2;
        }
        out += "\n";
        if (isDefault)
            out += "#default" +
                   (heading.empty() ? std::string() : " | " + ProtectEnds(Run(heading, 0, heading.size())));
        else if (!heading.empty() && heading == s.name)
            out += "# " + Name(s.name);
        else
            out += "# " + Name(s.name) + " |" +
                   (heading.empty() ? std::string() : " " + ProtectEnds(Run(heading, 0, heading.size())));
        out += "\n";
        Body(t, body, out);
    }
    return out;
}

}  // namespace hc
