// A node's text: its lines, the references it makes (menu entries and
// *Note cross references) as spans of the node names they show, and the
// entries of an index node.
#include <algorithm>

#include "writer/cp866.h"

#include "hc/texinfo/texinfo.h"

namespace hc::texinfo {

namespace {

constexpr char32_t Quote = U'\x7F';
constexpr unsigned TabStop = 8;
constexpr std::size_t MostReference = 200;  // characters of a label or node name: further is no reference
constexpr std::u32string_view MarkerOpen(U"\0\b[", 3), MarkerClose(U"\0\b]", 3);  // around an Info marker
constexpr std::u32string_view IndexMarker = U"index";

struct Reference {
    std::size_t start;     // the reference's first character ("*" of "*note", a label's first)
    std::size_t from, to;  // the shown node name in the text
    std::u32string target;
    bool entry = false;     // a menu entry, whose label is `label`
    std::u32string label;
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t'; }

std::u32string Lower(std::u32string_view s) {
    std::u32string out(s);
    for (char32_t& c : out)
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    return out;
}

// Blanks and line ends as one blank, none at the ends, no quotes.
std::u32string Collapsed(std::u32string_view s) {
    std::u32string out;
    for (char32_t c : s) {
        if (c == Quote) continue;
        if (IsSpace(c)) {
            if (!out.empty() && out.back() != U' ') out += U' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// The text without its markers; whether one of them marks an index.
std::u32string WithoutMarkers(std::u32string_view text, bool& index) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find(MarkerOpen, at);
        if (open == std::u32string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::size_t close = text.find(MarkerClose, open + MarkerOpen.size());
        if (close == std::u32string_view::npos) break;
        const std::u32string_view inside = text.substr(open + MarkerOpen.size(), close - open - MarkerOpen.size());
        index |= inside == IndexMarker;
        at = close + MarkerClose.size();
        // A marker on a line of its own leaves no blank line.
        if ((out.empty() || out.back() == U'\n') && at < text.size() && text[at] == U'\n') ++at;
    }
    return out;
}

// A name from `at`: quoted (up to the closing quote), else up to the first
// of `ends` (a '.' only when a blank or the end follows it); nullopt when
// none ends it soon enough. Line ends may stand inside when `lines`.
struct Name {
    std::size_t from, to, after;  // the name, and where the text goes on
};
std::optional<Name> ReadName(std::u32string_view t, std::size_t at, std::u32string_view ends, bool lines) {
    if (at < t.size() && t[at] == Quote) {
        const std::size_t close = t.find(Quote, at + 1);
        if (close == std::u32string_view::npos || close - at > MostReference) return std::nullopt;
        return Name{at + 1, close, close + 1};
    }
    for (std::size_t i = at; i < t.size() && i - at <= MostReference; ++i) {
        const char32_t c = t[i];
        if (c == U'\n' && !lines) return std::nullopt;
        const bool period = c == U'.' && (i + 1 == t.size() || IsSpace(t[i + 1]));
        if (period || (c != U'.' && ends.find(c) != std::u32string_view::npos)) {
            if (i == at) return std::nullopt;
            return Name{at, i, i};
        }
    }
    if (lines) return std::nullopt;
    // A menu entry's node may end its line.
    std::size_t end = std::min(t.find(U'\n', at), t.size());
    if (end == at) return std::nullopt;
    return Name{at, end, end};
}

std::size_t SkipBlanks(std::u32string_view t, std::size_t at, bool lines) {
    while (at < t.size() && (t[at] == U' ' || t[at] == U'\t' || (lines && t[at] == U'\n'))) ++at;
    return at;
}

// "LABEL::" or "LABEL: NODE." from `at`: the reference over the node name.
std::optional<Reference> ReadReference(std::u32string_view t, std::size_t at, bool lines) {
    const std::optional<Name> label = ReadName(t, at, U":", lines);
    if (!label || label->after >= t.size() || t[label->after] != U':') return std::nullopt;
    const std::u32string labelText = Collapsed(t.substr(label->from, label->to - label->from));
    if (labelText.empty()) return std::nullopt;
    if (label->after + 1 < t.size() && t[label->after + 1] == U':')
        return Reference{at, label->from, label->to, labelText, false, labelText};
    const std::size_t from = SkipBlanks(t, label->after + 1, lines);
    const std::optional<Name> node = ReadName(t, from, U",\t", lines);
    if (!node) return std::nullopt;
    const std::u32string nodeText = Collapsed(t.substr(node->from, node->to - node->from));
    if (nodeText.empty()) return std::nullopt;
    return Reference{at, node->from, node->to, nodeText, false, labelText};
}

std::vector<Reference> FindReferences(std::u32string_view t) {
    std::vector<Reference> found;
    // Menu entries: lines that start with "* " after a "* Menu:" line.
    bool menu = false;
    for (std::size_t line = 0; line < t.size();) {
        const std::size_t end = std::min(t.find(U'\n', line), t.size());
        const std::u32string_view text = t.substr(line, end - line);
        if (Lower(text.substr(0, 7)) == U"* menu:") {
            menu = true;
        } else if (menu && text.starts_with(U"* ")) {
            if (std::optional<Reference> r = ReadReference(t.substr(0, end), line + 2, false)) {
                r->entry = true;
                found.push_back(std::move(*r));
            }
        }
        line = end + 1;
    }
    // Cross references anywhere: "*Note" or "*note" and a blank.
    for (std::size_t at = t.find(U'*'); at != std::u32string_view::npos; at = t.find(U'*', at + 1)) {
        if (Lower(t.substr(at, 5)) != U"*note" || at + 5 >= t.size() || !IsSpace(t[at + 5])) continue;
        if (std::optional<Reference> r = ReadReference(t, SkipBlanks(t, at + 5, true), true)) {
            r->start = at;
            found.push_back(std::move(*r));
        }
    }
    std::sort(found.begin(), found.end(), [](const Reference& a, const Reference& b) { return a.from < b.from; });
    std::vector<Reference> apart;
    for (Reference& r : found)
        if (apart.empty() || apart.back().to <= r.from) apart.push_back(std::move(r));
    return apart;
}

// "+ <1>" as "+": equal entries of an index are told apart so.
std::u32string EntryName(std::u32string label) {
    if (label.ends_with(U'>')) {
        const std::size_t open = label.rfind(U" <");
        if (open != std::u32string::npos &&
            std::all_of(label.begin() + static_cast<long>(open) + 2, label.end() - 1, [](char32_t c) { return c >= U'0' && c <= U'9'; }))
            label.resize(open);
    }
    return label;
}

std::size_t Indent(std::u32string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == U' ') ++n;
    return n;
}

}  // namespace

std::u32string Characters(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) out += cp866::NextUtf8(utf8, i);
    return out;
}

std::string Utf8(std::u32string_view characters) {
    std::string out;
    for (char32_t c : characters) cp866::AppendUtf8(out, c);
    return out;
}

Target ParseTarget(std::string_view written) {
    Target target;
    if (written.starts_with('(')) {
        const std::size_t close = written.find(')');
        if (close != std::string_view::npos) {
            target.manual = written.substr(1, close - 1);
            written.remove_prefix(close + 1);
            while (written.starts_with(' ')) written.remove_prefix(1);
            target.node = written.empty() ? "Top" : std::string(written);
            return target;
        }
    }
    target.node = written;
    return target;
}

std::vector<IndexEntry> DirEntries(std::string_view lines) {
    std::vector<IndexEntry> entries;
    const std::u32string t = Characters(lines);
    for (std::size_t line = 0; line < t.size();) {
        const std::size_t end = std::min(t.find(U'\n', line), t.size());
        if (std::u32string_view(t).substr(line, end - line).starts_with(U"* "))
            if (std::optional<Reference> r = ReadReference(std::u32string_view(t).substr(0, end), line + 2, false))
                entries.push_back({Utf8(r->label), ParseTarget(Utf8(r->target))});
        line = end + 1;
    }
    return entries;
}

Body ParseBody(std::string_view utf8) {
    std::u32string raw = Characters(utf8);
    std::erase(raw, U'\r');
    Body body;
    bool index = false;
    const std::u32string t = WithoutMarkers(raw, index);
    const std::vector<Reference> references = FindReferences(t);

    // The text again, each reference on one line: one that a line end
    // breaks starts a line of its own, indented as the line it was on.
    std::u32string out;
    struct Placed {
        std::size_t from, to;
    };
    std::vector<Placed> placed;
    auto copy = [&](std::u32string_view s) {
        for (char32_t c : s)
            if (c != Quote) out += c;
    };
    std::size_t cursor = 0;
    for (const Reference& r : references) {
        const std::u32string_view shown = std::u32string_view(t).substr(r.from, r.to - r.from);
        const bool broken = t.substr(r.start, r.to - r.start).find(U'\n') != std::u32string::npos;
        // A broken reference starts a new line where it starts, unless it starts its line.
        copy(std::u32string_view(t).substr(cursor, r.start - cursor));
        if (broken && out.ends_with(U' ')) {
            const std::size_t lineStart = out.rfind(U'\n') == std::u32string::npos ? 0 : out.rfind(U'\n') + 1;
            const std::size_t indent = Indent(std::u32string_view(out).substr(lineStart));
            std::size_t end = out.size();
            while (end > lineStart && out[end - 1] == U' ') --end;
            if (end > lineStart + indent) {
                out.resize(end);
                out += U'\n';
                out.append(indent, U' ');
            }
        }
        // Its words up to the node name, on this line.
        if (broken) {
            const std::u32string lead = Collapsed(std::u32string_view(t).substr(r.start, r.from - r.start));
            out += lead;
            if (!lead.empty() && r.from > r.start && (IsSpace(t[r.from - 1]) || t[r.from - 1] == Quote)) out += U' ';
        } else {
            copy(std::u32string_view(t).substr(r.start, r.from - r.start));
        }
        const std::size_t from = out.size();
        out += Collapsed(shown);
        placed.push_back({from, out.size()});
        cursor = r.to;
    }
    copy(std::u32string_view(t).substr(cursor));

    // Lines with tabs expanded, and the spans as cells of them.
    std::vector<std::size_t> lineOf(placed.size()), fromCell(placed.size()), toCell(placed.size());
    std::size_t next = 0;  // the first reference not yet placed on a line
    for (std::size_t at = 0, line = 0; at <= out.size(); ++line) {
        const std::size_t end = std::min(out.find(U'\n', at), out.size());
        std::u32string cells;
        for (std::size_t i = at; i <= end; ++i) {
            while (next < placed.size() && placed[next].from == i) {
                lineOf[next] = line;
                fromCell[next] = cells.size();
                toCell[next] = cells.size() + (placed[next].to - placed[next].from);
                ++next;
            }
            if (i == end) break;
            if (out[i] == U'\t')
                cells.append(TabStop - cells.size() % TabStop, U' ');
            else
                cells += out[i];
        }
        while (!cells.empty() && cells.back() == U' ') cells.pop_back();
        body.lines.push_back(std::move(cells));
        at = end + 1;
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (toCell[i] > body.lines[lineOf[i]].size()) continue;
        Target target = ParseTarget(Utf8(references[i].target));
        body.links.push_back({lineOf[i], fromCell[i], toCell[i], target});
        if (index && references[i].entry) {
            const std::u32string entry = EntryName(references[i].label);
            if (!entry.empty()) body.entries.push_back({Utf8(entry), std::move(target)});
        }
    }

    // No blank lines around the text.
    std::size_t lead = 0;
    while (lead < body.lines.size() && body.lines[lead].empty()) ++lead;
    while (body.lines.size() > lead && body.lines.back().empty()) body.lines.pop_back();
    body.lines.erase(body.lines.begin(), body.lines.begin() + static_cast<long>(lead));
    for (Link& link : body.links) link.line -= lead;
    return body;
}

}  // namespace hc::texinfo
