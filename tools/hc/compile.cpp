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

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string shown;
    if (c >= 0x20) cp866::AppendUtf8(shown, c);
    return shown.empty() ? buf : std::string(buf) + " '" + shown + "'";
}

std::string Shown(const std::string& cp866Bytes) { return cp866::ToUtf8(cp866Bytes); }

// Where a message points: the line, and the character in it.
struct Pos {
    unsigned line = 0, column = 0;
};

// Bytes of text that stand for themselves, one cell each: printable ASCII
// but the backslash, and in the body the brackets and braces of markup.
struct PlainBytes {
    bool body[256] = {}, heading[256] = {};
    constexpr PlainBytes() {
        for (unsigned b = 0x20; b < 0x7F; ++b) heading[b] = body[b] = b != '\\';
        for (unsigned char b : {'[', ']', '{', '}'}) body[b] = false;
    }
};
constexpr PlainBytes Plain;

// A section's text as it is written, with its rows measured as the viewer
// draws them (its 78th character would be lost), so that a row too long is
// found as its bytes come and no position is kept for any byte.
struct SectionText {
    static constexpr std::size_t None = std::string::npos;
    std::string bytes;
    unsigned cells = 0;     // of the row so far
    unsigned digits = 0;    // of a hexadecimal escape, still to come
    bool reported = false;  // the row is too long: the rest of it is not counted

    // True when the byte is the first character past the row's width.
    bool Put(std::uint8_t c) {
        bytes += static_cast<char>(c);
        if (digits) return --digits, false;
        if (reported) {
            if (c == helpdb::MarkLineEnd) reported = false, cells = 0;
            return false;
        }
        if (c == helpdb::MarkLineEnd) return cells = 0, false;
        if (c == helpdb::MarkText || c == helpdb::MarkLink || c == helpdb::MarkTextAlt || c == helpdb::MarkAccent)
            return false;
        if (c == helpdb::MarkHex) digits = 2;
        if (cells == helpdb::RowCells) return reported = true;
        ++cells;
        return false;
    }
    // Bytes that each take a cell: the index of the first past the row's
    // width, or None.
    std::size_t PutCells(std::string_view run) {
        bytes += run;
        std::size_t i = 0;
        for (; digits && i < run.size(); ++i) --digits;
        if (reported || i == run.size()) return None;
        const std::size_t room = helpdb::RowCells - cells;
        if (run.size() - i <= room) {
            cells += static_cast<unsigned>(run.size() - i);
            return None;
        }
        cells = helpdb::RowCells;
        reported = true;
        return i + room;
    }
};

// The section being read: its heading, then its lines as they come. Blank
// lines wait until a line with text follows, as those at the end are dropped.
struct Building {
    bool isDefault = false;
    bool keep = true;  // false after an error in its heading: checked, never written
    std::string name;  // as written, code page 866
    Pos at;
    SectionText text;
    unsigned blankLines = 0;
};

struct Link {
    std::string text;
    Pos at;
};

// The line being compiled is read as UTF-8 bytes; what the compiler says
// about it names the character by its place among the line's characters,
// counted only when a message needs it. Offsets below are bytes of the line.
class Compiler {
public:
    explicit Compiler(const std::string& file) : file_(file) {}

    void Line(std::string_view raw);
    Compiled Finish();
    void Error(Pos p, std::string message) { Add(Diagnostic::Kind::Error, p, std::move(message)); }

private:
    void Error(std::size_t at, std::string message) { Error(At(at), std::move(message)); }
    void Warning(Pos p, std::string message) { Add(Diagnostic::Kind::Warning, p, std::move(message)); }
    void Add(Diagnostic::Kind kind, Pos p, std::string message) {
        if (kind == Diagnostic::Kind::Error) ++errors_;
        result_.diagnostics.push_back({kind, file_, p.line, p.column, std::move(message)});
    }
    // The position of the byte at `at` of the current line.
    Pos At(std::size_t at);
    // The character at `at`, and the offset past it.
    char32_t CharAt(std::size_t at, std::size_t& next) const;

    void Decode(std::string_view raw);
    void Directive();
    void Heading(std::size_t from, bool isDefault);
    std::optional<std::string> Name(std::size_t from, std::size_t to);
    void Inline(std::size_t from, std::size_t to, bool heading, bool& continued);
    struct InlineLine;
    std::size_t PutRun(InlineLine& line, std::size_t from, const bool* plain);
    std::size_t Escape(InlineLine& line, std::size_t i);
    std::size_t CodeEscape(InlineLine& line, std::size_t i);
    void OpenLink(InlineLine& line, std::size_t at);
    void CloseLink(InlineLine& line, std::size_t at);
    void OpenAccent(InlineLine& line, std::size_t at);
    void CloseAccent(InlineLine& line, std::size_t at);
    void Tab(InlineLine& line, std::size_t at);
    struct Markup {
        char character;
        void (Compiler::*handle)(InlineLine&, std::size_t);
    };
    static const Markup MarkupTable[];
    void Verbatim();
    std::optional<std::string> Map(char32_t c, std::size_t at);
    void Put(std::uint8_t b, std::size_t at) {
        if (section_->text.Put(b)) LongRow(at);
    }
    void PutShown(std::uint8_t b, std::size_t at);
    unsigned PutChar(char32_t c, std::size_t at, std::string* linkText);
    void LongRow(std::size_t at);
    void PutBlankLines();
    void EndSection();
    void Write(const Building& b);

    std::string file_;
    Compiled result_;
    std::size_t errors_ = 0;
    writer::DataFileBuilder builder_;
    std::vector<unsigned> sectionLines_;  // by the builder's section index
    unsigned defaultLine_ = 0;
    std::optional<Building> section_;
    std::string spare_;  // the room of the last section's text
    std::string run_;    // the bytes of PutRun's characters
    bool sawSection_ = false;
    bool wide_ = false;
    std::vector<Diagnostic> longRows_;  // errors unless a #wide comes
    std::vector<Link> links_;
    std::unordered_set<char32_t> substituted_;
    unsigned lineNo_ = 0;
    std::string_view line_;  // without its line end and trailing white space
    std::size_t countedTo_ = 0;  // the characters of line_ before this offset...
    unsigned counted_ = 0;       // ...are so many
    bool inVerbatim_ = false;
    unsigned fenceLine_ = 0;
    bool reportedStray_ = false;
};

Pos Compiler::At(std::size_t at) {
    // Messages mostly come in the order of their places: count on from the last.
    if (at < countedTo_) countedTo_ = counted_ = 0;
    for (; countedTo_ < at; ++countedTo_) counted_ += !IsContinuation(static_cast<unsigned char>(line_[countedTo_]));
    return {lineNo_, counted_ + 1};
}

char32_t Compiler::CharAt(std::size_t at, std::size_t& next) const {
    // The line is checked whole by Decode: every sequence is whole and valid.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line_[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return next = at + 1, lead;
    if (lead < 0xE0) return next = at + 2, char32_t(lead & 0x1F) << 6 | (byte(at + 1) & 0x3F);
    if (lead < 0xF0)
        return next = at + 3, char32_t(lead & 0x0F) << 12 | char32_t(byte(at + 1) & 0x3F) << 6 | (byte(at + 2) & 0x3F);
    return next = at + 4, char32_t(lead & 0x07) << 18 | char32_t(byte(at + 1) & 0x3F) << 12 |
                              char32_t(byte(at + 2) & 0x3F) << 6 | (byte(at + 3) & 0x3F);
}

// Checks the line's UTF-8; a line that is not valid is taken as empty.
void Compiler::Decode(std::string_view raw) {
    line_ = raw;
    countedTo_ = counted_ = 0;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char lead = static_cast<unsigned char>(raw[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Two bytes, as every Cyrillic letter: C2..DF (C0 and C1 would be
        // overlong) and a continuation byte.
        if (lead >= 0xC2 && lead < 0xE0 && i + 1 < raw.size() && IsContinuation(static_cast<unsigned char>(raw[i + 1]))) {
            i += 2;
            continue;
        }
        const std::size_t at = i;
        if (!cp866::DecodeUtf8(raw, i)) {
            Error(at, "the line is not valid UTF-8");
            line_ = {};
            return;
        }
    }
    // Trailing white space is invisible in an editor and shows nothing.
    while (!line_.empty() && (line_.back() == ' ' || line_.back() == '\t')) {
        // ... unless it is the escaped blank of "\ " at the very end.
        if (line_.back() == ' ' && line_.size() >= 2 && line_[line_.size() - 2] == '\\') break;
        line_.remove_suffix(1);
    }
}

// The code page 866 bytes of a source character: itself, or the stand-in of
// a typographic character, which is warned about once per file.
std::optional<std::string> Compiler::Map(char32_t c, std::size_t at) {
    if (std::optional<std::uint8_t> b = cp866::FromUnicode(c)) return std::string(1, static_cast<char>(*b));
    std::string_view standIn = cp866::NearestTypographic(c);
    if (!standIn.empty()) {
        if (substituted_.insert(c).second)
            Warning(At(at), "the character " + CodePoint(c) + " is not in code page 866: written as '" +
                                std::string(standIn) + "' here and wherever else it stands in this file");
        return std::string(standIn);
    }
    std::string message = "the character " + CodePoint(c) + " is not in code page 866";
    if (std::string_view instead = cp866::Suggestion(c); !instead.empty())
        message += "; write '" + std::string(instead) + "' instead";
    Error(at, std::move(message));
    return std::nullopt;
}

void Compiler::LongRow(std::size_t at) {
    const Pos p = At(at);
    longRows_.push_back(
        {Diagnostic::Kind::Error, file_, p.line, p.column, "the line is longer than 77 characters; the viewer shows 77"});
}

// A byte to be shown as a character: a mark becomes a hexadecimal escape of
// itself.
void Compiler::PutShown(std::uint8_t b, std::size_t at) {
    if (!helpdb::IsMark(b)) return Put(b, at);
    const std::string digits = writer::Hex2(b);
    Put(helpdb::MarkHex, at);
    Put(static_cast<std::uint8_t>(digits[0]), at);
    Put(static_cast<std::uint8_t>(digits[1]), at);
}

// The bytes for one source character, and the cells they take.
unsigned Compiler::PutChar(char32_t c, std::size_t at, std::string* linkText) {
    if (c < 0x20 && c != '\t') {
        Error(at, "a control character (" + CodePoint(c) + "); write \\xHH to show a code");
        return 0;
    }
    // Nearly every character is one of code page 866's own: its byte alone.
    if (const std::optional<std::uint8_t> b = cp866::FromUnicode(c)) {
        PutShown(*b, at);
        if (linkText) *linkText += static_cast<char>(*b);
        return 1;
    }
    std::optional<std::string> bytes = Map(c, at);
    if (!bytes) return 0;
    for (char raw : *bytes) PutShown(static_cast<std::uint8_t>(raw), at);
    if (linkText) *linkText += *bytes;
    return static_cast<unsigned>(bytes->size());
}

void Compiler::Verbatim() {
    unsigned cells = 0;
    for (std::size_t i = 0, next; i < line_.size(); i = next) {
        const char32_t c = CharAt(i, next);
        if (c == '\t') {
            do {
                Put(' ', i);
            } while (++cells % TabStop != 0);
            continue;
        }
        cells += PutChar(c, i, nullptr);
    }
}

// A line of text as it is read: the link and the accent open on it.
struct Compiler::InlineLine {
    InlineLine(std::size_t to, bool heading, SectionText& out) : to(to), heading(heading), out(out) {}

    std::size_t to;
    bool heading;
    SectionText& out;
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
    {'[', &Compiler::OpenLink},
    {']', &Compiler::CloseLink},
    {'{', &Compiler::OpenAccent},
    {'}', &Compiler::CloseAccent},
};

// The code page 866 byte of a character of two UTF-8 bytes when it takes
// a cell as itself (no mark), else 0.
std::uint8_t TwoByteCell(unsigned char lead, unsigned char next) {
    const std::uint8_t b = cp866::FromUnicodeTable.Get(char32_t(lead & 0x1F) << 6 | (next & 0x3F));
    return helpdb::IsMark(b) ? 0 : b;
}

// Characters that each write one byte of a cell, from `from` on: plain ASCII
// and the letters of two bytes. Returns where they end.
std::size_t Compiler::PutRun(InlineLine& line, std::size_t from, const bool* plain) {
    std::size_t i = from;
    run_.clear();
    while (i < line.to) {
        const unsigned char b = static_cast<unsigned char>(line_[i]);
        if (plain[b]) {
            run_ += static_cast<char>(b);
            ++i;
        } else if (b >= 0xC2 && b < 0xE0) {  // whole and valid: Decode saw to it
            const std::uint8_t cell = TwoByteCell(b, static_cast<unsigned char>(line_[i + 1]));
            if (!cell) break;
            run_ += static_cast<char>(cell);
            i += 2;
        } else {
            break;
        }
    }
    if (i == from) return i;
    if (const std::size_t past = line.out.PutCells(run_); past != SectionText::None) {
        // Its place among the run's characters, each a byte of run_.
        std::size_t at = from;
        for (std::size_t k = 0; k < past; ++k) at += static_cast<unsigned char>(line_[at]) < 0x80 ? 1 : 2;
        LongRow(at);
    }
    if (line.inLink) line.linkText += run_;
    line.cells += static_cast<unsigned>(run_.size());
    return i;
}

void Compiler::Inline(std::size_t from, std::size_t to, bool heading, bool& continued) {
    InlineLine line(to, heading, section_->text);
    const bool* plain = heading ? Plain.heading : Plain.body;
    for (std::size_t i = from; i < to;) {
        if (const std::size_t end = PutRun(line, i, plain); end != i) {
            i = end;
            continue;
        }
        const char b = line_[i];
        if (b == '\\') {
            i += Escape(line, i);
            continue;
        }
        const Markup* markup = nullptr;
        if (!heading)
            for (const Markup& m : MarkupTable)
                if (m.character == b) markup = &m;
        if (markup) {
            (this->*markup->handle)(line, i);
            ++i;
        } else if (b == '\t') {
            Tab(line, i);
            ++i;
        } else {
            std::size_t next;
            const char32_t c = CharAt(i, next);
            line.cells += PutChar(c, i, line.Link());
            i = next;
        }
    }
    // Every row of the viewer starts in the text colour: neither may go on.
    if (line.inLink) Error(line.linkAt, "the link does not end on its line");
    if (line.inAccent) Error(line.accentAt, "the accent does not end on its line");
    continued = line.continued;
}

// A backslash at `i`: the bytes it takes.
std::size_t Compiler::Escape(InlineLine& line, std::size_t i) {
    if (i + 1 == line.to) {
        if (line.heading)
            Error(i, "a heading ends on its own line");
        else
            line.continued = true;
        return 1;
    }
    std::size_t next;
    const char32_t d = CharAt(i + 1, next);
    if (d == 'x' || d == 'c') return CodeEscape(line, i);
    if (d == '&') return 2;
    if (IsEscapable(d)) {
        line.cells += PutChar(d, i, line.Link());
        return 2;
    }
    Error(i, "unknown escape \\" + (d > 0x20 && d < 0x7F ? std::string(1, static_cast<char>(d)) : CodePoint(d)) +
                 "; write \\\\ for a backslash");
    return next - i;
}

// \xHH shows the character of code HH; \cHH puts the code itself.
std::size_t Compiler::CodeEscape(InlineLine& line, std::size_t i) {
    const char d = line_[i + 1];
    // Bytes past ASCII are no digits, so a character of several bytes
    // after the letter fails as it would counted in characters.
    const std::optional<std::uint8_t> code =
        i + 3 < line.to ? writer::HexByte(static_cast<unsigned char>(line_[i + 2]), static_cast<unsigned char>(line_[i + 3]))
                        : std::nullopt;
    if (!code) {
        Error(i, std::string("\\") + d + " needs two hexadecimal digits");
        return 2;
    }
    if (d == 'x') {
        // Digits kept as written: the viewer reads either case.
        Put(helpdb::MarkHex, i);
        Put(static_cast<std::uint8_t>(line_[i + 2]), i);
        Put(static_cast<std::uint8_t>(line_[i + 3]), i);
        if (std::string* link = line.Link()) *link += static_cast<char>(*code);
        ++line.cells;
    } else if (line.inLink || line.inAccent) {
        Error(i, "\\c puts a raw code in the text; it has no place inside a link or an accent");
    } else {
        Put(*code, i);
        if (!helpdb::IsMark(*code)) ++line.cells;
    }
    return 4;
}

void Compiler::OpenLink(InlineLine& line, std::size_t at) {
    if (line.inLink) return Error(at, "a link inside a link; write \\[ for the character");
    if (line.lastLinkEnd == line.out.bytes.size())
        Warning(At(at), "two links with nothing between them are shown and followed as one");
    Put(helpdb::MarkLink, at);
    line.inLink = true;
    line.linkAt = At(at);
    line.linkText.clear();
}

void Compiler::CloseLink(InlineLine& line, std::size_t at) {
    if (!line.inLink) return Error(at, "']' without '['; write \\] for the character");
    Put(helpdb::MarkText, at);
    if (line.inAccent) Put(helpdb::MarkAccent, at);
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

void Compiler::OpenAccent(InlineLine& line, std::size_t at) {
    if (line.inLink) return Error(at, "an accent inside a link; write \\{ for the character");
    if (line.inAccent) return Error(at, "an accent inside an accent; write \\{ for the character");
    Put(helpdb::MarkAccent, at);
    line.inAccent = true;
    line.accentAt = At(at);
}

void Compiler::CloseAccent(InlineLine& line, std::size_t at) {
    if (!line.inAccent) return Error(at, "'}' without '{'; write \\} for the character");
    if (line.inLink) return Error(at, "the accent ends inside a link");
    Put(helpdb::MarkText, at);
    line.inAccent = false;
}

// Blanks to the next tab stop, in the link's text too.
void Compiler::Tab(InlineLine& line, std::size_t at) {
    do {
        Put(' ', at);
        if (std::string* link = line.Link()) *link += ' ';
    } while (++line.cells % TabStop != 0);
}

std::optional<std::string> Compiler::Name(std::size_t from, std::size_t to) {
    struct Unit {
        std::uint8_t byte;
        bool escaped;
    };
    std::vector<Unit> units;
    bool ok = true;
    for (std::size_t i = from, next; i < to; i = next) {
        const char32_t c = CharAt(i, next);
        if (c == '\\' && next < to) {
            std::size_t after;
            const char32_t d = CharAt(next, after);
            const std::optional<std::uint8_t> code =
                d == 'c' && i + 3 < to ? writer::HexByte(static_cast<unsigned char>(line_[i + 2]),
                                                         static_cast<unsigned char>(line_[i + 3]))
                                       : std::nullopt;
            if (code) {
                units.push_back({*code, true});
                next = i + 4;
                continue;
            }
            if (!IsEscapable(d)) {
                Error(i, "unknown escape in a section name");
                ok = false;
                next = after;
                continue;
            }
            units.push_back({*cp866::FromUnicode(d), true});
            next = after;
            continue;
        }
        if (c == '\t' || c < 0x20) {
            Error(i, "a control character in a section name");
            ok = false;
            continue;
        }
        if (const std::optional<std::uint8_t> b = cp866::FromUnicode(c))
            units.push_back({*b, false});
        else if (std::optional<std::string> bytes = Map(c, i))
            for (char b : *bytes) units.push_back({static_cast<std::uint8_t>(b), false});
        else
            ok = false;
    }
    while (!units.empty() && units.back().byte == ' ' && !units.back().escaped) units.pop_back();
    std::size_t first = 0;
    while (first < units.size() && units[first].byte == ' ' && !units[first].escaped) ++first;
    std::string name;
    for (std::size_t i = first; i < units.size(); ++i) name += static_cast<char>(units[i].byte);
    if (!ok) return std::nullopt;
    if (name.empty()) {
        Error(from, "a section heading needs a name");
        return std::nullopt;
    }
    if (name.find('\0') != std::string::npos) {
        Error(from, "a section name cannot hold the code 00h");
        return std::nullopt;
    }
    if (name.size() > MaxName) {
        Error(from, "the name has " + std::to_string(name.size()) + " characters; a section name has at most 64");
        return std::nullopt;
    }
    return name;
}

// Shown as the section's first line: the viewer shows the first link mark of
// every section as an accent, so the heading takes that place and no link of
// the text is lost.
void Compiler::Heading(std::size_t from, bool isDefault) {
    EndSection();
    sawSection_ = true;
    Building& b = section_.emplace();
    b.text.bytes = std::move(spare_);
    b.text.bytes.clear();
    b.isDefault = isDefault;
    b.at = {lineNo_, 1};

    // The heading is what follows a bar; without one, the name itself (a
    // default section, which has none, then shows no heading). Only ASCII
    // is looked for, which no byte of another character can be taken for.
    const std::size_t size = line_.size();
    std::size_t bar = size;
    std::size_t nameEnd = size;
    for (std::size_t i = from; i < size; ++i) {
        if (isDefault && line_[i] != ' ') {
            if (line_[i] == '|') bar = i;
            break;
        }
        if (line_[i] == '\\') {
            ++i;
            continue;
        }
        if (line_[i] == '|') {
            bar = nameEnd = i;
            break;
        }
    }
    if (!isDefault) {
        std::optional<std::string> name = Name(from, nameEnd);
        if (name) b.name = *name;
        b.keep = name.has_value();
    }
    // The heading's link mark goes first and is taken back when it has no text.
    Put(helpdb::MarkLink, 0);
    if (!isDefault && bar == size) {
        for (unsigned char c : b.name) PutShown(c, from);
    } else {
        std::size_t start = bar == size ? from : bar + 1;
        while (start < size && line_[start] == ' ') ++start;
        bool continued = false;
        Inline(start, size, true, continued);
    }
    if (b.text.bytes.size() == 1) {
        b.text.bytes.clear();
    } else {
        Put(helpdb::MarkText, 0);
        Put(helpdb::MarkLineEnd, 0);
    }

    if (isDefault) {
        if (defaultLine_) {
            Error(Pos{lineNo_, 1}, "a second #default section; the first is at line " + std::to_string(defaultLine_));
            b.keep = false;
        } else {
            defaultLine_ = lineNo_;
        }
    } else if (b.keep) {
        int other = builder_.Names().Find(b.name);
        if (other != writer::NameTree::None) {
            Error(from, "the section " + Shown(writer::UpperCased(b.name)) + " is already defined at line " +
                            std::to_string(sectionLines_[static_cast<std::size_t>(other)]));
            b.keep = false;
        }
    }
}

void Compiler::Directive() {
    const std::string_view line = line_;
    auto word = [&](std::string_view w) {
        return line.substr(1, w.size()) == w && (line.size() == w.size() + 1 || line[w.size() + 1] == ' ');
    };
    if (line.size() >= 2 && line[1] == ' ') {
        Heading(2, false);
    } else if (word("default")) {
        Heading(8, true);
    } else if (line == "#wide") {
        wide_ = true;
    } else if (line.size() == 1) {
        Error(Pos{lineNo_, 1}, "a section heading needs a name");
    } else {
        Error(Pos{lineNo_, 1}, "unknown directive; a heading is '# NAME', and \\# starts a line of text with #");
    }
}

// The line ends of the blank lines before a line with text.
void Compiler::PutBlankLines() {
    for (; section_->blankLines; --section_->blankLines) Put(helpdb::MarkLineEnd, 0);
}

void Compiler::Line(std::string_view raw) {
    if (lineNo_ == 0 && raw.substr(0, ByteOrderMark.size()) == ByteOrderMark) raw.remove_prefix(ByteOrderMark.size());
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ++lineNo_;
    Decode(raw);
    const bool fence = line_ == "```";
    if (inVerbatim_) {
        if (fence) {
            inVerbatim_ = false;
            return;
        }
        PutBlankLines();
        Verbatim();
        Put(helpdb::MarkLineEnd, 0);
        return;
    }
    if (!line_.empty() && line_[0] == ';') return;
    if (!line_.empty() && line_[0] == '#') {
        Directive();
        return;
    }
    if (!section_) {
        if (!line_.empty() && !reportedStray_) {
            Error(Pos{lineNo_, 1}, "text before the first section heading");
            reportedStray_ = true;
        }
        return;
    }
    if (fence) {
        inVerbatim_ = true;
        fenceLine_ = lineNo_;
        return;
    }
    if (line_.empty()) {
        ++section_->blankLines;
        return;
    }
    PutBlankLines();
    bool continued = false;
    Inline(0, line_.size(), false, continued);
    if (!continued) Put(helpdb::MarkLineEnd, 0);
}

void Compiler::EndSection() {
    if (!section_) return;
    Building b = std::move(*section_);
    section_.reset();
    Write(b);
    // Its room is the next section's, which then seldom grows.
    spare_ = std::move(b.text.bytes);
}

void Compiler::Write(const Building& b) {
    const auto what = [&] { return b.isDefault ? std::string("the default section") : "the section " + Shown(b.name); };
    const std::string& text = b.text.bytes;
    bool fits = true;
    if (text.size() > helpdb::TextRegionSize) {
        Error(b.at, what() + " takes " + std::to_string(text.size()) + " bytes; the viewer holds at most 16384");
        fits = false;
    } else if (text.size() > helpdb::LengthMask) {
        auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        std::size_t coded = writer::LzssEncode({p, text.size()}).size();
        if (coded > helpdb::LengthMask) {
            Error(b.at, what() + " takes " + std::to_string(coded) +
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
    if (inVerbatim_) Error(Pos{fenceLine_, 1}, "the ``` block is not closed");
    EndSection();
    if (!sawSection_)
        Warning({0, 0}, "no section at all: the data file shows only an empty page");
    else if (!defaultLine_)
        Warning({0, 0}, "no #default section: a name that matches nothing shows an empty page");

    // A link is good when the viewer's walk reaches a section by it, by its
    // whole text or by the longest start of it that names one. Links to one
    // section often come together: the walk of the last text is kept.
    const Link* last = nullptr;
    bool lastLeads = false;
    for (const Link& link : links_) {
        if (!last || link.text != last->text) lastLeads = builder_.Names().LongestPrefix(link.text) != writer::NameTree::None;
        last = &link;
        if (!lastLeads)
            Warning(link.at, "no section is named " + Shown(writer::UpperCased(link.text)) +
                                 " or by a start of it: the link leads to the default section");
    }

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
