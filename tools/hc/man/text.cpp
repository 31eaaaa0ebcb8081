// A rendered page as help text: code page 866 with the viewer's marks, its
// heading line first, its headings as accents, and links wherever the page
// names another page of the file.
#include <algorithm>
#include <deque>

#include "helpdb/format.h"
#include "writer/ascii.h"
#include "writer/cp866.h"
#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

constexpr unsigned ContinuationIndent = 4;
constexpr std::size_t MaxSection = 10;  // "3type", "3perl"

bool IsAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || (c >= U'0' && c <= U'9'); }
bool IsIdentifierChar(char32_t c) { return IsAsciiAlnum(c) || c == U'_'; }
// What a page name may hold besides letters and digits: "Algorithm::Diff".
bool IsNameChar(char32_t c) { return IsIdentifierChar(c) || c == U'.' || c == U':' || c == U'-' || c == U'+'; }

// The lookup name of cells [from, to): code page 866, upper-cased; empty
// when it does not fit a name.
std::string NameOf(const Line& line, std::size_t from, std::size_t to) {
    std::string utf8;
    for (std::size_t k = from; k < to; ++k) cp866::AppendUtf8(utf8, line[k].c);
    std::optional<std::string> bytes = cp866::FromUtf8(utf8);
    if (!bytes || bytes->empty() || bytes->size() > MaxName) return {};
    return writer::UpperCased(*bytes);
}

// Every NAME(SECTION) of a line, whether the file holds it or not.
std::vector<Span> References(const Line& line) {
    std::vector<Span> references;
    for (std::size_t open = 1; open < line.size(); ++open) {
        if (line[open].c != U'(') continue;
        std::size_t close = open + 1;
        while (close < line.size() && close - open <= MaxSection && IsAsciiAlnum(line[close].c)) ++close;
        if (close == open + 1 || close >= line.size() || line[close].c != U')') continue;
        std::size_t from = open;
        while (from > 0 && IsNameChar(line[from - 1].c)) --from;
        while (from < open && !IsIdentifierChar(line[from].c)) ++from;
        if (from < open) references.push_back({from, close + 1});
    }
    return references;
}

// Runs of bold cells that are an identifier and nothing else.
std::vector<Span> BoldNames(const Line& line) {
    std::vector<Span> names;
    for (std::size_t from = 0, to; from < line.size(); from = std::max(to, from + 1)) {
        to = from;
        while (to < line.size() && line[to].bold) ++to;
        if (to == from) continue;
        bool identifier = IsAsciiLetter(line[from].c) || line[from].c == U'_';
        for (std::size_t k = from; k < to && identifier; ++k) identifier = IsIdentifierChar(line[k].c);
        const bool alone = (from == 0 || !IsIdentifierChar(line[from - 1].c)) &&
                           (to == line.size() || !IsIdentifierChar(line[to].c));
        if (identifier && alone) names.push_back({from, to});
    }
    return names;
}

// A reference's section as man numbers them ("3", "3type"), not the
// argument of a call written in the text ("f(x)").
bool IsManSection(const Line& line, const Span& reference) {
    const std::size_t open = [&] {
        std::size_t k = reference.to - 1;
        while (line[k].c != U'(') --k;
        return k;
    }();
    return line[open + 1].c >= U'1' && line[open + 1].c <= U'9';
}


// The quotes around the info command's argument, as written and as the
// formatter renders them.
bool IsQuote(char32_t c) {
    return c == U'\'' || c == U'"' || c == U'`' || c == U'\u2018' || c == U'\u2019' || c == U'\u201C' ||
           c == U'\u201D';
}

std::string Utf8Of(const Line& line, std::size_t from, std::size_t to) {
    std::string utf8;
    for (std::size_t k = from; k < to; ++k) cp866::AppendUtf8(utf8, line[k].c);
    return utf8;
}

// An Info node as the info command takes it, named after "info": its
// cells, quotes included, the quotes (none: 0), and the manual and node
// written (node empty for the manual's Top).
struct InfoArgument {
    std::size_t from, to;
    char32_t open = 0, close = 0;
    std::string manual, node;
};

// What follows "info " at `at`: '(MANUAL) NODE', (MANUAL)NODE, MANUAL or
// MANUAL 'NODE', the manual or the whole quoted or not.
std::optional<InfoArgument> ReadInfoArgument(const Line& line, std::size_t at) {
    auto closing = [&](std::size_t k) {
        while (k < line.size() && !IsQuote(line[k].c)) ++k;
        return k;
    };
    InfoArgument a{at, at, 0, 0, {}, {}};
    const bool quoted = at < line.size() && IsQuote(line[at].c);
    if (quoted) a.open = line[at].c;
    std::size_t k = at + quoted;
    if (k < line.size() && line[k].c == U'(') {
        std::size_t close = k + 1;
        while (close < line.size() && line[close].c != U')' && !IsQuote(line[close].c)) ++close;
        if (close >= line.size() || line[close].c != U')' || close == k + 1) return std::nullopt;
        a.manual = Utf8Of(line, k + 1, close);
        std::size_t node = close + 1;
        while (node < line.size() && line[node].c == U' ') ++node;
        std::size_t end = node;
        if (quoted) {
            end = closing(node);
            if (end == line.size()) return std::nullopt;
            a.close = line[end].c;
            a.to = end + 1;
        } else {
            while (end < line.size() && line[end].c != U' ') ++end;
            while (end > node && (line[end - 1].c == U'.' || line[end - 1].c == U',' || line[end - 1].c == U';')) --end;
            a.to = end;
        }
        a.node = Utf8Of(line, node, end);
        return a;
    }
    if (k >= line.size() || !IsIdentifierChar(line[k].c)) return std::nullopt;
    std::size_t end = k;
    while (end < line.size() && IsNameChar(line[end].c)) ++end;
    while (end > k && line[end - 1].c == U'.') --end;
    a.manual = Utf8Of(line, k, end);
    a.to = end;
    if (quoted) {
        if (end == line.size() || !IsQuote(line[end].c)) return std::nullopt;
        a.close = line[end].c;
        a.to = end + 1;
        return a;
    }
    // MANUAL 'NODE'
    std::size_t open = end;
    while (open < line.size() && line[open].c == U' ') ++open;
    if (open > end && open < line.size() && IsQuote(line[open].c)) {
        const std::size_t close = closing(open + 1);
        if (close < line.size() && close > open + 1) {
            a.node = Utf8Of(line, open + 1, close);
            a.open = line[open].c;
            a.close = line[close].c;
            a.to = close + 1;
        }
    }
    return a;
}

// Each Info node the line names after the word "info" that `info` knows,
// written over with its name, as the link's text must be to lead to it:
// info '(coreutils) ls invocation' and info coreutils 'ls invocation' both
// become info '(coreutils)ls invocation', quotes kept as the first was.
// Returns the links.
std::vector<Span> InfoLinks(Line& line, const InfoNode& info) {
    constexpr std::u32string_view Command = U"info ";
    std::vector<Span> links;
    for (std::size_t k = 0; k + Command.size() < line.size(); ++k) {
        if (k > 0 && IsNameChar(line[k - 1].c)) continue;
        bool command = true;
        for (std::size_t i = 0; i < Command.size() && command; ++i) command = line[k + i].c == Command[i];
        if (!command) continue;
        std::size_t at = k + Command.size();
        while (at < line.size() && line[at].c == U' ') ++at;
        const std::optional<InfoArgument> a = ReadInfoArgument(line, at);
        if (!a) continue;
        const std::optional<std::string> name = info(a->manual, a->node);
        if (!name) continue;
        Line cells;
        if (a->open) cells.push_back({a->open});
        for (std::size_t i = 0; i < name->size();) cells.push_back({cp866::NextUtf8(*name, i)});
        if (a->open) cells.push_back({a->close});
        links.push_back({a->from + (a->open ? 1 : 0), a->from + cells.size() - (a->open ? 1 : 0)});
        line.erase(line.begin() + static_cast<std::ptrdiff_t>(a->from), line.begin() + static_cast<std::ptrdiff_t>(a->to));
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(a->from), cells.begin(), cells.end());
        k = a->from + cells.size() - 1;
    }
    return links;
}

// The references, and the bold names that are none (socket(7) is no link to
// socket(2)), that lead to another page of the file, beside the links to
// Info nodes `nodes` over which they are not; the references to no page of
// it go to `unresolved`, as written.
std::vector<Span> FindLinks(const Line& line, std::size_t self, const Owner& owner,
                            std::vector<std::string>* unresolved, const std::vector<Span>& nodes) {
    auto pageOf = [&](const Span& s) -> std::optional<std::size_t> {
        const std::string name = NameOf(line, s.from, s.to);
        if (name.empty()) return std::nullopt;
        return owner(name);
    };
    auto leadsElsewhere = [&](const Span& s) {
        std::optional<std::size_t> page = pageOf(s);
        return page && *page != self;
    };
    auto overlaps = [](const std::vector<Span>& spans, const Span& s) {
        return std::any_of(spans.begin(), spans.end(), [&](const Span& o) { return o.from < s.to && s.from < o.to; });
    };
    std::vector<Span> references = References(line);
    std::erase_if(references, [&](const Span& r) { return overlaps(nodes, r); });
    std::vector<Span> links = nodes;
    for (const Span& r : references) {
        const std::optional<std::size_t> page = pageOf(r);
        if (page && *page != self) links.push_back(r);
        if (!page && unresolved && IsManSection(line, r)) unresolved->push_back(Utf8Of(line, r.from, r.to));
    }
    for (const Span& b : BoldNames(line)) {
        if (!overlaps(references, b) && !overlaps(nodes, b) && leadsElsewhere(b)) links.push_back(b);
    }
    std::sort(links.begin(), links.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // The viewer shows two links that touch as one, which leads nowhere.
    std::vector<Span> apart;
    for (const Span& s : links)
        if (apart.empty() || apart.back().to < s.from) apart.push_back(s);
    return apart;
}

// A reference the formatter broke after a hyphen ("sway-" ending a line,
// "output(5)" starting the next) is moved whole to the next line, so that
// it is looked up and shown as one. A hyphen of the text itself ('-', as
// the formatter writes both - and \-) is the name's and stays; the one it
// puts where it hyphenates a word (U+2010) goes. Where only the other form
// is a page of the file, that one is taken.
void JoinBrokenReference(Line& above, Line& below, const Owner& owner) {
    constexpr char32_t Hyphenation = U'\u2010';
    if (above.size() < 2 || (above.back().c != U'-' && above.back().c != Hyphenation)) return;
    std::size_t from = above.size() - 1;
    while (from > 0 && IsNameChar(above[from - 1].c)) --from;
    if (from + 1 == above.size() || (from > 0 && above[from - 1].c != U' ') || !IsIdentifierChar(above[from].c))
        return;
    std::size_t start = 0;
    while (start < below.size() && below[start].c == U' ') ++start;
    const std::vector<Span> references = References(below);
    const auto rest = std::find_if(references.begin(), references.end(), [&](const Span& r) { return r.from == start; });
    if (rest == references.end()) return;

    Line kept(above.begin() + static_cast<std::ptrdiff_t>(from), above.end());
    kept.back().c = U'-';
    Line dropped(kept.begin(), kept.end() - 1);
    auto answered = [&](const Line& head) {
        Line whole = head;
        whole.insert(whole.end(), below.begin() + static_cast<std::ptrdiff_t>(start),
                     below.begin() + static_cast<std::ptrdiff_t>(rest->to));
        const std::string name = NameOf(whole, 0, whole.size());
        return !name.empty() && owner(name).has_value();
    };
    const bool ownHyphen = above.back().c == U'-';
    const Line& preferred = ownHyphen ? kept : dropped;
    const Line& other = ownHyphen ? dropped : kept;
    const Line& fragment = !answered(preferred) && answered(other) ? other : preferred;
    below.insert(below.begin() + static_cast<std::ptrdiff_t>(start), fragment.begin(), fragment.end());
    above.resize(from);
    while (!above.empty() && above.back().c == U' ') above.pop_back();
}

unsigned Cells(const std::string& bytes) {
    unsigned cells = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i, ++cells)
        if (static_cast<std::uint8_t>(bytes[i]) == helpdb::MarkHex) i += 2;
    return cells;
}

struct Unit {
    std::string bytes;
    unsigned cells = 0;
    int link = -1;
    bool accent = false;
};

// The cells shown as accents, as man shows bold and underline: bold always;
// underline where it stands alone, since beside bold (--file=FILE, a
// parameter in a prototype) the one accent would run the two together and
// lose which part is typed as it is. Blanks between accents are accents,
// which spares marks.
std::vector<bool> Accents(const Line& line) {
    std::vector<bool> accent(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) accent[k] = line[k].bold;
    for (std::size_t from = 0, to; from < line.size(); from = std::max(to, from + 1)) {
        to = from;
        while (to < line.size() && line[to].underline && !line[to].bold) ++to;
        if (to == from) continue;
        const bool touchesBold = (from > 0 && line[from - 1].bold) || (to < line.size() && line[to].bold);
        for (std::size_t k = from; k < to; ++k) accent[k] = !touchesBold;
    }
    for (std::size_t from = 0, to; from < line.size(); from = std::max(to, from + 1)) {
        to = from;
        while (to < line.size() && line[to].c == U' ') ++to;
        if (to == from) continue;
        const bool between = from > 0 && to < line.size() && accent[from - 1] && accent[to];
        for (std::size_t k = from; k < to; ++k) accent[k] = between;
    }
    return accent;
}

struct Row {
    std::size_t from, to;  // units
    unsigned pad = 0;      // blanks before them
};

// A line as rows of at most 77 cells: broken after the last blank that
// fits, or before a link that blank lies in, the rest indented a little
// more than the line; a word too long for a row is cut. A link that a row
// end would still cut is left as text.
std::vector<Row> Rows(std::vector<Unit>& units) {
    auto blank = [&](std::size_t k) { return units[k].bytes == " "; };
    std::size_t indent = 0;
    while (indent < units.size() && blank(indent)) ++indent;
    const unsigned pad = std::min<unsigned>(static_cast<unsigned>(indent) + ContinuationIndent, RowCells / 2);
    std::vector<Row> rows;
    for (std::size_t from = 0, lead = indent;;) {
        const unsigned rowPad = rows.empty() ? 0 : pad;
        unsigned width = rowPad;
        std::size_t k = from;
        while (k < units.size() && width + units[k].cells <= RowCells) width += units[k++].cells;
        if (k == from) ++k;  // never a row without a cell
        if (k >= units.size()) {
            rows.push_back({from, units.size(), rowPad});
            return rows;
        }
        std::size_t cut = k;
        for (std::size_t b = k; b > from + lead; --b)
            if (blank(b)) {
                cut = b;
                break;
            }
        // A blank within a link: the row ends before the link, when a blank
        // there leaves the row something, so the link goes on whole.
        if (cut < units.size() && blank(cut) && units[cut].link >= 0) {
            std::size_t start = cut;
            while (start > from && units[start - 1].link == units[cut].link) --start;
            for (std::size_t b = start; b > from + lead; --b)
                if (blank(b) && units[b].link != units[cut].link) {
                    cut = b;
                    break;
                }
        }
        std::size_t end = cut, next = cut;
        while (end > from && blank(end - 1)) --end;
        while (next < units.size() && blank(next)) ++next;
        if (end > from && next < units.size() && units[end - 1].link >= 0 && units[end - 1].link == units[next].link) {
            const int split = units[next].link;
            for (Unit& u : units)
                if (u.link == split) u.link = -1;
        }
        rows.push_back({from, end, rowPad});
        if (next == units.size()) return rows;
        from = next;
        lead = 0;
    }
}

}  // namespace

void PutLine(const Line& line, LineKind kind, const std::vector<Span>& links, std::vector<std::string>& out,
             std::vector<char32_t>& missing) {
    std::vector<Unit> units(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (line[k].c >= 0x20 && line[k].c < 0x7F) {  // as HelpChar gives it, without making a string twice
            units[k].bytes.assign(1, static_cast<char>(line[k].c));
            units[k].cells = 1;
            continue;
        }
        std::optional<std::string> bytes = HelpChar(line[k].c);
        if (!bytes) {
            missing.push_back(line[k].c);
            bytes = "?";
        }
        units[k].cells = Cells(*bytes);
        units[k].bytes = std::move(*bytes);
    }
    for (std::size_t i = 0; i < links.size(); ++i)
        for (std::size_t k = links[i].from; k < links[i].to; ++k) units[k].link = static_cast<int>(i);
    if (kind == LineKind::Body) {
        const std::vector<bool> accent = Accents(line);
        for (std::size_t k = 0; k < line.size(); ++k) units[k].accent = accent[k] && units[k].link < 0;
    }

    const std::vector<Row> rows = Rows(units);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string row(rows[r].pad, ' ');
        const LineKind rowKind = kind == LineKind::Heading && r > 0 ? LineKind::Accent : kind;
        if (rowKind == LineKind::Heading) row += static_cast<char>(helpdb::MarkLink);
        if (rowKind == LineKind::Accent) row += static_cast<char>(helpdb::MarkAccent);
        // What the row shows now: a link by its number, an accent, or text.
        constexpr int Text = -1, Accent = -2;
        int open = Text;
        for (std::size_t k = rows[r].from; k < rows[r].to; ++k) {
            const Unit& u = units[k];
            const int now = u.link >= 0 ? u.link : u.accent ? Accent : Text;
            if (now != open) {
                row += static_cast<char>(now >= 0 ? helpdb::MarkLink : now == Accent ? helpdb::MarkAccent : helpdb::MarkText);
                open = now;
            }
            row += u.bytes;
        }
        if (open != Text || rowKind != LineKind::Body) row += static_cast<char>(helpdb::MarkText);
        out.push_back(std::move(row));
    }
}

std::optional<std::string> HelpChar(char32_t c) {
    if (c < 0x20) return std::nullopt;
    if (c < 0x7F) return std::string(1, static_cast<char>(c));  // most of every page: itself, and no mark
    if (std::optional<std::uint8_t> b = cp866::FromUnicode(c)) {
        if (helpdb::IsMark(*b)) return std::string(1, static_cast<char>(helpdb::MarkHex)) + writer::Hex2(*b);
        return std::string(1, static_cast<char>(*b));
    }
    const std::string_view standIn = cp866::StandIn(c);
    if (standIn.empty()) return std::nullopt;
    return cp866::FromUtf8(standIn);
}

std::string LinkTo(const std::string& name) {
    std::string text(1, static_cast<char>(helpdb::MarkLink));
    for (unsigned char c : name)
        text += helpdb::IsMark(c) ? static_cast<char>(helpdb::MarkHex) + writer::Hex2(c)
                                  : std::string(1, static_cast<char>(c));
    return text + static_cast<char>(helpdb::MarkText);
}

std::vector<std::string> HelpLines(std::string_view rendered, std::size_t self, const Owner& owner,
                                   std::vector<char32_t>& missing, std::vector<std::string>* unresolved,
                                   const InfoNode& info) {
    // The line to put next and those after it as far as the second line
    // that is not blank, which tells whether the next one is the footer;
    // what each is, is taken as it was read, before a join changes it.
    struct Held {
        Line cells;
        bool blank = false, heading = false;
    };
    PageReader reader(rendered);
    std::deque<Held> window;
    auto more = [&] {
        Held r;
        if (!reader.Next(r.cells)) return false;
        r.blank = r.cells.empty();  // its trailing blanks are gone
        r.heading = IsHeading(r.cells);
        window.push_back(std::move(r));
        return true;
    };
    // Whether a line that is not blank follows window[k].
    auto textAfter = [&](std::size_t k) {
        for (std::size_t j = k + 1; j < window.size() || more(); ++j)
            if (!window[j].blank) return true;
        return false;
    };
    while (more() && window.front().blank) window.pop_front();

    std::vector<std::string> out;
    for (std::size_t i = 0; !window.empty(); ++i) {
        // The footer, the last line, repeats the page's own name (run into
        // the date where the line is short of room): it joins nothing and
        // makes no links.
        const bool footer = !textAfter(0);
        const bool body = i > 0 && (footer || !window[0].heading);
        if (body && !footer && !window[1].heading && textAfter(1))
            JoinBrokenReference(window[0].cells, window[1].cells, owner);
        Line& line = window[0].cells;
        std::vector<Span> links;
        if (body && !footer) {
            const std::vector<Span> nodes = info ? InfoLinks(line, info) : std::vector<Span>{};
            links = FindLinks(line, self, owner, unresolved, nodes);
        }
        PutLine(line, i == 0 ? LineKind::Heading : body ? LineKind::Body : LineKind::Accent, links, out, missing);
        if (footer) break;
        window.pop_front();
    }
    return out;
}

}  // namespace hc::man
