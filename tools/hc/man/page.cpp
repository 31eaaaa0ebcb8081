// A page as the formatter wrote it: lines of cells, bold where the
// formatter overstruck a character with itself, and the names its NAME
// line gives.
#include "writer/cp866.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

constexpr unsigned TabStop = 8;
constexpr unsigned SubsectionIndent = 3;

// Dashes that end the names of a NAME line, as formatters write "\-".
constexpr std::u32string_view NameDashes[] = {U" - ", U" \u2212 ", U" \u2014 ", U" \u2013 ", U" \u2010 "};

bool Blank(const Line& line) {
    for (const Cell& c : line)
        if (c.c != U' ') return false;
    return true;
}

std::u32string Plain(const Line& line) {
    std::u32string s;
    for (const Cell& c : line) s += c.c;
    return s;
}

std::string Utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) cp866::AppendUtf8(out, c);
    return out;
}

std::u32string Trimmed(std::u32string_view s) {
    std::size_t from = 0, to = s.size();
    while (from < to && s[from] == U' ') ++from;
    while (to > from && s[to - 1] == U' ') --to;
    return std::u32string(s.substr(from, to - from));
}

// One line of the formatter's output. An underscore overstruck with an
// underscore is bold or underlined alike: it takes the style of its
// neighbours, so that a bold or underlined name keeps its underscores.
Line ReadLine(std::string_view text) {
    Line line;
    std::vector<bool> either;  // cells whose style the neighbours decide
    bool sgrBold = false, sgrUnderline = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const char32_t c = byte < 0x80 ? text[i++] : cp866::NextUtf8(text, i);  // ASCII, most of it, at once
        if (c == U'\b') {
            // Overstrike: the next character replaces the last cell's.
            if (line.empty() || i >= text.size()) continue;
            const char32_t over = cp866::NextUtf8(text, i);
            Cell& last = line.back();
            if (over == last.c && over == U'_') {
                either.back() = true;
            } else if (over == last.c) {
                last.bold = true;
            } else if (last.c == U'_') {
                last.c = over;  // an underlined character
                last.underline = true;
            } else if (over == U'_') {
                last.underline = true;
            } else {
                last.c = over;  // struck over by another
            }
            continue;
        }
        if (c == U'\x1B' && i < text.size() && text[i] == '[') {
            // A formatter that colours rather than overstrikes.
            std::size_t end = text.find('m', i);
            if (end == std::string_view::npos) break;
            const std::string_view codes = text.substr(i + 1, end - i - 1);
            for (std::size_t p = 0; p <= codes.size();) {
                std::size_t q = std::min(codes.find(';', p), codes.size());
                const std::string_view code = codes.substr(p, q - p);
                if (code == "1") sgrBold = true;
                if (code == "4") sgrUnderline = true;
                if (code.empty() || code == "0") sgrBold = sgrUnderline = false;
                if (code == "22") sgrBold = false;
                if (code == "24") sgrUnderline = false;
                p = q + 1;
            }
            i = end + 1;
            continue;
        }
        if (c == U'\t') {
            do {
                line.push_back({U' ', false, false});
                either.push_back(false);
            } while (line.size() % TabStop != 0);
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        line.push_back({c, sgrBold, sgrUnderline});
        either.push_back(false);
    }
    auto styled = [&](std::size_t k, bool Cell::*style) {
        return (k > 0 && line[k - 1].*style) || (k + 1 < line.size() && line[k + 1].*style && !either[k + 1]);
    };
    for (std::size_t k = 0; k < line.size(); ++k)
        if (either[k]) {
            line[k].bold = styled(k, &Cell::bold);
            line[k].underline = !line[k].bold && styled(k, &Cell::underline);
        }
    while (!line.empty() && line.back().c == U' ') line.pop_back();
    return line;
}

// The names of the NAME part: the lines after the first heading, up to the
// next one, as far as the dash.
std::vector<std::string> NameLine(const std::vector<Line>& lines) {
    std::size_t at = 1;
    while (at < lines.size() && !IsHeading(lines[at])) ++at;
    std::u32string text;
    for (++at; at < lines.size() && !IsHeading(lines[at]); ++at) {
        if (Blank(lines[at])) {
            if (!text.empty()) break;
            continue;
        }
        text += U' ' + Trimmed(Plain(lines[at]));
    }
    std::size_t dash = std::u32string::npos;
    for (std::u32string_view d : NameDashes) dash = std::min(dash, text.find(d));
    if (dash == std::u32string::npos) return {};
    std::vector<std::string> names;
    const std::u32string list = text.substr(0, dash);
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(U',', from), list.size());
        std::u32string name = Trimmed(list.substr(from, comma - from));
        if (name.ends_with(U"()")) name.resize(name.size() - 2);
        if (!name.empty() && name.find(U' ') == std::u32string::npos) names.push_back(Utf8(name));
        from = comma + 1;
    }
    return names;
}

}  // namespace

bool IsHeading(const Line& line) {
    if (line.empty()) return false;
    if (line[0].c != U' ') return true;
    std::size_t indent = 0;
    while (indent < line.size() && line[indent].c == U' ') ++indent;
    if (indent != SubsectionIndent) return false;
    for (std::size_t k = indent; k < line.size(); ++k)
        if (line[k].c != U' ' && !line[k].bold) return false;
    return true;
}

namespace {

// The page's lines, or with `head` only as far as the heading after the
// NAME part's: all that its title and names need.
Page Read(std::string_view rendered, bool head) {
    Page page;
    std::size_t headings = 0;  // after the heading line
    bool started = false;
    PageReader reader(rendered);
    for (Line line; reader.Next(line);) {
        // Held with the others: at its own length, not at what it grew to.
        line.shrink_to_fit();
        page.lines.push_back(std::move(line));
        if (!head || Blank(page.lines.back())) continue;
        if (started && IsHeading(page.lines.back()) && ++headings == 2) break;
        started = true;
    }
    while (!page.lines.empty() && Blank(page.lines.back())) page.lines.pop_back();
    std::size_t first = 0;
    while (first < page.lines.size() && Blank(page.lines[first])) ++first;
    page.lines.erase(page.lines.begin(), page.lines.begin() + static_cast<std::ptrdiff_t>(first));
    if (page.lines.empty()) return page;

    // "printf(3)   Library Functions Manual   printf(3)"
    const std::u32string heading = Trimmed(Plain(page.lines[0]));
    const std::u32string firstWord = heading.substr(0, heading.find(U' '));
    const std::size_t open = firstWord.find(U'(');
    if (open != std::u32string::npos && open > 0 && firstWord.back() == U')' && open + 2 < firstWord.size()) {
        page.title = Utf8(firstWord.substr(0, open));
        page.titleSection = Utf8(firstWord.substr(open + 1, firstWord.size() - open - 2));
    }
    page.names = NameLine(page.lines);
    return page;
}

}  // namespace

bool PageReader::Next(Line& line) {
    if (rest_.empty()) return false;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    line = ReadLine(rest_.substr(0, end));
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return true;
}

Page ReadPage(std::string_view rendered) { return Read(rendered, false); }

Page ReadPageHead(std::string_view rendered) { return Read(rendered, true); }

}  // namespace hc::man
