// Help source to data file. The source is read line by line: headings start
// sections, ``` fences hold verbatim lines, every other line is one line of
// text with inline links, accents and escapes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/cp866.h"

namespace hc {

namespace {

constexpr unsigned RowCells = 77;
constexpr unsigned MaxName = 64;
constexpr unsigned TabStop = 8;

bool IsMark(std::uint8_t b) {
    return b == helpdb::MarkText || b == helpdb::MarkLink || b == helpdb::MarkTextAlt || b == helpdb::MarkAccent ||
           b == helpdb::MarkHex || b == helpdb::MarkLineEnd;
}

int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    return -1;
}

bool IsEscapable(char32_t c) { return c == ' ' || (c < 0x7F && c > 0x20 && !std::isalnum(int(c))); }

std::string Hex2(unsigned v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    std::string shown;
    if (c >= 0x20) cp866::AppendUtf8(shown, c);
    return shown.empty() ? buf : std::string(buf) + " '" + shown + "'";
}

std::string Shown(const std::string& cp866Bytes) { return cp866::ToUtf8(cp866Bytes); }

struct Pos {
    unsigned line = 0, column = 0;
};

// Text bytes with the source position each came from.
struct Text {
    std::string bytes;
    std::vector<Pos> at;
    void Put(std::uint8_t b, Pos p) {
        bytes += static_cast<char>(b);
        at.push_back(p);
    }
    void Append(const Text& t) {
        bytes += t.bytes;
        at.insert(at.end(), t.at.begin(), t.at.end());
    }
};

struct BodyLine {
    Text text;
    bool blank = false;     // nothing but white space in the source
    bool endsLine = true;   // false after a closing backslash
    Pos end;
};

struct Building {
    bool isDefault = false;
    std::string name;  // as written, code page 866
    Pos at;
    Text heading;      // already in its shown form, link mark and line end included
    std::vector<BodyLine> lines;
};

struct Link {
    std::string text;
    Pos at;
};

class Compiler {
public:
    explicit Compiler(const std::string& file) : file_(file) {}

    Compiled Run(std::string_view utf8);

private:
    void Error(Pos p, std::string message) { Add(Diagnostic::Kind::Error, p, std::move(message)); }
    void Warning(Pos p, std::string message) { Add(Diagnostic::Kind::Warning, p, std::move(message)); }
    void Add(Diagnostic::Kind kind, Pos p, std::string message) {
        result_.diagnostics.push_back({kind, file_, p.line, p.column, std::move(message)});
    }

    std::vector<char32_t> Decode(std::string_view line, unsigned lineNo);
    void Directive(const std::vector<char32_t>& cps, unsigned lineNo);
    void Heading(const std::vector<char32_t>& cps, std::size_t from, unsigned lineNo, bool isDefault);
    std::optional<std::string> Name(const std::vector<char32_t>& cps, std::size_t from, std::size_t to,
                                    unsigned lineNo);
    void Inline(const std::vector<char32_t>& cps, std::size_t from, std::size_t to, unsigned lineNo, bool heading,
                Text& out, bool& continued);
    void Verbatim(const std::vector<char32_t>& cps, unsigned lineNo, Text& out);
    bool PutChar(char32_t c, Pos p, Text& out, std::string* linkText);
    void Finish();

    std::string file_;
    Compiled result_;
    std::vector<Building> sections_;
    int default_ = -1;
    bool wide_ = false;
    std::vector<Link> links_;
};

std::vector<char32_t> Compiler::Decode(std::string_view line, unsigned lineNo) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < line.size();) {
        char32_t c = cp866::NextUtf8(line, i);
        if (c == U'\uFFFD') {
            Error({lineNo, unsigned(cps.size() + 1)}, "the line is not valid UTF-8");
            return {};
        }
        cps.push_back(c);
    }
    // Trailing white space is invisible in an editor and shows nothing.
    while (!cps.empty() && (cps.back() == ' ' || cps.back() == '\t')) {
        // ... unless it is the escaped blank of "\ " at the very end.
        if (cps.back() == ' ' && cps.size() >= 2 && cps[cps.size() - 2] == '\\') break;
        cps.pop_back();
    }
    return cps;
}

// The byte for one source character; marks are written as hexadecimal
// escapes so that they show as characters.
bool Compiler::PutChar(char32_t c, Pos p, Text& out, std::string* linkText) {
    if (c < 0x20 && c != '\t') {
        Error(p, "a control character (" + CodePoint(c) + "); write \\xHH to show a code");
        return false;
    }
    std::optional<std::uint8_t> b = cp866::FromUnicode(c);
    if (!b) {
        Error(p, "the character " + CodePoint(c) + " is not in code page 866");
        return false;
    }
    if (IsMark(*b)) {
        std::string digits = Hex2(*b);
        out.Put(helpdb::MarkHex, p);
        out.Put(std::uint8_t(digits[0]), p);
        out.Put(std::uint8_t(digits[1]), p);
    } else {
        out.Put(*b, p);
    }
    if (linkText) *linkText += static_cast<char>(*b);
    return true;
}

void Compiler::Verbatim(const std::vector<char32_t>& cps, unsigned lineNo, Text& out) {
    unsigned cells = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        Pos p{lineNo, unsigned(i + 1)};
        if (cps[i] == '\t') {
            do {
                out.Put(' ', p);
            } while (++cells % TabStop != 0);
            continue;
        }
        if (PutChar(cps[i], p, out, nullptr)) ++cells;
    }
}

void Compiler::Inline(const std::vector<char32_t>& cps, std::size_t from, std::size_t to, unsigned lineNo,
                      bool heading, Text& out, bool& continued) {
    continued = false;
    bool inLink = false, inAccent = false;
    Pos linkAt, accentAt;
    std::string linkText;
    std::size_t lastLinkEnd = std::string::npos;
    unsigned cells = 0;
    for (std::size_t i = from; i < to;) {
        char32_t c = cps[i];
        Pos p{lineNo, unsigned(i + 1)};
        std::string* link = inLink ? &linkText : nullptr;
        if (c == '\\') {
            if (i + 1 == to) {
                if (heading)
                    Error(p, "a heading ends on its own line");
                else
                    continued = true;
                ++i;
                continue;
            }
            char32_t d = cps[i + 1];
            if (d == 'x' || d == 'c') {
                int hi = i + 2 < to ? HexValue(cps[i + 2]) : -1;
                int lo = i + 3 < to ? HexValue(cps[i + 3]) : -1;
                if (hi < 0 || lo < 0) {
                    Error(p, std::string("\\") + char(d) + " needs two hexadecimal digits");
                    i += 2;
                    continue;
                }
                std::uint8_t code = std::uint8_t(hi * 16 + lo);
                if (d == 'x') {
                    // Digits kept as written: the viewer reads either case.
                    out.Put(helpdb::MarkHex, p);
                    out.Put(std::uint8_t(cps[i + 2]), p);
                    out.Put(std::uint8_t(cps[i + 3]), p);
                    if (link) *link += static_cast<char>(code);
                    ++cells;
                } else if (inLink || inAccent) {
                    Error(p, "\\c puts a raw code in the text; it has no place inside a link or an accent");
                } else {
                    out.Put(code, p);
                    if (!IsMark(code)) ++cells;
                }
                i += 4;
                continue;
            }
            if (d == '&') {
                i += 2;
                continue;
            }
            if (IsEscapable(d)) {
                if (PutChar(d, p, out, link)) ++cells;
                i += 2;
                continue;
            }
            Error(p, "unknown escape \\" + (d > 0x20 && d < 0x7F ? std::string(1, char(d)) : CodePoint(d)) +
                         "; write \\\\ for a backslash");
            i += 2;
            continue;
        }
        if (!heading && c == '[') {
            if (inLink) {
                Error(p, "a link inside a link; write \\[ for the character");
            } else {
                if (lastLinkEnd == out.bytes.size())
                    Warning(p, "two links with nothing between them are shown and followed as one");
                out.Put(helpdb::MarkLink, p);
                inLink = true;
                linkAt = p;
                linkText.clear();
            }
            ++i;
            continue;
        }
        if (!heading && c == ']') {
            if (!inLink) {
                Error(p, "']' without '['; write \\] for the character");
            } else {
                out.Put(helpdb::MarkText, p);
                if (inAccent) out.Put(helpdb::MarkAccent, p);
                inLink = false;
                lastLinkEnd = out.bytes.size();
                if (linkText.empty())
                    Error(linkAt, "an empty link");
                else if (linkText.size() > MaxName)
                    Error(linkAt, "a link of " + std::to_string(linkText.size()) +
                                      " characters; a section name has at most 64");
                else
                    links_.push_back({linkText, linkAt});
            }
            ++i;
            continue;
        }
        if (!heading && c == '{') {
            if (inLink)
                Error(p, "an accent inside a link; write \\{ for the character");
            else if (inAccent)
                Error(p, "an accent inside an accent; write \\{ for the character");
            else {
                out.Put(helpdb::MarkAccent, p);
                inAccent = true;
                accentAt = p;
            }
            ++i;
            continue;
        }
        if (!heading && c == '}') {
            if (!inAccent) {
                Error(p, "'}' without '{'; write \\} for the character");
            } else if (inLink) {
                Error(p, "the accent ends inside a link");
            } else {
                out.Put(helpdb::MarkText, p);
                inAccent = false;
            }
            ++i;
            continue;
        }
        if (c == '\t') {
            do {
                out.Put(' ', p);
                if (link) linkText += ' ';
            } while (++cells % TabStop != 0);
            ++i;
            continue;
        }
        if (PutChar(c, p, out, link)) ++cells;
        ++i;
    }
    // Every row of the viewer starts in the text colour: neither may go on.
    if (inLink) Error(linkAt, "the link does not end on its line");
    if (inAccent) Error(accentAt, "the accent does not end on its line");
}

std::optional<std::string> Compiler::Name(const std::vector<char32_t>& cps, std::size_t from, std::size_t to,
                                          unsigned lineNo) {
    struct Unit {
        std::uint8_t byte;
        bool escaped;
    };
    std::vector<Unit> units;
    bool ok = true;
    Pos start{lineNo, unsigned(from + 1)};
    for (std::size_t i = from; i < to;) {
        Pos p{lineNo, unsigned(i + 1)};
        char32_t c = cps[i];
        if (c == '\\' && i + 1 < to) {
            char32_t d = cps[i + 1];
            if (d == 'c' && i + 3 < to && HexValue(cps[i + 2]) >= 0 && HexValue(cps[i + 3]) >= 0) {
                units.push_back({std::uint8_t(HexValue(cps[i + 2]) * 16 + HexValue(cps[i + 3])), true});
                i += 4;
                continue;
            }
            if (IsEscapable(d)) {
                c = d;
                ++i;
            } else {
                Error(p, "unknown escape in a section name");
                ok = false;
                i += 2;
                continue;
            }
            std::optional<std::uint8_t> b = cp866::FromUnicode(c);
            units.push_back({*b, true});
            ++i;
            continue;
        }
        if (c == '\t' || c < 0x20) {
            Error(p, "a control character in a section name");
            ok = false;
            ++i;
            continue;
        }
        std::optional<std::uint8_t> b = cp866::FromUnicode(c);
        if (!b) {
            Error(p, "the character " + CodePoint(c) + " is not in code page 866");
            ok = false;
        } else {
            units.push_back({*b, false});
        }
        ++i;
    }
    while (!units.empty() && units.back().byte == ' ' && !units.back().escaped) units.pop_back();
    std::size_t first = 0;
    while (first < units.size() && units[first].byte == ' ' && !units[first].escaped) ++first;
    std::string name;
    for (std::size_t i = first; i < units.size(); ++i) name += static_cast<char>(units[i].byte);
    if (!ok) return std::nullopt;
    if (name.empty()) {
        Error(start, "a section heading needs a name");
        return std::nullopt;
    }
    if (name.find('\0') != std::string::npos) {
        Error(start, "a section name cannot hold the code 00h");
        return std::nullopt;
    }
    if (name.size() > MaxName) {
        Error(start, "the name has " + std::to_string(name.size()) + " characters; a section name has at most 64");
        return std::nullopt;
    }
    return name;
}

void Compiler::Heading(const std::vector<char32_t>& cps, std::size_t from, unsigned lineNo, bool isDefault) {
    Building b;
    b.isDefault = isDefault;
    b.at = {lineNo, 1};
    std::size_t bar = cps.size();
    if (!isDefault) {
        for (std::size_t i = from; i < cps.size(); ++i) {
            if (cps[i] == '\\') {
                ++i;
                continue;
            }
            if (cps[i] == '|') {
                bar = i;
                break;
            }
        }
        std::optional<std::string> name = Name(cps, from, bar, lineNo);
        if (!name) return;
        b.name = *name;
    } else {
        bar = from - 1;  // the default section's heading follows the word itself
    }

    // The heading is the section's first link mark: the viewer shows the first
    // link of every section as an accent, and so no link of the text is lost.
    Text heading;
    if (!isDefault && bar == cps.size()) {
        for (unsigned char c : b.name) heading.Put(c, {lineNo, unsigned(from + 1)});
        // A name's bytes are shown as they are; its marks as characters.
        Text shown;
        for (std::size_t i = 0; i < heading.bytes.size(); ++i) {
            std::uint8_t c = std::uint8_t(heading.bytes[i]);
            if (IsMark(c)) {
                std::string digits = Hex2(c);
                shown.Put(helpdb::MarkHex, heading.at[i]);
                shown.Put(std::uint8_t(digits[0]), heading.at[i]);
                shown.Put(std::uint8_t(digits[1]), heading.at[i]);
            } else {
                shown.Put(c, heading.at[i]);
            }
        }
        heading = shown;
    } else {
        std::size_t start = bar + 1;
        while (start < cps.size() && cps[start] == ' ') ++start;
        bool continued = false;
        Inline(cps, start, cps.size(), lineNo, true, heading, continued);
    }
    if (!heading.bytes.empty()) {
        Pos p{lineNo, 1};
        b.heading.Put(helpdb::MarkLink, p);
        b.heading.Append(heading);
        b.heading.Put(helpdb::MarkText, p);
        b.heading.Put(helpdb::MarkLineEnd, p);
    }

    if (isDefault) {
        if (default_ >= 0) {
            Error({lineNo, 1}, "a second #default section; the first is at line " +
                                   std::to_string(sections_[default_].at.line));
            return;
        }
        default_ = int(sections_.size());
    } else {
        std::string key;
        for (unsigned char c : b.name) key += static_cast<char>(helpdb::UpperCaseChar(c));
        for (const Building& other : sections_) {
            if (other.isDefault) continue;
            std::string otherKey;
            for (unsigned char c : other.name) otherKey += static_cast<char>(helpdb::UpperCaseChar(c));
            if (otherKey == key) {
                Error({lineNo, unsigned(from + 1)}, "the section " + Shown(key) + " is already defined at line " +
                                                        std::to_string(other.at.line));
                return;
            }
        }
    }
    sections_.push_back(std::move(b));
}

void Compiler::Directive(const std::vector<char32_t>& cps, unsigned lineNo) {
    auto word = [&](std::u32string_view w) {
        if (cps.size() < w.size() + 1) return false;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (cps[i + 1] != w[i]) return false;
        return cps.size() == w.size() + 1 || cps[w.size() + 1] == ' ';
    };
    if (cps.size() >= 2 && cps[1] == ' ') {
        Heading(cps, 2, lineNo, false);
    } else if (word(U"default")) {
        Heading(cps, 9, lineNo, true);
    } else if (word(U"wide") && cps.size() == 5) {
        wide_ = true;
    } else if (cps.size() == 1) {
        Error({lineNo, 1}, "a section heading needs a name");
    } else {
        Error({lineNo, 1}, "unknown directive; a heading is '# NAME', and \\# starts a line of text with #");
    }
}

Compiled Compiler::Run(std::string_view utf8) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    bool inVerbatim = false;
    unsigned fenceLine = 0, lineNo = 0;
    bool reportedStray = false;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = utf8.find('\n', pos);
        std::string_view raw = utf8.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? utf8.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        ++lineNo;
        std::vector<char32_t> cps = Decode(raw, lineNo);
        bool fence = cps.size() == 3 && cps[0] == '`' && cps[1] == '`' && cps[2] == '`';
        if (inVerbatim) {
            if (fence) {
                inVerbatim = false;
                continue;
            }
            BodyLine line;
            Verbatim(cps, lineNo, line.text);
            line.end = {lineNo, unsigned(cps.size() + 1)};
            sections_.back().lines.push_back(std::move(line));
            continue;
        }
        if (!cps.empty() && cps[0] == ';') continue;
        if (!cps.empty() && cps[0] == '#') {
            Directive(cps, lineNo);
            continue;
        }
        if (sections_.empty()) {
            if (!cps.empty() && !reportedStray) {
                Error({lineNo, 1}, "text before the first section heading");
                reportedStray = true;
            }
            continue;
        }
        if (fence) {
            inVerbatim = true;
            fenceLine = lineNo;
            continue;
        }
        BodyLine line;
        line.blank = cps.empty();
        bool continued = false;
        Inline(cps, 0, cps.size(), lineNo, false, line.text, continued);
        line.endsLine = !continued;
        line.end = {lineNo, unsigned(cps.size() + 1)};
        sections_.back().lines.push_back(std::move(line));
    }
    if (inVerbatim) Error({fenceLine, 1}, "the ``` block is not closed");
    Finish();
    return std::move(result_);
}

void Compiler::Finish() {
    if (sections_.empty())
        Warning({0, 0}, "no section at all: the data file shows only an empty page");
    else if (default_ < 0)
        Warning({0, 0}, "no #default section: a name that matches nothing shows an empty page");

    std::map<std::string, bool> names;
    for (const Building& b : sections_) {
        if (b.isDefault) continue;
        std::string key;
        for (unsigned char c : b.name) key += static_cast<char>(helpdb::UpperCaseChar(c));
        names[key] = true;
    }
    for (const Link& link : links_) {
        std::string key;
        for (unsigned char c : link.text) key += static_cast<char>(helpdb::UpperCaseChar(c));
        if (!names.count(key)) Warning(link.at, "no section is named " + Shown(key));
    }

    for (const Building& b : sections_) {
        Text text = b.heading;
        std::size_t used = b.lines.size();
        while (used > 0 && b.lines[used - 1].blank) --used;
        for (std::size_t i = 0; i < used; ++i) {
            text.Append(b.lines[i].text);
            if (b.lines[i].endsLine) text.Put(helpdb::MarkLineEnd, b.lines[i].end);
        }

        // Rows as the viewer draws them: its 78th character would be lost.
        if (!wide_) {
            unsigned cells = 0;
            for (std::size_t i = 0; i < text.bytes.size(); ++i) {
                std::uint8_t c = std::uint8_t(text.bytes[i]);
                if (c == helpdb::MarkLineEnd) {
                    cells = 0;
                    continue;
                }
                if (c == helpdb::MarkText || c == helpdb::MarkLink || c == helpdb::MarkTextAlt ||
                    c == helpdb::MarkAccent)
                    continue;
                Pos p = text.at[i];
                if (c == helpdb::MarkHex) i += 2;
                if (cells == RowCells) {
                    Error(p, "the line is longer than 77 characters; the viewer shows 77");
                    // Report a row once: skip to its end.
                    while (i + 1 < text.bytes.size() && std::uint8_t(text.bytes[i + 1]) != helpdb::MarkLineEnd) ++i;
                    continue;
                }
                ++cells;
            }
        }

        const std::string what = b.isDefault ? "the default section" : "the section " + Shown(b.name);
        if (text.bytes.size() > helpdb::TextRegionSize) {
            Error(b.at, what + " takes " + std::to_string(text.bytes.size()) +
                            " bytes; the viewer holds at most 16384");
        } else if (text.bytes.size() > helpdb::LengthMask) {
            auto* p = reinterpret_cast<const std::uint8_t*>(text.bytes.data());
            std::size_t coded = writer::LzssEncode({p, text.bytes.size()}).size();
            if (coded > helpdb::LengthMask)
                Error(b.at, what + " takes " + std::to_string(coded) +
                                " bytes even compressed; a data file stores at most 16383");
        }
        if (b.isDefault) {
            result_.source.defaultText = text.bytes;
        } else {
            result_.source.sections.push_back({b.name, text.bytes, writer::Storage::Smallest});
        }
    }
    if (result_.Failed()) return;
    try {
        result_.data = writer::BuildDataFile(result_.source);
    } catch (const std::invalid_argument& e) {
        Error({0, 0}, e.what());
    }
}

}  // namespace

std::string Diagnostic::Format() const {
    std::string s = file;
    if (line > 0) s += ":" + std::to_string(line) + ":" + std::to_string(column);
    s += kind == Kind::Error ? ": error: " : ": warning: ";
    return s + message;
}

bool Compiled::Failed() const {
    for (const Diagnostic& d : diagnostics)
        if (d.kind == Diagnostic::Kind::Error) return true;
    return false;
}

Compiled Compile(std::string_view utf8, const std::string& file) { return Compiler(file).Run(utf8); }

unsigned WidestRow(std::string_view text) {
    unsigned widest = 0, cells = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t c = std::uint8_t(text[i]);
        if (c == helpdb::MarkLineEnd) {
            cells = 0;
            continue;
        }
        if (c == helpdb::MarkText || c == helpdb::MarkLink || c == helpdb::MarkTextAlt || c == helpdb::MarkAccent)
            continue;
        if (c == helpdb::MarkHex) i += 2;
        widest = std::max(widest, ++cells);
    }
    return widest;
}

}  // namespace hc
