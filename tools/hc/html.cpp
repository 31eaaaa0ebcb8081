// Help on the web: a data file's sections as HTML pages that look as the
// viewer shows them (its window, its rows of 77 cells, its colours), with
// links that lead where the viewer's lookup of their text leads, and an
// index of them all. Plain pages, no scripts; one style sheet for them all,
// which also draws the window's sides, so that a page holds little more
// than its text.
#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "helpdb/text.h"
#include "writer/ascii.h"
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
constexpr std::string_view StyleFile = "velkar.css";
constexpr std::string_view DefaultFile = "default.html";
constexpr std::string_view SectionPrefix = "s-";
constexpr std::string_view PageSuffix = ".html";

// The kinds of cell, each with the viewer's attribute for it; in the order
// of Role. In the pages the window and its text rows take the margin's
// colours, links are elements a and accents elements i.
enum class Role : std::uint8_t { Status, Text, Frame, Link, Accent, Fill };
constexpr std::uint8_t Attributes[] = {
    0x1B,  // status line
    0x1B,  // text
    0x1F,  // frame and title
    0x1E,  // link
    0x1D,  // accent
    0x1B,  // the margin's FillCell
};
// The classes of the window, its lines and the block of its text rows.
constexpr std::string_view WindowClass = "w", StatusClass = "s", FrameClass = "f", TextClass = "t";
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
constexpr std::string_view Russian = "ru", English = "en";  // the languages of pages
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
    std::string_view lang;  // when it is not the page's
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
        for (char c : Cp866(piece.text)) row.cells[column++].character = static_cast<std::uint8_t>(c);
        if (!piece.href.empty()) row.anchors.push_back({first, column, std::string(piece.href)});
    }
    return row;
}

// The top line with the title written over it: blank, title, blank, centred
// as the viewer centres them, in the frame's look.
ScreenRow TopLine(const std::string& title) {
    ScreenRow row = FrameLine(frame::TopLeft, frame::TopRight);
    if (title.empty()) return row;
    const unsigned length = static_cast<unsigned>(std::min<std::size_t>(title.size(), helpdb::RowCells));
    const unsigned start = TitleCentre - (length + 1) / 2;
    row.cells[start].character = Blank;
    for (unsigned i = 0; i < length; ++i) row.cells[start + 1 + i].character = static_cast<std::uint8_t>(title[i]);
    row.cells[start + length + 1].character = Blank;
    return row;
}

// Where the link that a page's text gives leads: the page of the section
// the viewer's lookup of the text reaches.
class Links {
public:
    explicit Links(const StoredSections& sections) : sections_(sections) {
        for (std::size_t i = 1; i < sections.Size(); ++i)
            if (sections.Name(i).size() <= NameLength) names_.Insert(sections.Name(i), static_cast<int>(i));
    }
    std::string Target(std::string_view text) const {
        const int found = names_.LongestPrefix(text.substr(0, NameLength));
        return HtmlPageFile(found == writer::NameTree::None ? "" : sections_.Name(static_cast<std::size_t>(found)));
    }

private:
    const StoredSections& sections_;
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
        for (; c <= LastTextColumn && row.cells[c].role == Role::Link; ++c)
            text += static_cast<char>(row.cells[c].character);
        row.anchors.push_back({first, c, links.Target(text)});
    }
}

// A section's text as the viewer shows it after loading it: what its text
// region holds of it, the first link mark an accent mark, laid out row by
// row (at least a page of them, blank after the text, as on screen).
std::vector<ScreenRow> SectionRows(std::string text, const Links& links) {
    if (text.size() > helpdb::TextRegionSize) text.resize(helpdb::TextRegionSize);
    const std::size_t searched = std::min<std::size_t>(text.size(), helpdb::FirstLinkSearchSize);
    if (std::size_t at = text.find(static_cast<char>(helpdb::MarkLink)); at < searched)
        text[at] = static_cast<char>(helpdb::MarkAccent);

    constexpr Role LookRole[] = {Role::Text, Role::Link, Role::Accent};  // by helpdb::Look
    std::vector<ScreenRow> rows;
    ScreenRow row = TextRow();
    unsigned column = FirstTextColumn;
    helpdb::LayOutText(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), PageRows,
        [&](std::uint8_t c, helpdb::Look look) { row.cells[column++] = {c, LookRole[static_cast<unsigned>(look)]}; },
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
        heading += static_cast<char>(rows[0].cells[c].character);
    while (!heading.empty() && heading.back() == static_cast<char>(Blank)) heading.pop_back();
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
            if (column <= LastTextColumn) row.cells[column++] = {static_cast<std::uint8_t>(c), role};
    };
    ScreenRow top = TextRow();
    unsigned column = FirstTextColumn;
    put(top, column, Cp866(IndexHeading), Role::Accent);
    top.lang = Russian;
    rows.push_back(top);
    rows.push_back(TextRow());
    for (const Entry& e : entries) {
        ScreenRow row = TextRow();
        column = FirstTextColumn;
        put(row, column, e.name, Role::Link);
        row.anchors.push_back({FirstTextColumn, column, e.file});
        if (!e.heading.empty() && e.heading != e.name) {
            const unsigned at =
                FirstTextColumn + std::max<unsigned>(IndexNameColumns, static_cast<unsigned>(e.name.size()) + 2);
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
std::string Colours(Role role) { return Colours(Attributes[static_cast<unsigned>(role)]); }

// The window is a block of rows of 80 cells, in the margin's colours. A text
// row holds only what lies between the sides, its blanks at the end left
// out: the style draws the sides, the margin and the bottom line, and the
// row's width the blanks. Links are elements a, accents elements i; a row
// ends where the next begins.
std::string StyleSheet() {
    const std::string side = "content:\"\u2551\";" + Colours(Role::Frame);
    std::string bottom;
    for (const Cell& cell : FrameLine(frame::BottomLeft, frame::BottomRight).cells)
        cp866::AppendUtf8(bottom, cp866::Glyph(cell.character));
    // A small screen, as a phone's, shows the whole window in smaller type
    // (80 cells are 48.2 of the font's size), which the reader can zoom.
    std::string css = "body{margin:0;padding:min(1em,2vw);background:#000}\n";
    const std::string w(WindowClass), t(TextClass), s(StatusClass), f(FrameClass);
    css += "." + w + "{display:inline-block;font:min(16px,calc(96vw / 48.5))/normal "
           "\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;" + Colours(Role::Fill) + "}\n";
    css += "." + w + " p{margin:0;width:80ch;white-space:pre;position:relative}\n";
    css += "." + t + " p::before{" + side + ";margin-right:1ch}\n";
    css += "." + t + " p::after{" + side + ";position:absolute;top:0;right:0}\n";
    css += "." + t + "::after{content:\"" + bottom + "\";display:block;" + Colours(Role::Frame) + "}\n";
    css += "." + f + "{" + Colours(Role::Frame) + "}\n";
    css += "." + s + "{" + Colours(Role::Status) + "}\n";
    css += "a{text-decoration:none;" + Colours(Role::Link) + "}\n";
    css += "i{font-style:normal;" + Colours(Role::Accent) + "}\n";
    css += "." + s + " a{" + Colours(Role::Status) + "}\n";
    css += "a:hover,a:focus{" + Colours(SelectedAttribute) + ";outline:none}\n";
    return css;
}

void AppendEscaped(std::string& out, std::string_view cp866Text) {
    for (char c : cp866Text) {
        const char32_t glyph = cp866::Glyph(static_cast<std::uint8_t>(c));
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

const Anchor* AnchorAt(const ScreenRow& row, unsigned column) {
    const auto a = std::find_if(row.anchors.begin(), row.anchors.end(),
                                [&](const Anchor& a) { return column >= a.first && column < a.end; });
    return a == row.anchors.end() ? nullptr : &*a;
}

// Cells [first, end) of a row as runs of one look: links as elements a,
// accents as elements i, the rest as they are.
void AppendCells(std::string& out, const ScreenRow& row, unsigned first, unsigned end) {
    for (unsigned c = first; c < end;) {
        const Anchor* anchor = AnchorAt(row, c);
        unsigned to = c + 1;
        if (anchor)
            to = std::min(anchor->end, end);
        else
            while (to < end && row.cells[to].role == row.cells[c].role && !AnchorAt(row, to)) ++to;
        std::string text;
        for (unsigned k = c; k < to; ++k) text += static_cast<char>(row.cells[k].character);
        const char* close = "";
        if (anchor) {
            out += "<a href=\"" + anchor->href + "\">";
            close = "</a>";
        } else if (row.cells[c].role == Role::Accent) {
            out += "<i>";
            close = "</i>";
        }
        AppendEscaped(out, text);
        out += close;
        c = to;
    }
}

// Where a row's cells end, blanks of the look `blank` at the end left out.
unsigned UsedEnd(const ScreenRow& row, unsigned first, unsigned end, Role blank) {
    while (end > first && row.cells[end - 1].character == Blank && row.cells[end - 1].role == blank &&
           !AnchorAt(row, end - 1))
        --end;
    return end;
}

void AppendLine(std::string& out, Role role, const ScreenRow& row, std::string_view lang = {}) {
    out += "<p class=\"" + std::string(role == Role::Status ? StatusClass : FrameClass) + "\"";
    if (!lang.empty()) out += " lang=\"" + std::string(lang) + "\"";
    out += ">";
    AppendCells(out, row, 0, UsedEnd(row, 0, ScreenColumns, role));
    out += "\n";
}

// The language of a text: Russian, the viewer's own, when at least one
// letter in RussianShare is Cyrillic, or when it has no letters; English
// otherwise. Russian help is full of Latin names and code, so a plain
// majority would call much of it English, while English text seldom holds
// a Cyrillic word.
class Letters {
public:
    void Count(std::string_view cp866Text) {
        for (char ch : cp866Text) {
            const std::uint8_t c = static_cast<std::uint8_t>(ch);
            cyrillic_ += (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
            latin_ += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
    }
    std::string_view Language() const {
        return cyrillic_ * RussianShare >= cyrillic_ + latin_ ? Russian : English;
    }

private:
    static constexpr std::size_t RussianShare = 8;
    std::size_t cyrillic_ = 0, latin_ = 0;
};

writer::Bytes Page(const std::string& documentTitle, const std::string& title, const std::vector<ScreenRow>& textRows,
                   std::string_view lang) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"" + std::string(lang) +
                      "\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    AppendEscaped(out, documentTitle);
    if (!title.empty()) {
        out += " - ";
        AppendEscaped(out, title);
    }
    out += "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(StyleFile) + "\">\n</head>\n<body>\n";
    out += "<div class=\"" + std::string(WindowClass) + "\">\n";
    // The viewer's own line is Russian whatever the text is.
    AppendLine(out, Role::Status, StatusRow(), lang == Russian ? std::string_view() : Russian);
    AppendLine(out, Role::Frame, TopLine(title));
    out += "<div class=\"" + std::string(TextClass) + "\">\n";
    for (const ScreenRow& row : textRows) {
        out += row.lang.empty() || row.lang == lang ? "<p>" : "<p lang=\"" + std::string(row.lang) + "\">";
        AppendCells(out, row, FirstTextColumn, UsedEnd(row, FirstTextColumn, LastTextColumn + 1, Role::Text));
        out += "\n";
    }
    out += "</div>\n</div>\n</body>\n</html>\n";
    return writer::Bytes(out.begin(), out.end());
}

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string HtmlPageFile(std::string_view name) {
    if (name.empty()) return std::string(DefaultFile);
    std::string file(SectionPrefix);
    for (char c : name) {
        if (IsNameCharacter(c))
            file += c;
        else
            file += "_" + writer::Hex2(static_cast<std::uint8_t>(c));
    }
    return file + std::string(PageSuffix);
}

void HtmlPages(std::span<const std::uint8_t> dataFile, const std::string& title, const PutPage& put) {
    const StoredSections sections(dataFile);
    const Links links(sections);
    const std::string css = StyleSheet();
    put(std::string(StyleFile), std::span(reinterpret_cast<const std::uint8_t*>(css.data()), css.size()));
    std::vector<Entry> entries;
    Letters listed;
    for (std::size_t i = 0; i < sections.Size(); ++i) {
        const std::string& name = sections.Name(i);
        const std::string& text = sections.Text(i);
        const std::vector<ScreenRow> rows = SectionRows(text, links);
        Entry e{name.empty() ? Cp866(ContentsName) : name, Heading(rows), HtmlPageFile(name)};
        Letters letters;
        letters.Count(std::string_view(text).substr(0, helpdb::TextRegionSize));
        put(e.file, Page(e.heading.empty() ? e.name : e.heading, title, rows, letters.Language()));
        entries.push_back(std::move(e));
    }
    // The contents first, by its heading; then the sections by name.
    Entry& contents = entries.front();
    // The index is in the language of what it lists, the viewer's own word
    // for a contents without a heading aside.
    listed.Count(contents.heading);
    if (!contents.heading.empty()) contents.name = std::move(contents.heading);
    contents.heading.clear();
    for (auto e = entries.begin() + 1; e != entries.end(); ++e) {
        listed.Count(e->name);
        listed.Count(e->heading);
    }
    std::sort(entries.begin() + 1, entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    put(std::string(IndexFile), Page(Cp866(IndexHeading), title, IndexRows(entries), listed.Language()));
}

std::vector<std::pair<std::string, writer::Bytes>> HtmlPages(std::span<const std::uint8_t> dataFile,
                                                             const std::string& title) {
    std::vector<std::pair<std::string, writer::Bytes>> pages;
    HtmlPages(dataFile, title, [&](const std::string& file, std::span<const std::uint8_t> bytes) {
        pages.emplace_back(file, writer::Bytes(bytes.begin(), bytes.end()));
    });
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
