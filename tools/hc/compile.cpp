// Help source to data file. The source is read line by line: headings start
// sections, ``` fences hold verbatim lines, every other line is one line of
// text with inline links, accents and escapes. Each section is checked and
// coded when the next one starts, so only coded texts are kept.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <stdexcept>
#include <unordered_set>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "helpdb/text.h"
#include "writer/ascii.h"
#include "writer/cp866.h"

namespace hc {

namespace {

constexpr unsigned MaxName = 64;
constexpr unsigned TabStop = 8;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsEscapable(char32_t c) { return c == ' ' || (c < 0x7F && c > 0x20 && !std::isalnum(static_cast<int>(c))); }

std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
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
    // A byte to be shown as a character: a mark becomes a hexadecimal
    // escape of itself.
    void PutShown(std::uint8_t b, Pos p) {
        if (!helpdb::IsMark(b)) return Put(b, p);
        const std::string digits = writer::Hex2(b);
        Put(helpdb::MarkHex, p);
        Put(static_cast<std::uint8_t>(digits[0]), p);
        Put(static_cast<std::uint8_t>(digits[1]), p);
    }
};

// The section being read: its heading, then its lines as they come. Blank
// lines wait until a line with text follows, as those at the end are dropped.
struct Building {
    bool isDefault = false;
    bool keep = true;  // false after an error in its heading: checked, never written
    std::string name;  // as written, code page 866
    Pos at;
    Text text;
    std::vector<Pos> blankLines;
};

struct Link {
    std::string text;
    Pos at;
};

class Compiler {
public:
    explicit Compiler(const std::string& file) : file_(file) {}

    void Line(std::string_view raw);
    Compiled Finish();
    void Error(Pos p, std::string message) { Add(Diagnostic::Kind::Error, p, std::move(message)); }

private:
    void Warning(Pos p, std::string message) { Add(Diagnostic::Kind::Warning, p, std::move(message)); }
    void Add(Diagnostic::Kind kind, Pos p, std::string message) {
        if (kind == Diagnostic::Kind::Error) ++errors_;
        result_.diagnostics.push_back({kind, file_, p.line, p.column, std::move(message)});
    }

    std::vector<char32_t> Decode(std::string_view line, unsigned lineNo);
    void Directive(const std::vector<char32_t>& cps, unsigned lineNo);
    void Heading(const std::vector<char32_t>& cps, std::size_t from, unsigned lineNo, bool isDefault);
    std::optional<std::string> Name(const std::vector<char32_t>& cps, std::size_t from, std::size_t to,
                                    unsigned lineNo);
    void Inline(const std::vector<char32_t>& cps, std::size_t from, std::size_t to, unsigned lineNo, bool heading,
                Text& out, bool& continued);
    struct InlineLine;
    std::size_t Escape(InlineLine& line, std::size_t i);
    std::size_t CodeEscape(InlineLine& line, std::size_t i);
    void OpenLink(InlineLine& line, Pos p);
    void CloseLink(InlineLine& line, Pos p);
    void OpenAccent(InlineLine& line, Pos p);
    void CloseAccent(InlineLine& line, Pos p);
    void Tab(InlineLine& line, Pos p);
    struct Markup {
        char32_t character;
        void (Compiler::*handle)(InlineLine&, Pos);
    };
    static const Markup MarkupTable[];
    void Verbatim(const std::vector<char32_t>& cps, unsigned lineNo, Text& out);
    std::optional<std::string> Map(char32_t c, Pos p);
    unsigned PutChar(char32_t c, Pos p, Text& out, std::string* linkText);
    void BodyLine(Text line, bool blank, bool endsLine, Pos end);
    void CheckRows(const Text& text);
    void EndSection();

    std::string file_;
    Compiled result_;
    std::size_t errors_ = 0;
    writer::DataFileBuilder builder_;
    std::vector<unsigned> sectionLines_;  // by the builder's section index
    unsigned defaultLine_ = 0;
    std::optional<Building> section_;
    bool sawSection_ = false;
    bool wide_ = false;
    std::vector<Diagnostic> longRows_;  // errors unless a #wide comes
    std::vector<Link> links_;
    std::unordered_set<char32_t> substituted_;
    unsigned lineNo_ = 0;
    bool inVerbatim_ = false;
    unsigned fenceLine_ = 0;
    bool reportedStray_ = false;
};

std::vector<char32_t> Compiler::Decode(std::string_view line, unsigned lineNo) {
    std::vector<char32_t> cps;
    cps.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            cps.push_back(static_cast<unsigned char>(line[i++]));
            continue;
        }
        std::optional<char32_t> c = cp866::DecodeUtf8(line, i);
        if (!c) {
            Error({lineNo, static_cast<unsigned>(cps.size() + 1)}, "the line is not valid UTF-8");
            return {};
        }
        cps.push_back(*c);
    }
    // Trailing white space is invisible in an editor and shows nothing.
    while (!cps.empty() && (cps.back() == ' ' || cps.back() == '\t')) {
        // ... unless it is the escaped blank of "\ " at the very end.
        if (cps.back() == ' ' && cps.size() >= 2 && cps[cps.size() - 2] == '\\') break;
        cps.pop_back();
    }
    return cps;
}

// The code page 866 bytes of a source character: itself, or the stand-in of
// a typographic character, which is warned about once per file.
std::optional<std::string> Compiler::Map(char32_t c, Pos p) {
    if (std::optional<std::uint8_t> b = cp866::FromUnicode(c)) return std::string(1, static_cast<char>(*b));
    std::string_view standIn = cp866::NearestTypographic(c);
    if (!standIn.empty()) {
        if (substituted_.insert(c).second)
            Warning(p, "the character " + CodePoint(c) + " is not in code page 866: written as '" +
                           std::string(standIn) + "' here and wherever else it stands in this file");
        return std::string(standIn);
    }
    std::string message = "the character " + CodePoint(c) + " is not in code page 866";
    if (std::string_view instead = cp866::Suggestion(c); !instead.empty())
        message += "; write '" + std::string(instead) + "' instead";
    Error(p, std::move(message));
    return std::nullopt;
}

// The bytes for one source character, and the cells they take.
unsigned Compiler::PutChar(char32_t c, Pos p, Text& out, std::string* linkText) {
    if (c < 0x20 && c != '\t') {
        Error(p, "a control character (" + CodePoint(c) + "); write \\xHH to show a code");
        return 0;
    }
    // Nearly every character is one of code page 866's own: its byte alone.
    if (const std::optional<std::uint8_t> b = cp866::FromUnicode(c)) {
        out.PutShown(*b, p);
        if (linkText) *linkText += static_cast<char>(*b);
        return 1;
    }
    std::optional<std::string> bytes = Map(c, p);
    if (!bytes) return 0;
    for (char raw : *bytes) out.PutShown(static_cast<std::uint8_t>(raw), p);
    if (linkText) *linkText += *bytes;
    return static_cast<unsigned>(bytes->size());
}

void Compiler::Verbatim(const std::vector<char32_t>& cps, unsigned lineNo, Text& out) {
    unsigned cells = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        Pos p{lineNo, static_cast<unsigned>(i + 1)};
        if (cps[i] == '\t') {
            do {
                out.Put(' ', p);
            } while (++cells % TabStop != 0);
            continue;
        }
        cells += PutChar(cps[i], p, out, nullptr);
    }
}

// A line of text as it is read: the link and the accent open on it.
struct Compiler::InlineLine {
    InlineLine(const std::vector<char32_t>& cps, std::size_t to, unsigned lineNo, bool heading, Text& out)
        : cps(cps), to(to), lineNo(lineNo), heading(heading), out(out) {}

    const std::vector<char32_t>& cps;
    std::size_t to;
    unsigned lineNo;
    bool heading;
    Text& out;
    bool continued = false;
    bool inLink = false, inAccent = false;
    Pos linkAt, accentAt;
    std::string linkText;
    std::size_t lastLinkEnd = std::string::npos;
    unsigned cells = 0;

    std::string* Link() { return inLink ? &linkText : nullptr; }
};

// The characters that mark links and accents up, outside headings.
const Compiler::Markup Compiler::MarkupTable[] = {
    {U'[', &Compiler::OpenLink},
    {U']', &Compiler::CloseLink},
    {U'{', &Compiler::OpenAccent},
    {U'}', &Compiler::CloseAccent},
};

void Compiler::Inline(const std::vector<char32_t>& cps, std::size_t from, std::size_t to, unsigned lineNo,
                      bool heading, Text& out, bool& continued) {
    InlineLine line(cps, to, lineNo, heading, out);
    for (std::size_t i = from; i < to;) {
        const char32_t c = cps[i];
        const Pos p{lineNo, static_cast<unsigned>(i + 1)};
        if (c == '\\') {
            i += Escape(line, i);
            continue;
        }
        const Markup* markup = nullptr;
        if (!heading)
            for (const Markup& m : MarkupTable)
                if (m.character == c) markup = &m;
        if (markup)
            (this->*markup->handle)(line, p);
        else if (c == '\t')
            Tab(line, p);
        else
            line.cells += PutChar(c, p, out, line.Link());
        ++i;
    }
    // Every row of the viewer starts in the text colour: neither may go on.
    if (line.inLink) Error(line.linkAt, "the link does not end on its line");
    if (line.inAccent) Error(line.accentAt, "the accent does not end on its line");
    continued = line.continued;
}

// A backslash at `i`: the code points it takes.
std::size_t Compiler::Escape(InlineLine& line, std::size_t i) {
    const Pos p{line.lineNo, static_cast<unsigned>(i + 1)};
    if (i + 1 == line.to) {
        if (line.heading)
            Error(p, "a heading ends on its own line");
        else
            line.continued = true;
        return 1;
    }
    const char32_t d = line.cps[i + 1];
    if (d == 'x' || d == 'c') return CodeEscape(line, i);
    if (d == '&') return 2;
    if (IsEscapable(d)) {
        line.cells += PutChar(d, p, line.out, line.Link());
        return 2;
    }
    Error(p, "unknown escape \\" +
                 (d > 0x20 && d < 0x7F ? std::string(1, static_cast<char>(d)) : CodePoint(d)) +
                 "; write \\\\ for a backslash");
    return 2;
}

// \xHH shows the character of code HH; \cHH puts the code itself.
std::size_t Compiler::CodeEscape(InlineLine& line, std::size_t i) {
    const Pos p{line.lineNo, static_cast<unsigned>(i + 1)};
    const char32_t d = line.cps[i + 1];
    const std::optional<std::uint8_t> code = i + 3 < line.to ? writer::HexByte(line.cps[i + 2], line.cps[i + 3])
                                                             : std::nullopt;
    if (!code) {
        Error(p, std::string("\\") + static_cast<char>(d) + " needs two hexadecimal digits");
        return 2;
    }
    if (d == 'x') {
        // Digits kept as written: the viewer reads either case.
        line.out.Put(helpdb::MarkHex, p);
        line.out.Put(static_cast<std::uint8_t>(line.cps[i + 2]), p);
        line.out.Put(static_cast<std::uint8_t>(line.cps[i + 3]), p);
        if (std::string* link = line.Link()) *link += static_cast<char>(*code);
        ++line.cells;
    } else if (line.inLink || line.inAccent) {
        Error(p, "\\c puts a raw code in the text; it has no place inside a link or an accent");
    } else {
        line.out.Put(*code, p);
        if (!helpdb::IsMark(*code)) ++line.cells;
    }
    return 4;
}

void Compiler::OpenLink(InlineLine& line, Pos p) {
    if (line.inLink) return Error(p, "a link inside a link; write \\[ for the character");
    if (line.lastLinkEnd == line.out.bytes.size())
        Warning(p, "two links with nothing between them are shown and followed as one");
    line.out.Put(helpdb::MarkLink, p);
    line.inLink = true;
    line.linkAt = p;
    line.linkText.clear();
}

void Compiler::CloseLink(InlineLine& line, Pos p) {
    if (!line.inLink) return Error(p, "']' without '['; write \\] for the character");
    line.out.Put(helpdb::MarkText, p);
    if (line.inAccent) line.out.Put(helpdb::MarkAccent, p);
    line.inLink = false;
    line.lastLinkEnd = line.out.bytes.size();
    if (line.linkText.empty())
        Error(line.linkAt, "an empty link");
    else if (line.linkText.size() > MaxName)
        Error(line.linkAt,
              "a link of " + std::to_string(line.linkText.size()) + " characters; a section name has at most 64");
    else
        links_.push_back({line.linkText, line.linkAt});
}

void Compiler::OpenAccent(InlineLine& line, Pos p) {
    if (line.inLink) return Error(p, "an accent inside a link; write \\{ for the character");
    if (line.inAccent) return Error(p, "an accent inside an accent; write \\{ for the character");
    line.out.Put(helpdb::MarkAccent, p);
    line.inAccent = true;
    line.accentAt = p;
}

void Compiler::CloseAccent(InlineLine& line, Pos p) {
    if (!line.inAccent) return Error(p, "'}' without '{'; write \\} for the character");
    if (line.inLink) return Error(p, "the accent ends inside a link");
    line.out.Put(helpdb::MarkText, p);
    line.inAccent = false;
}

// Blanks to the next tab stop, in the link's text too.
void Compiler::Tab(InlineLine& line, Pos p) {
    do {
        line.out.Put(' ', p);
        if (std::string* link = line.Link()) *link += ' ';
    } while (++line.cells % TabStop != 0);
}

std::optional<std::string> Compiler::Name(const std::vector<char32_t>& cps, std::size_t from, std::size_t to,
                                          unsigned lineNo) {
    struct Unit {
        std::uint8_t byte;
        bool escaped;
    };
    std::vector<Unit> units;
    bool ok = true;
    Pos start{lineNo, static_cast<unsigned>(from + 1)};
    for (std::size_t i = from; i < to;) {
        Pos p{lineNo, static_cast<unsigned>(i + 1)};
        char32_t c = cps[i];
        if (c == '\\' && i + 1 < to) {
            char32_t d = cps[i + 1];
            const bool coded = d == 'c' && i + 3 < to;
            const std::optional<std::uint8_t> code = coded ? writer::HexByte(cps[i + 2], cps[i + 3]) : std::nullopt;
            if (code) {
                units.push_back({*code, true});
                i += 4;
                continue;
            }
            if (!IsEscapable(d)) {
                Error(p, "unknown escape in a section name");
                ok = false;
                i += 2;
                continue;
            }
            units.push_back({*cp866::FromUnicode(d), true});
            i += 2;
            continue;
        }
        if (c == '\t' || c < 0x20) {
            Error(p, "a control character in a section name");
            ok = false;
            ++i;
            continue;
        }
        if (std::optional<std::string> bytes = Map(c, p))
            for (char b : *bytes) units.push_back({static_cast<std::uint8_t>(b), false});
        else
            ok = false;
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

// Shown as the section's first line: the viewer shows the first link mark of
// every section as an accent, so the heading takes that place and no link of
// the text is lost.
void Compiler::Heading(const std::vector<char32_t>& cps, std::size_t from, unsigned lineNo, bool isDefault) {
    EndSection();
    sawSection_ = true;
    Building& b = section_.emplace();
    b.isDefault = isDefault;
    b.at = {lineNo, 1};

    // The heading is what follows a bar; without one, the name itself (a
    // default section, which has none, then shows no heading).
    std::size_t bar = cps.size();
    std::size_t nameEnd = cps.size();
    for (std::size_t i = from; i < cps.size(); ++i) {
        if (isDefault && cps[i] != ' ') {
            if (cps[i] == '|') bar = i;
            break;
        }
        if (cps[i] == '\\') {
            ++i;
            continue;
        }
        if (cps[i] == '|') {
            bar = nameEnd = i;
            break;
        }
    }
    Text heading;
    if (!isDefault) {
        std::optional<std::string> name = Name(cps, from, nameEnd, lineNo);
        if (name) b.name = *name;
        b.keep = name.has_value();
    }
    if (!isDefault && bar == cps.size()) {
        for (unsigned char c : b.name) heading.PutShown(c, {lineNo, static_cast<unsigned>(from + 1)});
    } else {
        std::size_t start = bar == cps.size() ? from : bar + 1;
        while (start < cps.size() && cps[start] == ' ') ++start;
        bool continued = false;
        Inline(cps, start, cps.size(), lineNo, true, heading, continued);
    }
    if (!heading.bytes.empty()) {
        Pos p{lineNo, 1};
        b.text.Put(helpdb::MarkLink, p);
        b.text.Append(heading);
        b.text.Put(helpdb::MarkText, p);
        b.text.Put(helpdb::MarkLineEnd, p);
    }

    if (isDefault) {
        if (defaultLine_) {
            Error({lineNo, 1}, "a second #default section; the first is at line " + std::to_string(defaultLine_));
            b.keep = false;
        } else {
            defaultLine_ = lineNo;
        }
    } else if (b.keep) {
        int other = builder_.Names().Find(b.name);
        if (other != writer::NameTree::None) {
            Error({lineNo, static_cast<unsigned>(from + 1)}, "the section " + Shown(writer::UpperCased(b.name)) +
                                                    " is already defined at line " +
                                                    std::to_string(sectionLines_[static_cast<std::size_t>(other)]));
            b.keep = false;
        }
    }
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
        Heading(cps, 8, lineNo, true);
    } else if (word(U"wide") && cps.size() == 5) {
        wide_ = true;
    } else if (cps.size() == 1) {
        Error({lineNo, 1}, "a section heading needs a name");
    } else {
        Error({lineNo, 1}, "unknown directive; a heading is '# NAME', and \\# starts a line of text with #");
    }
}

void Compiler::BodyLine(Text line, bool blank, bool endsLine, Pos end) {
    Building& b = *section_;
    if (blank) {
        b.blankLines.push_back(end);
        return;
    }
    for (Pos p : b.blankLines) b.text.Put(helpdb::MarkLineEnd, p);
    b.blankLines.clear();
    b.text.Append(line);
    if (endsLine) b.text.Put(helpdb::MarkLineEnd, end);
}

void Compiler::Line(std::string_view raw) {
    if (lineNo_ == 0 && raw.substr(0, ByteOrderMark.size()) == ByteOrderMark) raw.remove_prefix(ByteOrderMark.size());
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const unsigned lineNo = ++lineNo_;
    std::vector<char32_t> cps = Decode(raw, lineNo);
    const Pos end{lineNo, static_cast<unsigned>(cps.size() + 1)};
    bool fence = cps.size() == 3 && cps[0] == '`' && cps[1] == '`' && cps[2] == '`';
    if (inVerbatim_) {
        if (fence) {
            inVerbatim_ = false;
            return;
        }
        Text line;
        Verbatim(cps, lineNo, line);
        BodyLine(std::move(line), false, true, end);
        return;
    }
    if (!cps.empty() && cps[0] == ';') return;
    if (!cps.empty() && cps[0] == '#') {
        Directive(cps, lineNo);
        return;
    }
    if (!section_) {
        if (!cps.empty() && !reportedStray_) {
            Error({lineNo, 1}, "text before the first section heading");
            reportedStray_ = true;
        }
        return;
    }
    if (fence) {
        inVerbatim_ = true;
        fenceLine_ = lineNo;
        return;
    }
    Text line;
    bool continued = false;
    Inline(cps, 0, cps.size(), lineNo, false, line, continued);
    BodyLine(std::move(line), cps.empty(), !continued, end);
}

// Rows as the viewer draws them: its 78th character would be lost.
void Compiler::CheckRows(const Text& text) {
    unsigned cells = 0;
    for (std::size_t i = 0; i < text.bytes.size(); ++i) {
        std::uint8_t c = static_cast<std::uint8_t>(text.bytes[i]);
        if (c == helpdb::MarkLineEnd) {
            cells = 0;
            continue;
        }
        if (c == helpdb::MarkText || c == helpdb::MarkLink || c == helpdb::MarkTextAlt || c == helpdb::MarkAccent)
            continue;
        Pos p = text.at[i];
        if (c == helpdb::MarkHex) i += 2;
        if (cells == helpdb::RowCells) {
            longRows_.push_back({Diagnostic::Kind::Error, file_, p.line, p.column,
                                 "the line is longer than 77 characters; the viewer shows 77"});
            // Report a row once: skip to its end.
            while (i + 1 < text.bytes.size() && static_cast<std::uint8_t>(text.bytes[i + 1]) != helpdb::MarkLineEnd)
                ++i;
            continue;
        }
        ++cells;
    }
}

void Compiler::EndSection() {
    if (!section_) return;
    Building b = std::move(*section_);
    section_.reset();
    CheckRows(b.text);
    const std::string what = b.isDefault ? "the default section" : "the section " + Shown(b.name);
    const std::string& text = b.text.bytes;
    bool fits = true;
    if (text.size() > helpdb::TextRegionSize) {
        Error(b.at, what + " takes " + std::to_string(text.size()) + " bytes; the viewer holds at most 16384");
        fits = false;
    } else if (text.size() > helpdb::LengthMask) {
        auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        std::size_t coded = writer::LzssEncode({p, text.size()}).size();
        if (coded > helpdb::LengthMask) {
            Error(b.at, what + " takes " + std::to_string(coded) +
                            " bytes even compressed; a data file stores at most 16383");
            fits = false;
        }
    }
    if (!b.keep) return;
    // After an error nothing is written: only the names are kept, for the
    // checks still to come.
    const std::string_view kept = errors_ == 0 && fits ? std::string_view(text) : std::string_view();
    try {
        if (b.isDefault) {
            builder_.SetDefault(kept);
        } else {
            builder_.Add(b.name, kept);
            sectionLines_.push_back(b.at.line);
        }
    } catch (const std::invalid_argument& e) {
        Error(b.at, e.what());
    }
}

Compiled Compiler::Finish() {
    if (inVerbatim_) Error({fenceLine_, 1}, "the ``` block is not closed");
    EndSection();
    if (!sawSection_)
        Warning({0, 0}, "no section at all: the data file shows only an empty page");
    else if (!defaultLine_)
        Warning({0, 0}, "no #default section: a name that matches nothing shows an empty page");

    // A link is good when the viewer's walk reaches a section by it, by its
    // whole text or by the longest start of it that names one.
    for (const Link& link : links_)
        if (builder_.Names().LongestPrefix(link.text) == writer::NameTree::None)
            Warning(link.at, "no section is named " + Shown(writer::UpperCased(link.text)) +
                                 " or by a start of it: the link leads to the default section");

    if (!wide_)
        for (Diagnostic& d : longRows_) {
            ++errors_;
            result_.diagnostics.push_back(std::move(d));
        }
    if (errors_ == 0) result_.data = builder_.Finish();
    return std::move(result_);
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

Compiled Compile(std::string_view utf8, const std::string& file) {
    Compiler compiler(file);
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::size_t end = std::min(utf8.find('\n', pos), utf8.size());
        compiler.Line(utf8.substr(pos, end - pos));
        pos = end + 1;
    }
    return compiler.Finish();
}

Compiled Compile(std::istream& utf8, const std::string& file) {
    Compiler compiler(file);
    for (std::string line; std::getline(utf8, line);) compiler.Line(line);
    if (utf8.bad()) compiler.Error({0, 0}, "the source could not be read to its end");
    return compiler.Finish();
}

unsigned WidestRow(std::string_view text) {
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '); };
    unsigned widest = 0, cells = 0;
    for (std::size_t p = 0; p < text.size();) {
        const helpdb::TextItem item = helpdb::ReadTextItem(p, byteAt);
        if (item.kind == helpdb::TextItem::LineEnd)
            cells = 0;
        else if (item.kind == helpdb::TextItem::Character)
            widest = std::max(widest, ++cells);
    }
    return widest;
}

}  // namespace hc
