// Help on the web: a data file's sections as HTML pages that look as the
// viewer shows them (its window, its rows of 77 cells, its colours), with
// links that lead where the viewer's lookup of their text leads, and an
// index of them all. Plain pages: no scripts, no other files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "helpdb/text.h"
#include "writer/cp866.h"

namespace hc {

namespace {

constexpr unsigned ScreenColumns = 80;
constexpr unsigned FirstTextColumn = 2;
constexpr unsigned LastTextColumn = FirstTextColumn + helpdb::RowCells - 1;
constexpr unsigned PageRows = 22;     // the text rows of the viewer's window
constexpr unsigned NameLength = 64;   // what the viewer takes of a link's text
constexpr unsigned TitleCentre = 39;  // a title is centred on this column of the top line
constexpr std::uint8_t Blank = 0x20;

constexpr std::string_view IndexFile = "index.html";
constexpr std::string_view DefaultFile = "default.html";
constexpr std::string_view SectionPrefix = "s-";
constexpr std::string_view PageSuffix = ".html";

// The kinds of cell, each with its class in the pages and the viewer's
// attribute for it; in the order of Role.
enum class Role : std::uint8_t { Status, Text, Frame, Link, Accent, Fill };
struct RoleStyle {
    const char* cssClass;
    std::uint8_t attribute;
};
constexpr RoleStyle Styles[] = {
    {"s", 0x1B},  // status line
    {"t", 0x1B},  // text
    {"f", 0x1F},  // frame and title
    {"l", 0x1E},  // link
    {"a", 0x1D},  // accent
    {"m", 0x1B},  // the margin's FillCell
};
constexpr std::uint8_t SelectedAttribute = 0x70;  // the link under the pointer or with the focus

// The PC's sixteen colours, by attribute nibble.
constexpr const char* PcColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// The viewer's double frame.
namespace frame {
constexpr std::uint8_t TopLeft = 0xC9, BottomLeft = 0xC8, TopRight = 0xBB, BottomRight = 0xBC, Horizontal = 0xCD,
                       Vertical = 0xBA;
}

// The status line: the viewer's keys do nothing on the web, so it leads to
// the contents and the index instead. Pieces in UTF-8, with their pages.
struct StatusPiece {
    std::string_view text;
    std::string_view href;  // empty: no link
};
constexpr StatusPiece StatusLine[] = {
    {" ", ""}, {"Содержание", DefaultFile}, {" │ ", ""}, {"Указатель", IndexFile}, {" │ VELKAR", ""},
};
constexpr std::string_view IndexHeading = "Указатель разделов";
constexpr std::string_view ContentsName = "Содержание";
constexpr unsigned IndexNameColumns = 16;  // where the index shows headings, past shorter names

struct Cell {
    std::uint8_t character = Blank;
    Role role = Role::Text;
};
struct Anchor {
    unsigned first, end;  // columns
    std::string href;
};
struct ScreenRow {
    std::array<Cell, ScreenColumns> cells{};
    std::vector<Anchor> anchors;
};

std::string Cp866(std::string_view utf8) { return cp866::FromUtf8(utf8).value(); }

ScreenRow FrameLine(std::uint8_t left, std::uint8_t right) {
    ScreenRow row;
    row.cells.fill({frame::Horizontal, Role::Frame});
    row.cells.front().character = left;
    row.cells.back().character = right;
    return row;
}

ScreenRow TextRow() {
    ScreenRow row;
    row.cells.front() = row.cells.back() = {frame::Vertical, Role::Frame};
    row.cells[1].role = Role::Fill;
    return row;
}

ScreenRow StatusRow() {
    ScreenRow row;
    row.cells.fill({Blank, Role::Status});
    unsigned column = 0;
    for (const StatusPiece& piece : StatusLine) {
        const unsigned first = column;
        for (char c : Cp866(piece.text)) row.cells[column++].character = std::uint8_t(c);
        if (!piece.href.empty()) row.anchors.push_back({first, column, std::string(piece.href)});
    }
    return row;
}

// The top line with the title written over it: blank, title, blank, centred
// as the viewer centres them, in the frame's look.
ScreenRow TopLine(const std::string& title) {
    ScreenRow row = FrameLine(frame::TopLeft, frame::TopRight);
    if (title.empty()) return row;
    const unsigned length = unsigned(std::min<std::size_t>(title.size(), helpdb::RowCells));
    const unsigned start = TitleCentre - (length + 1) / 2;
    row.cells[start].character = Blank;
    for (unsigned i = 0; i < length; ++i) row.cells[start + 1 + i].character = std::uint8_t(title[i]);
    row.cells[start + length + 1].character = Blank;
    return row;
}

// Where the link that a page's text gives leads: the page of the section
// the viewer's lookup of the text reaches.
class Links {
public:
    explicit Links(const std::vector<StoredSection>& sections) : sections_(sections) {
        for (std::size_t i = 1; i < sections.size(); ++i)
            if (sections[i].name.size() <= NameLength) names_.Insert(sections[i].name, int(i));
    }
    std::string Target(std::string_view text) const {
        const int found = names_.LongestPrefix(text.substr(0, NameLength));
        return HtmlPageFile(found == writer::NameTree::None ? "" : sections_[std::size_t(found)].name);
    }

private:
    const std::vector<StoredSection>& sections_;
    writer::NameTree names_;
};

// A link on screen is a run of cells of one row in the link look; its shown
// text names the section.
void FindAnchors(ScreenRow& row, const Links& links) {
    for (unsigned c = FirstTextColumn; c <= LastTextColumn;) {
        if (row.cells[c].role != Role::Link) {
            ++c;
            continue;
        }
        const unsigned first = c;
        std::string text;
        for (; c <= LastTextColumn && row.cells[c].role == Role::Link; ++c) text += char(row.cells[c].character);
        row.anchors.push_back({first, c, links.Target(text)});
    }
}

// A section's text as the viewer shows it after loading it: what its text
// region holds of it, the first link mark an accent mark, laid out row by
// row (at least a page of them, blank after the text, as on screen).
std::vector<ScreenRow> SectionRows(std::string text, const Links& links) {
    if (text.size() > helpdb::TextRegionSize) text.resize(helpdb::TextRegionSize);
    const std::size_t searched = std::min<std::size_t>(text.size(), helpdb::FirstLinkSearchSize);
    if (std::size_t at = text.find(char(helpdb::MarkLink)); at < searched) text[at] = char(helpdb::MarkAccent);

    constexpr Role LookRole[] = {Role::Text, Role::Link, Role::Accent};  // by helpdb::Look
    std::vector<ScreenRow> rows;
    ScreenRow row = TextRow();
    unsigned column = FirstTextColumn;
    helpdb::LayOutText(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), PageRows,
        [&](std::uint8_t c, helpdb::Look look) { row.cells[column++] = {c, LookRole[unsigned(look)]}; },
        [&] {
            FindAnchors(row, links);
            rows.push_back(std::exchange(row, TextRow()));
            column = FirstTextColumn;
        });
    return rows;
}

// The heading a section opens with: the accent at the start of its first row.
std::string Heading(const std::vector<ScreenRow>& rows) {
    std::string heading;
    for (unsigned c = FirstTextColumn; c <= LastTextColumn && rows[0].cells[c].role == Role::Accent; ++c)
        heading += char(rows[0].cells[c].character);
    while (!heading.empty() && heading.back() == char(Blank)) heading.pop_back();
    return heading;
}

struct Entry {
    std::string name;     // code page 866; shown as the link
    std::string heading;  // code page 866
    std::string file;
};

// Every page as a link, one a row: the contents first, then the sections by
// name, each with its heading.
std::vector<ScreenRow> IndexRows(const std::vector<Entry>& entries) {
    std::vector<ScreenRow> rows;
    auto put = [](ScreenRow& row, unsigned& column, std::string_view text, Role role) {
        for (char c : text)
            if (column <= LastTextColumn) row.cells[column++] = {std::uint8_t(c), role};
    };
    ScreenRow top = TextRow();
    unsigned column = FirstTextColumn;
    put(top, column, Cp866(IndexHeading), Role::Accent);
    rows.push_back(top);
    rows.push_back(TextRow());
    for (const Entry& e : entries) {
        ScreenRow row = TextRow();
        column = FirstTextColumn;
        put(row, column, e.name, Role::Link);
        row.anchors.push_back({FirstTextColumn, column, e.file});
        if (!e.heading.empty() && e.heading != e.name) {
            const unsigned at = FirstTextColumn + std::max<unsigned>(IndexNameColumns, unsigned(e.name.size()) + 2);
            column = std::max(column, std::min(at, LastTextColumn + 1));
            put(row, column, e.heading, Role::Text);
        }
        rows.push_back(std::move(row));
    }
    while (rows.size() < PageRows) rows.push_back(TextRow());
    return rows;
}

std::string Colours(std::uint8_t attribute) {
    return std::string("color:") + PcColours[attribute & 0x0F] + ";background:" + PcColours[attribute >> 4];
}

std::string StyleSheet() {
    std::string css =
        "body{margin:0;padding:1em;background:#000}\n"
        "pre{display:inline-block;margin:0;font:16px/normal \"DejaVu Sans Mono\",\"Liberation Mono\",monospace;" +
        Colours(Styles[unsigned(Role::Fill)].attribute) + "}\n";
    css += "a{text-decoration:none}\n";
    for (const RoleStyle& s : Styles) css += std::string(".") + s.cssClass + "{" + Colours(s.attribute) + "}\n";
    css += "a:hover,a:focus{" + Colours(SelectedAttribute) + ";outline:none}\n";
    return css;
}

void AppendEscaped(std::string& out, std::string_view cp866Text) {
    for (char c : cp866Text) {
        const char32_t glyph = cp866::Glyph(std::uint8_t(c));
        if (glyph == U'&')
            out += "&amp;";
        else if (glyph == U'<')
            out += "&lt;";
        else if (glyph == U'>')
            out += "&gt;";
        else
            cp866::AppendUtf8(out, glyph);
    }
}

// A row as runs of cells of one look, each link one element.
void AppendRow(std::string& out, const ScreenRow& row) {
    for (unsigned c = 0; c < ScreenColumns;) {
        const auto anchor = std::find_if(row.anchors.begin(), row.anchors.end(),
                                         [&](const Anchor& a) { return c >= a.first && c < a.end; });
        unsigned end = c + 1;
        if (anchor != row.anchors.end())
            end = anchor->end;
        else
            while (end < ScreenColumns && row.cells[end].role == row.cells[c].role &&
                   std::none_of(row.anchors.begin(), row.anchors.end(), [&](const Anchor& a) { return a.first == end; }))
                ++end;
        std::string text;
        for (unsigned k = c; k < end; ++k) text += char(row.cells[k].character);
        const char* cssClass = Styles[unsigned(row.cells[c].role)].cssClass;
        if (anchor != row.anchors.end()) {
            out += std::string("<a class=\"") + cssClass + "\" href=\"" + anchor->href + "\">";
            AppendEscaped(out, text);
            out += "</a>";
        } else {
            out += std::string("<span class=\"") + cssClass + "\">";
            AppendEscaped(out, text);
            out += "</span>";
        }
        c = end;
    }
    out += "\n";
}

writer::Bytes Page(const std::string& documentTitle, const std::string& title, const std::vector<ScreenRow>& textRows) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    AppendEscaped(out, documentTitle);
    if (!title.empty()) {
        out += " - ";
        AppendEscaped(out, title);
    }
    out += "</title>\n<style>\n" + StyleSheet() + "</style>\n</head>\n<body>\n<pre>";
    AppendRow(out, StatusRow());
    AppendRow(out, TopLine(title));
    for (const ScreenRow& row : textRows) AppendRow(out, row);
    AppendRow(out, FrameLine(frame::BottomLeft, frame::BottomRight));
    out += "</pre>\n</body>\n</html>\n";
    return writer::Bytes(out.begin(), out.end());
}

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string HtmlPageFile(std::string_view name) {
    if (name.empty()) return std::string(DefaultFile);
    std::string file(SectionPrefix);
    for (char c : name) {
        if (IsNameCharacter(c)) {
            file += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02X", unsigned(std::uint8_t(c)));
            file += hex;
        }
    }
    return file + std::string(PageSuffix);
}

bool IsHtmlPageFile(std::string_view file) {
    if (file == IndexFile || file == DefaultFile) return true;
    if (!file.starts_with(SectionPrefix) || !file.ends_with(PageSuffix)) return false;
    const std::string_view name = file.substr(SectionPrefix.size(), file.size() - SectionPrefix.size() - PageSuffix.size());
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsNameCharacter(name[i])) continue;
        if (name[i] != '_' || i + 2 >= name.size() || !IsHexDigit(name[i + 1]) || !IsHexDigit(name[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

std::vector<std::pair<std::string, writer::Bytes>> HtmlPages(std::span<const std::uint8_t> dataFile,
                                                             const std::string& title) {
    const std::vector<StoredSection> sections = ReadSections(dataFile);
    const Links links(sections);
    std::vector<std::pair<std::string, writer::Bytes>> pages;
    std::vector<Entry> entries;
    for (const StoredSection& s : sections) {
        // The viewer looks up at most 64 characters: a longer name is never reached.
        if (s.name.size() > NameLength) continue;
        const std::vector<ScreenRow> rows = SectionRows(s.text, links);
        Entry e{s.name.empty() ? Cp866(ContentsName) : s.name, Heading(rows), HtmlPageFile(s.name)};
        pages.emplace_back(e.file, Page(e.heading.empty() ? e.name : e.heading, title, rows));
        entries.push_back(std::move(e));
    }
    // The contents first, by its heading; then the sections by name.
    Entry& contents = entries.front();
    if (!contents.heading.empty()) contents.name = std::move(contents.heading);
    contents.heading.clear();
    std::sort(entries.begin() + 1, entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    pages.emplace_back(std::string(IndexFile), Page(Cp866(IndexHeading), title, IndexRows(entries)));
    return pages;
}

std::string HtmlTitle(const std::optional<std::string>& given, const std::optional<writer::Bytes>& infoFile,
                      const std::string& dataFileName) {
    if (given) {
        std::string title = ToCp866(*given, "the title");
        if (title.size() >= helpdb::RecordTitleSize)
            throw std::invalid_argument("the title is longer than 77 characters");
        return title;
    }
    std::optional<std::string> name = cp866::FromUtf8(dataFileName);
    if (!infoFile || !name) return "";
    writer::InfoFileContents info;
    try {
        info = writer::ReadInfoFile(*infoFile);
    } catch (const std::invalid_argument&) {
        return "";  // not an InfoFile: no title known
    }
    for (const writer::DataFileEntry& e : info.files) {
        const std::size_t leaf = e.path.find_last_of("\\/:");
        if (writer::SameDosPath(leaf == std::string::npos ? e.path : e.path.substr(leaf + 1), *name)) return e.title;
    }
    return "";
}

}  // namespace hc
