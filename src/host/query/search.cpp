#include "host/query/search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "helpdb/format.h"
#include "helpdb/text.h"

namespace host::query {

namespace {

constexpr char Blank = ' ';
constexpr std::uint8_t NoBreakSpace = 0xFF;  // shown as a blank

// Latin and Cyrillic letters of either case (Є, Ї and Ў among them), digits
// and the underscore, in code page 866.
constexpr bool IsWordCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7);
}

// Upper case through the case table, and every blank as the one blank.
constexpr std::array<char, 256> Fold = [] {
    std::array<char, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c)
        table[c] = static_cast<char>(c == NoBreakSpace ? Blank : helpdb::UpperCaseChar(static_cast<std::uint8_t>(c)));
    return table;
}();

// How common each folded byte is in prose, the blank most: the text is
// looked for by the two of its bytes that are least so. Latin letters by
// their frequency in English, digits and the rest as rare.
constexpr std::array<std::uint8_t, 256> Commonness = [] {
    std::array<std::uint8_t, 256> table{};
    constexpr char ByFrequency[] = "ZQJXKVBPYGFWMUCLDRHSNIOATE";  // least common first
    for (unsigned i = 0; i + 1 < sizeof ByFrequency; ++i)
        table[static_cast<std::uint8_t>(ByFrequency[i])] = static_cast<std::uint8_t>(i + 1);
    table[static_cast<std::uint8_t>(Blank)] = sizeof ByFrequency;
    return table;
}();

// 1 for a byte that is a character of the text, 0 for a mark that takes no
// cell but chooses the look of what follows it.
constexpr std::array<std::uint8_t, 256> Shown = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(1);
    for (const std::uint8_t mark : {helpdb::MarkText, helpdb::MarkLink, helpdb::MarkTextAlt, helpdb::MarkAccent})
        table[mark] = 0;
    return table;
}();

// Characters folded into a buffer, each run of blanks one blank, none at the
// start. Every character is stored and the end moved on past all but a blank
// after a blank: no branch on what the text holds.
struct FoldedWriter {
    char* const begin;
    char* out = begin;
    bool afterBlank = true;
    void Put(std::uint8_t c) {
        const char folded = Fold[c];
        const bool blank = folded == Blank;
        *out = folded;
        out += !(blank && afterBlank);
        afterBlank = blank;
    }
    std::size_t Size() const { return static_cast<std::size_t>(out - begin); }
};

// A text or a name folded, without a blank at its end either.
std::string Folded(std::string_view text) {
    std::string folded(text.size() + 1, Blank);
    FoldedWriter writer{folded.data()};
    for (const char c : text) writer.Put(static_cast<std::uint8_t>(c));
    folded.resize(writer.Size());
    if (!folded.empty() && folded.back() == Blank) folded.pop_back();
    return folded;
}

// The text's bytes as the viewer reads them: blanks after its end.
auto BytesOf(std::string_view text) {
    return [text](std::size_t i) { return i < text.size() ? static_cast<std::uint8_t>(text[i]) : helpdb::Blank; };
}

// The row that starts at `offset`, without its leading and trailing blanks.
std::string RowAt(std::string_view text, std::size_t offset) {
    std::string row;
    helpdb::LayOutRow(offset, BytesOf(text), [&](std::uint8_t c, helpdb::Look) { row += static_cast<char>(c); });
    row.erase(row.find_last_not_of(Blank) + 1);
    return row.substr(std::min(row.find_first_not_of(Blank), row.size()));
}

}  // namespace

bool Before(const Hit& a, const Hit& b) {
    return std::tuple(a.place, !a.wholeWords, b.count, a.dataFile, std::string_view(a.name)) <
           std::tuple(b.place, !b.wholeWords, a.count, b.dataFile, std::string_view(b.name));
}

TextSearch::TextSearch(std::string_view text) : pattern_(Folded(text)) {
    for (std::size_t at = 0; at < pattern_.size();) {
        const std::size_t end = std::min(pattern_.find(Blank, at), pattern_.size());
        words_.push_back(pattern_.substr(at, end - at));
        at = end + 1;
    }
    const auto commonness = [&](std::size_t i) { return Commonness[static_cast<std::uint8_t>(pattern_[i])]; };
    for (std::size_t i = 0; i < pattern_.size(); ++i)
        if (commonness(i) < commonness(rare_)) rare_ = i;
    rarer_ = rare_ == 0 ? pattern_.size() - 1 : 0;
    for (std::size_t i = 0; i < pattern_.size(); ++i)
        if (i != rare_ && commonness(i) < commonness(rarer_)) rarer_ = i;
}

char* TextSearch::Buffer(std::size_t size) {
    if (buffer_.size() < size) buffer_.resize(size);
    return buffer_.data();
}

// Each character shown is a byte of the text or a hexadecimal escape, and
// only marks of looks stand between those of one word: each word of the
// text to find must then be among them, folded, the marks left out and the
// line ends kept. A pass much quicker than the layout, which most sections
// fail.
bool TextSearch::MayHold(std::string_view text) {
    char* const begin = Buffer(text.size() + 1);
    char* out = begin;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t escape = std::min(text.find(static_cast<char>(helpdb::MarkHex), p), text.size());
        for (; p < escape; ++p) {
            const auto c = static_cast<std::uint8_t>(text[p]);
            *out = Fold[c];
            out += Shown[c];
        }
        if (p < text.size()) *out++ = Fold[helpdb::ReadTextItem(p, BytesOf(text)).character];
    }
    const std::size_t size = static_cast<std::size_t>(out - begin);
    return std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
        return ::memmem(begin, size, word.data(), word.size()) != nullptr;
    });
}

namespace {

// Row by row as the viewer lays the text out, folded straight into a buffer
// that it cannot overflow (LayOutRoom): each cell that is not blank takes at
// least one byte of the text, and the blank before it at most one more.
// Where each row starts in the text and in what is written, when asked;
// the rows after the one that writes the byte at `until` are left out.
std::size_t LayOutRoom(std::string_view text) { return 2 * text.size() + 3; }
std::size_t LayOutFolded(std::string_view text, char* out, std::vector<std::size_t>* rowOffsets,
                         std::vector<std::size_t>* foldedStarts, std::size_t until = std::string::npos) {
    FoldedWriter writer{out};
    for (std::size_t p = 0; p < text.size() && (until == std::string::npos || writer.Size() <= until);) {
        if (rowOffsets) rowOffsets->push_back(p);
        p = helpdb::LayOutRow(
            p, BytesOf(text), [&](std::uint8_t c, helpdb::Look) { writer.Put(c); }, [](unsigned) {});
        writer.Put(Blank);  // the line end, and the blanks after it
        if (foldedStarts) foldedStarts->push_back(writer.Size());
    }
    return writer.Size();
}

}  // namespace

std::string SearchedText(std::string_view text) {
    std::string folded(LayOutRoom(text), Blank);
    folded.resize(LayOutFolded(text, folded.data(), nullptr, nullptr));
    return folded;
}

std::string FoldedName(std::string_view name) { return Folded(name); }

void TextSearch::LayOut(std::string_view text, std::size_t until) {
    char* const buffer = Buffer(LayOutRoom(text));
    rowOffsets_.clear();
    foldedStarts_.assign(1, 0);
    const std::size_t size = LayOutFolded(text, buffer, &rowOffsets_, &foldedStarts_, until);
    if (until == std::string::npos) folded_ = std::string_view(buffer, size);
}

// Two of the text's bytes, its least common, compared at sixteen places at
// once, and the whole text only where both match: fewer steps than
// memmem's, and few places to look at.
std::size_t TextSearch::FindIn(std::string_view folded, std::size_t from) const {
    const std::size_t n = pattern_.size();
    if (from > folded.size() || folded.size() - from < n) return std::string::npos;
    std::size_t at = from;
#ifdef __SSE2__
    if (n >= 2) {
        const char* const base = folded.data();
        const __m128i rare = _mm_set1_epi8(pattern_[rare_]), rarer = _mm_set1_epi8(pattern_[rarer_]);
        for (const std::size_t end = folded.size() - n + 1; end - at >= 16; at += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + rare_));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + rarer_));
            auto both = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, rare), _mm_cmpeq_epi8(second, rarer))));
            for (; both != 0; both &= both - 1) {
                const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(both));
                if (std::memcmp(base + place, pattern_.data(), n) == 0) return place;
            }
        }
    }
#endif
    const void* found = ::memmem(folded.data() + at, folded.size() - at, pattern_.data(), n);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - folded.data()) : std::string::npos;
}

bool TextSearch::MayBeIn(std::string_view searchedText, std::string_view foldedNames) const {
    if (Empty()) return false;
    for (std::size_t at = 0; at < foldedNames.size();) {
        const std::size_t end = std::min(foldedNames.find('\0', at), foldedNames.size());
        if (foldedNames.substr(at, end - at) == pattern_) return true;
        at = end + 1;
    }
    return FindIn(searchedText, 0) != std::string::npos;
}

std::size_t TextSearch::RowOf(std::size_t folded) const {
    return static_cast<std::size_t>(
               std::upper_bound(foldedStarts_.begin(), foldedStarts_.end() - 1, folded) - foldedStarts_.begin()) -
           1;
}

// A match of whole words neither starts nor ends inside a word; a text that
// starts or ends with a character of no word is free there.
bool TextSearch::WholeWords(std::size_t at) const {
    const auto word = [](char c) { return IsWordCharacter(static_cast<std::uint8_t>(c)); };
    const std::size_t end = at + pattern_.size();
    return (!word(pattern_.front()) || at == 0 || !word(folded_[at - 1])) &&
           (!word(pattern_.back()) || end == folded_.size() || !word(folded_[end]));
}

// Given the text as the search reads it, only the rows up to the heading
// are laid out, and then those up to the line shown: a long page whose
// first lines hold the text is not laid out whole.
std::optional<Hit> TextSearch::In(const NamedSection& section, std::optional<std::string_view> searchedText) {
    if (Empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const std::string& name : section.names) names.push_back(Folded(name));
    const bool named = std::find(names.begin(), names.end(), pattern_) != names.end();
    if (searchedText) {
        folded_ = *searchedText;
        LayOut(section.text, 0);
    } else {
        if (!named && !MayHold(section.text)) return std::nullopt;
        LayOut(section.text);
    }
    Hit hit;
    std::size_t rows = foldedStarts_.size() - 1;
    std::size_t heading = 0;
    while (heading < rows && foldedStarts_[heading] == foldedStarts_[heading + 1]) ++heading;
    const std::size_t headingStart = heading < rows ? foldedStarts_[heading] : 0;
    const std::size_t headingEnd = heading < rows ? foldedStarts_[heading + 1] : 0;

    std::optional<std::size_t> first, firstWhole, firstInHeading;
    for (std::size_t at = Find(0); at != std::string::npos; at = Find(at + pattern_.size())) {
        ++hit.count;
        if (!first) first = at;
        if (!firstWhole && WholeWords(at)) firstWhole = at;
        if (!firstInHeading && at < headingEnd) firstInHeading = at;
    }
    if (!named && hit.count == 0) return std::nullopt;
    hit.wholeWords = firstWhole.has_value();
    hit.place = named ? Place::Name : firstInHeading ? Place::Heading : Place::Body;

    const std::string_view headingText =
        folded_.substr(std::min(headingStart, folded_.size()), headingEnd - headingStart);
    std::size_t main = 0;
    bool inHeading = false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (headingText.starts_with(names[i]) && (!inHeading || names[i].size() > names[main].size())) {
            main = i;
            inHeading = true;
        }
    hit.name = section.names[main];

    // The line of the match that ranks the section best; the heading for a name alone.
    const std::optional<std::size_t> shown = firstInHeading ? firstInHeading : firstWhole ? firstWhole : first;
    if (searchedText && shown && *shown >= foldedStarts_.back()) {
        LayOut(section.text, *shown);
        rows = foldedStarts_.size() - 1;
    }
    const std::size_t row = shown ? RowOf(*shown) : heading;
    if (row < rows) hit.line = RowAt(section.text, rowOffsets_[row]);
    return hit;
}

}  // namespace host::query
