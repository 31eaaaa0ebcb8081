// A text found in sections as the viewer shows them, and the order of the
// sections found: the text and the sections folded alike through the
// viewer's case table (code page 866, Cyrillic included), the marks of links
// and accents gone, hexadecimal escapes as their characters, and each run of
// blanks and line ends one blank.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/query/reader.h"

namespace host::query {

// Where a section holds the text, best first.
enum class Place : unsigned char {
    Name,     // one of its names is the text
    Heading,  // its heading, the first line it shows, holds it
    Body,     // only the rest of its text does
};

struct Hit {
    // The section's main name (code page 866): the longest of its names that
    // its heading starts with (PRINTF(3) for the page whose heading is
    // "printf(3)  Library Functions Manual  printf(3)"), else the first in
    // the order of the tree.
    std::string name;
    std::string line;  // the line shown for it (code page 866), without its leading blanks
    Place place = Place::Body;
    bool wholeWords = false;  // some match neither starts nor ends inside a word
    unsigned count = 0;       // the matches in its text
    unsigned dataFile = 0;    // the caller's order of data files
};

// Better place, then whole words before parts of words, then more matches,
// then the caller's order of data files, then the name.
bool Before(const Hit& a, const Hit& b);

// A section's text laid out and folded as the search matches it, and a name
// folded as it is matched, as a search file holds them.
std::string SearchedText(std::string_view text);
std::string FoldedName(std::string_view name);

class TextSearch {
public:
    // `text` in code page 866; its blanks, tabs and line ends count as one
    // blank, and those at its ends as none.
    explicit TextSearch(std::string_view text);
    bool Empty() const { return pattern_.empty(); }

    // Whether a section may be a hit, by its SearchedText and its names
    // each folded and ended by a zero byte: In tells.
    bool MayBeIn(std::string_view searchedText, std::string_view foldedNames) const;

    // None when neither the section's text nor one of its names holds the
    // text; quicker given the section's SearchedText.
    std::optional<Hit> In(const NamedSection& section, std::optional<std::string_view> searchedText = std::nullopt);

private:
    char* Buffer(std::size_t size);
    bool MayHold(std::string_view text);
    // Up to the row that writes the folded byte at `until`, or whole; whole,
    // it sets what Find searches.
    void LayOut(std::string_view text, std::size_t until = std::string::npos);
    std::size_t Find(std::size_t from) const { return FindIn(folded_, from); }
    std::size_t FindIn(std::string_view folded, std::size_t from) const;
    std::size_t RowOf(std::size_t folded) const;
    bool WholeWords(std::size_t at) const;

    std::string pattern_;
    std::vector<std::string> words_;  // of the pattern, between its blanks
    std::size_t rare_ = 0, rarer_ = 0;  // the places of its two least common bytes in prose
    // The section's text as shown, folded into one line in the buffer; where
    // each of its rows starts there (with one more entry for the end) and in
    // the text.
    std::string buffer_;
    std::string_view folded_;
    std::vector<std::size_t> foldedStarts_, rowOffsets_;
};

}  // namespace host::query
