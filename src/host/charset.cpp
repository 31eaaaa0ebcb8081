#include "host/charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

#include "writer/ascii.h"
#include "writer/cp866.h"

namespace host {
namespace {

// Decode returns Replacement for bytes it cannot read, and ToCp866 and WhyNotCp866 take it to mean
// that, so a U+FFFD really present in a text counts as unreadable too.
constexpr char32_t NoBreakSpace = 0x00A0, Replacement = 0xFFFD;

// Cyrillic in Latin letters, for terminals and files whose set has none: the
// capital letter, its transliteration in text, and the one letter that
// stands for it in a screen cell (where the page's layout allows no more).
// The small letters follow the capitals.
struct Transliteration {
    char32_t capital;
    // For a small letter ForText lowers every character of this: Щ gives "Shch", щ gives "shch".
    const char* text;
    // Not always the first letter of the text: Ю is "Yu" in text but U in a cell.
    char cell;
};
constexpr Transliteration Transliterations[] = {
    {U'А', "A", 'A'},  {U'Б', "B", 'B'},  {U'В', "V", 'V'},     {U'Г', "G", 'G'},  {U'Д', "D", 'D'},
    {U'Е', "E", 'E'},  {U'Ё', "Yo", 'E'}, {U'Ж', "Zh", 'Z'},    {U'З', "Z", 'Z'},  {U'И', "I", 'I'},
    {U'Й', "J", 'J'},  {U'К', "K", 'K'},  {U'Л', "L", 'L'},     {U'М', "M", 'M'},  {U'Н', "N", 'N'},
    {U'О', "O", 'O'},  {U'П', "P", 'P'},  {U'Р', "R", 'R'},     {U'С', "S", 'S'},  {U'Т', "T", 'T'},
    {U'У', "U", 'U'},  {U'Ф', "F", 'F'},  {U'Х', "Kh", 'H'},    {U'Ц', "Ts", 'C'}, {U'Ч', "Ch", 'C'},
    {U'Ш', "Sh", 'S'}, {U'Щ', "Shch", 'S'}, {U'Ъ', "\"", '"'},  {U'Ы', "Y", 'Y'},  {U'Ь', "'", '\''},
    {U'Э', "E", 'E'},  {U'Ю', "Yu", 'U'}, {U'Я', "Ya", 'A'},    {U'Є', "Ye", 'E'}, {U'Ї', "Yi", 'I'},
    {U'Ў', "U", 'U'},
};

// The PC's other glyphs where the set lacks them: the VT100 line-drawing
// letter that draws the glyph (0: none), and the nearest ASCII. Double and
// single lines alike become the single lines of the alternate set.
struct StandIn {
    char32_t glyph;
    // Used as an index into LineDrawing::byLetter; where the terminal gives no byte for the
    // letter, the ASCII column is shown.
    char line;
    char ascii;
};
constexpr StandIn StandIns[] = {
    {U'─', 'q', '-'}, {U'═', 'q', '-'}, {U'│', 'x', '|'}, {U'║', 'x', '|'},
    {U'┌', 'l', '+'}, {U'╔', 'l', '+'}, {U'╓', 'l', '+'}, {U'╒', 'l', '+'},
    {U'┐', 'k', '+'}, {U'╗', 'k', '+'}, {U'╖', 'k', '+'}, {U'╕', 'k', '+'},
    {U'└', 'm', '+'}, {U'╚', 'm', '+'}, {U'╙', 'm', '+'}, {U'╘', 'm', '+'},
    {U'┘', 'j', '+'}, {U'╝', 'j', '+'}, {U'╜', 'j', '+'}, {U'╛', 'j', '+'},
    {U'├', 't', '+'}, {U'╠', 't', '+'}, {U'╟', 't', '+'}, {U'╞', 't', '+'},
    {U'┤', 'u', '+'}, {U'╣', 'u', '+'}, {U'╢', 'u', '+'}, {U'╡', 'u', '+'},
    {U'┬', 'w', '+'}, {U'╦', 'w', '+'}, {U'╥', 'w', '+'}, {U'╤', 'w', '+'},
    {U'┴', 'v', '+'}, {U'╩', 'v', '+'}, {U'╨', 'v', '+'}, {U'╧', 'v', '+'},
    {U'┼', 'n', '+'}, {U'╬', 'n', '+'}, {U'╫', 'n', '+'}, {U'╪', 'n', '+'},
    {U'░', 'a', '#'}, {U'▒', 'a', '#'}, {U'▓', 'a', '#'},
    {U'█', '0', '#'}, {U'▄', '0', '#'}, {U'▀', '0', '#'}, {U'▌', '0', '#'}, {U'▐', '0', '#'}, {U'■', '0', '#'},
    {U'↑', '-', '^'}, {U'▲', '-', '^'}, {U'↓', '.', 'v'}, {U'▼', '.', 'v'},
    {U'→', '+', '>'}, {U'▸', '+', '>'}, {U'►', '+', '>'}, {U'←', ',', '<'}, {U'◂', ',', '<'}, {U'◄', ',', '<'},
    {U'°', 'f', 'o'}, {U'∙', '~', '.'}, {U'·', '~', '.'}, {U'•', '~', 'o'}, {U'♦', '`', '*'},
    {U'☺', 0, 'o'},   {U'☻', 0, 'o'},   {U'♥', 0, '*'},   {U'♣', 0, '*'},   {U'♠', 0, '*'},
    {U'◘', 0, '#'},   {U'○', 0, 'o'},   {U'◙', 0, '#'},   {U'♂', 0, '*'},   {U'♀', 0, '*'},
    {U'♪', 0, '*'},   {U'♫', 0, '*'},   {U'☼', 0, '*'},   {U'↕', 0, '|'},   {U'‼', 0, '!'},
    {U'¶', 0, 'P'},   {U'§', 0, 'S'},   {U'▬', 0, '-'},   {U'↨', 0, '|'},   {U'∟', 0, 'L'},
    {U'↔', 0, '-'},   {U'⌂', 0, '^'},   {U'√', 0, 'v'},   {U'№', 0, 'N'},   {U'¤', 0, '*'},
};

// The small letters а to я lie 20h above their capitals, the further ones from U+0450 lie 50h
// above: ё, U+0451, gives Ё, U+0401. Anything else comes back unchanged.
char32_t CapitalOf(char32_t c) {
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
    return c;
}

const Transliteration* TransliterationOf(char32_t c) {
    const char32_t capital = CapitalOf(c);
    for (const auto& t : Transliterations)
        if (t.capital == capital) return &t;
    return nullptr;
}

const StandIn* StandInOf(char32_t c) {
    for (const auto& s : StandIns)
        if (s.glyph == c) return &s;
    return nullptr;
}

// tolower takes values of unsigned char, so a negative char must not reach it.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Judged by the lead byte alone; 0 for a continuation byte (80h to BFh) and for F8h and above,
// which begin no character.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Case, hyphens and underscores do not count, so "utf8", "UTF-8" and "utf_8" are all the same
// name.
bool IsUtf8Name(std::string_view name) {
    std::string plain;
    for (char c : name)
        if (c != '-' && c != '_') plain += writer::AsciiUpper(c);
    return plain == "UTF8";
}

// Each byte of a single-byte set through iconv; nullopt when iconv does not
// know the set, a byte starts a longer character, or the set is no ASCII
// extension.
std::optional<std::array<char32_t, 256>> SingleByteTable(const std::string& codeset) {
    // Naming the byte order keeps iconv from writing a byte order mark ahead of the character, and
    // lets the four bytes be put together alike on every machine.
    iconv_t cd = ::iconv_open("UTF-32LE", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::array<char32_t, 256> table{};
    bool single = true;
    // Byte 0 is left out: a 0 in the table means that the byte has no character. The converter is
    // reset for each byte so that none depends on the one before.
    for (unsigned b = 1; b < 256 && single; ++b) {
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        // Room for two characters, so that a byte which yields more than one can be told from a
        // plain one.
        unsigned char out[8];
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        if (::iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == EINVAL) single = false;  // the start of a longer character
            continue;
        }
        // No character, or more than one, leaves the entry at 0.
        if (sizeof out - outLeft != 4) continue;
        table[b] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    }
    ::iconv_close(cd);
    // Encode and Decode pass bytes below 80h straight through, which is right only if the set
    // agrees with ASCII. An EBCDIC set, where 41h is not A, is refused here.
    for (unsigned b = 0x20; b < 0x7F; ++b)
        if (table[b] != b) single = false;
    if (!single) return std::nullopt;
    return table;
}

Charset& Chosen() {
    static Charset chosen;
    return chosen;
}

}  // namespace

Charset::Charset() = default;

Charset::Charset(std::string_view codeset) {
    if (IsUtf8Name(codeset)) return;
    utf8_ = false;
    auto table = SingleByteTable(std::string(codeset));
    // Done before the table is looked at, so a set that iconv cannot supply still works as plain
    // ASCII, with substitutes for the rest.
    for (unsigned b = 1; b < 0x80; ++b) toUnicode_[b] = b;
    if (!table) return;
    for (unsigned b = 0x80; b < 256; ++b) {
        const char32_t c = (*table)[b];
        if (c == 0 || (c >= 0x80 && c < 0xA0)) continue;  // C1 controls are no glyphs
        toUnicode_[b] = c;
        fromUnicode_.emplace_back(c, static_cast<std::uint8_t>(b));
    }
    // Encode searches this by halves and needs it in order of character. If two bytes share a
    // character, the lower byte comes first and is the one used.
    std::sort(fromUnicode_.begin(), fromUnicode_.end());
}

// Empty when the set lacks the character; surrogates and values beyond U+10FFFF are lacking in
// UTF-8 as well.
std::string Charset::Encode(char32_t c) const {
    std::string out;
    if (utf8_) {
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return out;
        cp866::AppendUtf8(out, c);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        // The stored bytes are all 80h or more, so a pair with byte 0 sorts just before the first
        // entry for c.
        auto at = std::lower_bound(fromUnicode_.begin(), fromUnicode_.end(), std::make_pair(c, std::uint8_t{0}));
        if (at != fromUnicode_.end() && at->first == c) out += static_cast<char>(at->second);
    }
    return out;
}

// Needs i within the bytes and moves it past what was read. nullopt means that the bytes end
// inside a character that could still be completed; i then stays, so the caller can try again with
// more.
std::optional<char32_t> Charset::Decode(std::string_view bytes, std::size_t& i) const {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80 || (!utf8_ && toUnicode_[lead] != 0)) {
        ++i;
        return lead < 0x80 ? lead : toUnicode_[lead];
    }
    // Bytes of 80h and above that a single-byte set leaves unassigned also get here and are read
    // as UTF-8.
    const std::size_t length = Utf8Length(lead);
    if (length == 0) {
        ++i;
        return Replacement;
    }
    if (bytes.size() - i < length) {
        // If one of the bytes left is no continuation byte, more input would not help, so only the
        // lead byte is given up: E2h 41h gives Replacement and then A, whereas E2h 94h at the end
        // gives nullopt.
        for (std::size_t k = i + 1; k < bytes.size(); ++k)
            if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) {
                ++i;
                return Replacement;
            }
        return std::nullopt;
    }
    // The view stops at the end of this character, so the decoder sees nothing of the next.
    return cp866::DecodeUtf8(bytes.substr(0, i + length), i).value_or(Replacement);
}

std::string Charset::ToUtf8(std::string_view bytes) const {
    if (utf8_) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        // A byte without a character is copied as it is.
        if (b < 0x80 || toUnicode_[b] == 0)
            out += byte;
        else
            cp866::AppendUtf8(out, toUnicode_[b]);
    }
    return out;
}

CellGlyph Charset::ForCell(char32_t glyph) const {
    // Tested before Encode, so that a cell gets an ordinary space even where the set has the
    // no-break one; ForText keeps it there.
    if (glyph == NoBreakSpace) return {U' '};
    if (!Encode(glyph).empty()) return {glyph};
    // One cell holds one character, so ж becomes z here where ForText gives "zh".
    if (auto* t = TransliterationOf(glyph)) return {static_cast<char32_t>(glyph == t->capital ? t->cell : Lower(t->cell))};
    if (auto* s = StandInOf(glyph)) return {static_cast<char32_t>(s->ascii), s->line};
    return {U'?'};
}

std::string Charset::ForText(char32_t glyph) const {
    if (std::string bytes = Encode(glyph); !bytes.empty()) return bytes;
    if (glyph == NoBreakSpace) return " ";
    if (auto* t = TransliterationOf(glyph)) {
        std::string text = t->text;
        if (glyph != t->capital) std::transform(text.begin(), text.end(), text.begin(), Lower);
        return text;
    }
    if (auto* s = StandInOf(glyph)) return std::string(1, s->ascii);
    return "?";
}

std::string Charset::FromCp866Text(std::string_view cp866) const {
    std::string out;
    for (char byte : cp866) {
        switch (byte) {
        // These controls keep their effect in text; every other byte, the remaining controls
        // included, is looked up as a glyph.
        case '\r': case '\n': case '\t': case '\f': case '\a': out += byte; break;
        default: out += ForText(cp866::Glyph(static_cast<std::uint8_t>(byte)));
        }
    }
    return out;
}

// All or nothing: the first character that fails ends the conversion, and badAt, if given, gets
// the offset of its first byte. It is not written on success.
std::optional<std::string> Charset::ToCp866(std::string_view text, std::size_t* badAt) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const std::optional<char32_t> c = Decode(text, i);
        std::optional<std::uint8_t> byte;
        // Controls keep their value. A character cut off by the end of the text gives no byte
        // either, which ends the loop although i has not moved.
        if (c && *c != Replacement) byte = *c < 0x20 ? static_cast<std::uint8_t>(*c) : cp866::FromUnicode(*c);
        if (!byte) {
            if (badAt) *badAt = at;
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

// Expects the set, the text and the offset of a failed ToCp866. Decoding again at that offset
// tells unreadable bytes from a character that the code page lacks, and finds where that character
// ends so it can be quoted. The message counts bytes from 1.
std::string WhyNotCp866(const Charset& set, std::string_view what, std::string_view text, std::size_t badAt) {
    std::size_t end = badAt;
    if (const auto c = set.Decode(text, end); !c || *c == Replacement)
        return std::string(what) + " is not valid " + (set.IsUtf8() ? "UTF-8" : "text of the locale's character set") +
               " at byte " + std::to_string(badAt + 1);
    return std::string(what) + " has a character that code page 866 lacks: \"" +
           std::string(text.substr(badAt, end - badAt)) + "\"";
}

const Charset& LocaleCharset() { return Chosen(); }

// nl_langinfo reports the locale that setlocale has put in force, so that call has to come first.
void UseLocaleCharset() { Chosen() = Charset(nl_langinfo(CODESET)); }

LineDrawing LineDrawing::From(const char* enacs, const char* smacs, const char* rmacs, const char* acsc) {
    // terminfo gives -1 for a string it cancels.
    auto given = [](const char* s) { return s && s != reinterpret_cast<const char*>(-1) && *s; };
    LineDrawing drawing;
    // Without both the switch-on string and the letter map no line can be drawn, so nothing is
    // filled in.
    if (!given(smacs) || !given(acsc)) return drawing;
    if (given(enacs)) drawing.enable = enacs;
    drawing.enter = smacs;
    if (given(rmacs)) drawing.leave = rmacs;
    // The map is pairs of a VT100 letter and the byte that draws it here: "qD" sends D for q. An
    // odd character at the end is ignored.
    for (const char* p = acsc; p[0] && p[1]; p += 2) {
        const unsigned char letter = static_cast<unsigned char>(p[0]);
        if (letter < drawing.byLetter.size()) drawing.byLetter[letter] = p[1];
    }
    return drawing;
}

CellBytes ForCell(const Charset& set, const LineDrawing& lines, char32_t glyph) {
    const CellGlyph g = set.ForCell(glyph);
    if (const char line = g.lineDrawing ? lines.byLetter[static_cast<unsigned char>(g.lineDrawing)] : 0)
        return {std::string(1, line), true};
    return {set.Encode(g.character)};
}

// The alternate set is switched on only at the start of a run of line cells and off before the
// next other character. The caller has to call End after the last cell, or the terminal stays in
// the alternate set.
void CellText::Append(std::string& out, char32_t glyph) {
    const CellBytes cell = ForCell(set_, lines_, glyph);
    if (cell.lineDrawing) {
        if (!inLines_) out += lines_.enter;
        inLines_ = true;
        out += cell.bytes;
        return;
    }
    End(out);
    // In the other mode the glyph itself is sent, as UTF-8 if the set has no byte for it.
    if (lacking_ == Lacking::StandIn) {
        out += cell.bytes;
    } else if (std::string bytes = set_.Encode(glyph); !bytes.empty()) {
        out += bytes;
    } else {
        cp866::AppendUtf8(out, glyph);
    }
}

// Adds nothing outside a run, so it may be called at any time.
void CellText::End(std::string& out) {
    if (inLines_) out += lines_.leave;
    inLines_ = false;
}

}  // namespace host
