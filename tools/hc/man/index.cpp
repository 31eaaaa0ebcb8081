// The index of the pages: the default section holds a line of first
// letters for each section asked, each letter a link to the list of that
// section's pages that start with it ("3S": the pages of section 3 on S).
#include <algorithm>
#include <map>

#include "helpdb/format.h"
#include "writer/cp866.h"
#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

constexpr std::size_t ColumnGap = 2;
constexpr std::size_t NameColumn = 19;    // four to a row
constexpr std::size_t LetterColumn = 4;   // "2A", "3S"
constexpr std::string_view Indent = "  ";

// The index's own words, in the language of the pages.
struct Words {
    const char* language;  // folder name prefix; the last row serves all others
    const char* section;   // "Section 2"
    const char* one;       // "Manual pages: section 2"
    const char* many;      // "Manual pages: sections 2, 3"
    const char* title;
    const char* hint;
};
constexpr Words Languages[] = {
    {"ru", "Раздел", "раздел", "разделы", "Справочные страницы",
     "Буква ведёт к списку страниц, которые с неё начинаются."},
    {"", "Section", "section", "sections", "Manual pages", "A letter leads to the list of the pages that start with it."},
};

const Words& WordsFor(const std::string& language) {
    for (const Words& w : Languages)
        if (*w.language == 0 || language.starts_with(w.language)) return w;
    return Languages[std::size(Languages) - 1];
}

std::string Cp(const std::string& utf8) { return cp866::FromUtf8(utf8).value_or("?"); }

char Mark(std::uint8_t m) { return static_cast<char>(m); }

std::string Heading(const std::string& text) { return Mark(helpdb::MarkLink) + text + Mark(helpdb::MarkText); }
std::string Accent(const std::string& text) { return Mark(helpdb::MarkAccent) + text + Mark(helpdb::MarkText); }

// Links in rows of columns; a name too long for one column takes as many
// as it needs.
std::vector<std::string> Columns(const std::vector<std::string>& names, std::size_t width, std::string_view indent) {
    std::vector<std::string> rows;
    std::string row;
    std::size_t end = 0;  // cells of the row taken, the indent left aside
    for (const std::string& name : names) {
        std::size_t at = end == 0 ? 0 : (end + ColumnGap + width - 1) / width * width;  // the next free column
        if (end > 0 && indent.size() + at + name.size() > RowCells) {
            rows.push_back(std::move(row));
            end = at = 0;
        }
        if (end == 0)
            row = indent;
        else
            row += std::string(at - end, ' ');
        row += LinkTo(name);
        end = at + name.size();
    }
    if (end > 0) rows.push_back(std::move(row));
    return rows;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
    return s;
}

// The group of a name: its first character, upper-cased.
std::string GroupOf(const std::string& name) { return std::string(1, static_cast<char>(helpdb::UpperCaseChar(name[0]))); }

}  // namespace

std::vector<IndexSection> BuildIndex(const std::vector<std::string>& sectionsAsked, std::vector<IndexEntry> entries,
                                     const std::string& language, const std::function<bool(const std::string&)>& taken) {
    const Words& words = WordsFor(language);
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return std::tuple(a.asked, writer::UpperCased(a.shown), a.shown) <
               std::tuple(b.asked, writer::UpperCased(b.shown), b.shown);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const IndexEntry& a, const IndexEntry& b) {
                                  return a.asked == b.asked && a.shown == b.shown;
                              }),
                  entries.end());

    IndexSection contents;
    contents.heading = Heading(Cp(std::string(words.title) + ": " +
                                  (sectionsAsked.size() == 1 ? words.one : words.many) + " " + Joined(sectionsAsked)));
    std::vector<IndexSection> groups;
    for (std::size_t asked = 0; asked < sectionsAsked.size(); ++asked) {
        std::map<std::string, std::vector<std::string>> byLetter;  // in the order of the names
        std::vector<std::string> letters;
        for (const IndexEntry& e : entries)
            if (e.asked == asked) {
                const std::string letter = GroupOf(e.shown);
                if (!byLetter.contains(letter)) letters.push_back(letter);
                byLetter[letter].push_back(e.shown);
            }
        if (letters.empty()) continue;
        std::vector<std::string> links;
        for (const std::string& letter : letters) {
            const std::string name = sectionsAsked[asked] + letter;
            if (taken(name)) continue;  // a page of that name keeps it
            links.push_back(name);
            groups.push_back({name,
                              Heading(Cp(std::string(words.section) + " " + sectionsAsked[asked] + ": ") + letter),
                              Columns(byLetter[letter], NameColumn, "")});
        }
        if (!contents.lines.empty()) contents.lines.emplace_back();
        contents.lines.push_back(Accent(Cp(std::string(words.section) + " " + sectionsAsked[asked])));
        for (std::string& row : Columns(links, LetterColumn, Indent)) contents.lines.push_back(std::move(row));
    }
    contents.lines.insert(contents.lines.begin(), "");
    contents.lines.emplace_back();
    contents.lines.push_back(Cp(words.hint));

    std::vector<IndexSection> all{contents};
    all.insert(all.end(), groups.begin(), groups.end());
    return all;
}

}  // namespace hc::man
