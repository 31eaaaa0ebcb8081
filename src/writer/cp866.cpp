#include "writer/cp866.h"

#include "core/cp866.h"

namespace cp866 {
namespace {

// What the compiler does with a character code page 866 lacks.
enum class Use {
    Written,    // written in its place without asking: the text reads the same
    Suggested,  // offered in the error message: the author decides
};

struct Nearest {
    char32_t c;
    std::string_view with;
    Use use;
};

// The nearest characters code page 866 has. Man pages take every one of
// them, as they have no author to ask.
constexpr Nearest StandIns[] = {
    // Quotation marks, dashes and the ellipsis of Russian text.
    {U'«', "\"", Use::Written}, {U'»', "\"", Use::Written}, {U'„', "\"", Use::Written},
    {U'“', "\"", Use::Written}, {U'”', "\"", Use::Written}, {U'—', "-", Use::Written},
    {U'–', "-", Use::Written},   {U'…', "...", Use::Written}, {U'’', "'", Use::Written},
    {U'‘', "'", Use::Written},
    // Hyphens, minus, primes, spaces.
    {U'‐', "-", Use::Suggested}, {U'‑', "-", Use::Suggested}, {U'‒', "-", Use::Suggested},
    {U'−', "-", Use::Suggested}, {U'‚', "'", Use::Suggested}, {U'′', "'", Use::Suggested},
    {U'″', "\"", Use::Suggested}, {U'´', "'", Use::Suggested}, {U'\u2002', " ", Use::Suggested},
    {U'\u2003', " ", Use::Suggested}, {U'\u2007', " ", Use::Suggested}, {U'\u2009', " ", Use::Suggested},
    {U'\u202F', " ", Use::Suggested},
    // Signs of mathematics and trade.
    {U'×', "x", Use::Suggested}, {U'±', "+-", Use::Suggested}, {U'≤', "<=", Use::Suggested},
    {U'≥', ">=", Use::Suggested}, {U'≠', "!=", Use::Suggested}, {U'∗', "*", Use::Suggested},
    {U'⟨', "<", Use::Suggested}, {U'⟩', ">", Use::Suggested}, {U'€', "EUR", Use::Suggested},
    {U'£', "GBP", Use::Suggested}, {U'₽', "руб.", Use::Suggested}, {U'©', "(c)", Use::Suggested},
    {U'®', "(R)", Use::Suggested}, {U'™', "(TM)", Use::Suggested},
    // Latin letters with marks, as the letters themselves.
    {U'à', "a", Use::Suggested}, {U'á', "a", Use::Suggested}, {U'â', "a", Use::Suggested},
    {U'ä', "a", Use::Suggested}, {U'å', "a", Use::Suggested}, {U'ā', "a", Use::Suggested},
    {U'Ä', "A", Use::Suggested}, {U'Å', "A", Use::Suggested}, {U'ç', "c", Use::Suggested},
    {U'è', "e", Use::Suggested}, {U'é', "e", Use::Suggested}, {U'ê', "e", Use::Suggested},
    {U'ë', "e", Use::Suggested}, {U'É', "E", Use::Suggested}, {U'ï', "i", Use::Suggested},
    {U'í', "i", Use::Suggested}, {U'ñ', "n", Use::Suggested}, {U'ó', "o", Use::Suggested},
    {U'ö', "o", Use::Suggested}, {U'Ö', "O", Use::Suggested}, {U'ø', "o", Use::Suggested},
    {U'ú', "u", Use::Suggested}, {U'ü', "u", Use::Suggested}, {U'ū', "u", Use::Suggested},
    {U'Ü', "U", Use::Suggested}, {U'ß', "ss", Use::Suggested},
    // Ukrainian and Belarusian letters that look like Latin ones.
    {U'і', "i", Use::Suggested}, {U'І', "I", Use::Suggested},
};

const Nearest* Find(char32_t c) {
    for (const Nearest& n : StandIns)
        if (n.c == c) return &n;
    return nullptr;
}

std::string_view With(char32_t c, Use use) {
    const Nearest* n = Find(c);
    return n && n->use == use ? n->with : std::string_view();
}

}  // namespace

std::string_view NearestTypographic(char32_t c) { return With(c, Use::Written); }
std::string_view Suggestion(char32_t c) { return With(c, Use::Suggested); }
std::string_view StandIn(char32_t c) {
    const Nearest* n = Find(c);
    return n ? n->with : std::string_view();
}

char32_t Glyph(std::uint8_t byte) { return core::Cp866Glyphs[byte]; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) AppendUtf8(out, core::Cp866Glyphs[b]);
    return out;
}

std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i) {
    // By the number of continuation bytes: the lead byte's value bits and the
    // least value the form may carry (anything below is overlong).
    static constexpr unsigned char LeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    const std::size_t extra = lead < 0x80 ? 0
                              : (lead & 0xE0) == 0xC0 ? 1
                              : (lead & 0xF0) == 0xE0 ? 2
                              : (lead & 0xF8) == 0xF0 ? 3
                                                      : 4;
    auto bad = [&] {
        ++i;
        return std::nullopt;
    };
    if (extra > 3 || s.size() - i <= extra) return bad();
    char32_t cp = lead & LeadBits[extra];
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return bad();
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < Least[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return bad();
    i += extra + 1;
    return cp;
}

char32_t NextUtf8(std::string_view s, std::size_t& i) { return DecodeUtf8(s, i).value_or(U'\uFFFD'); }

std::optional<std::string> FromUtf8(std::string_view utf8, std::size_t* badAt) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t at = i;
        std::optional<char32_t> c = DecodeUtf8(utf8, i);
        std::optional<std::uint8_t> b;
        if (c) b = *c < 0x20 ? static_cast<std::uint8_t>(*c) : FromUnicode(*c);
        if (!b) {
            if (badAt) *badAt = at;
            return std::nullopt;
        }
        out += static_cast<char>(*b);
    }
    return out;
}

}  // namespace cp866
