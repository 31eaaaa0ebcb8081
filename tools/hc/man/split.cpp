// A text longer than one section holds, in parts: each part a section of
// its own with the heading, and links to the parts before and after it.
#include "helpdb/format.h"
#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

constexpr char LineEnd = static_cast<char>(helpdb::MarkLineEnd);
// The viewer follows a link by its text, so a link names the part it leads
// to; the words before it say which way that is.
constexpr std::string_view Previous = "previous: ", Next = "next: ", Between = "   ";
constexpr std::size_t MostPartsDigits = 3;  // in " part k of n", each
constexpr std::size_t MostSuffix = 10 + 2 * MostPartsDigits;

std::string PartName(const std::string& base, std::size_t k, std::size_t n) {
    return base + " part " + std::to_string(k) + " of " + std::to_string(n);
}

// "previous: printf(3) part 1 of 3   next: printf(3) part 3 of 3", on two
// lines when one would be wider than the viewer.
std::string Navigation(const std::string& base, std::size_t k, std::size_t n) {
    std::string back, forward;
    if (k > 1) back = std::string(Previous) + LinkTo(PartName(base, k - 1, n));
    if (k < n) forward = std::string(Next) + LinkTo(PartName(base, k + 1, n));
    if (back.empty() || forward.empty()) return back + forward;
    const std::size_t cells = Previous.size() + Between.size() + Next.size() + 2 * PartName(base, n, n).size();
    return back + (cells <= RowCells ? std::string(Between) : std::string(1, LineEnd)) + forward;
}

bool IsBlank(const std::string& line) { return line.empty(); }
bool IsAccent(const std::string& line) { return !line.empty() && line[0] == static_cast<char>(helpdb::MarkAccent); }

// Where a part that cannot take line `to` ends: before a heading, else after
// a blank line, in its second half; else at `to`.
std::size_t Cut(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    const std::size_t half = from + (to - from) / 2;
    for (std::size_t c = to; c > half; --c)
        if (IsAccent(lines[c])) return c;
    for (std::size_t c = to; c > half; --c)
        if (IsBlank(lines[c - 1])) return c;
    return to;
}

}  // namespace

std::vector<Part> SplitText(const std::string& heading, const std::vector<std::string>& lines, const std::string& name,
                            std::size_t limit) {
    std::size_t whole = heading.size() + 1;
    for (const std::string& line : lines) whole += line.size() + 1;
    if (whole <= limit) {
        Part one{"", heading + LineEnd};
        for (const std::string& line : lines) one.text += line + LineEnd;
        return {one};
    }

    // Part names must leave room for " part k of n" within a name's 64
    // characters; a link's marks may take three bytes for one.
    const std::string base = name.substr(0, MaxName - MostSuffix);
    const std::size_t navigation = Previous.size() + Between.size() + Next.size() + 2 * (3 * base.size() + MostSuffix + 2);
    const std::size_t overhead = heading.size() + 1 + 2 * (navigation + 1) + 2;
    const std::size_t room = limit > overhead ? limit - overhead : 0;

    // Each part as full as it can be, cut before a heading or after a blank
    // line in its second half when there is one.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t from = 0; from < lines.size();) {
        while (from < lines.size() && IsBlank(lines[from])) ++from;
        if (from == lines.size()) break;
        std::size_t to = from, size = 0;
        while (to < lines.size() && (to == from || size + lines[to].size() + 1 <= room)) size += lines[to++].size() + 1;
        if (to < lines.size()) to = Cut(lines, from, to);
        std::size_t end = to;
        while (end > from && IsBlank(lines[end - 1])) --end;
        ranges.emplace_back(from, end);
        from = to;
    }

    std::vector<Part> parts;
    const std::size_t n = ranges.size();
    for (std::size_t k = 1; k <= n; ++k) {
        Part part{PartName(base, k, n), heading + LineEnd};
        const std::string nav = Navigation(base, k, n) + LineEnd;
        part.text += nav + LineEnd;
        for (std::size_t i = ranges[k - 1].first; i < ranges[k - 1].second; ++i) part.text += lines[i] + LineEnd;
        part.text += LineEnd + nav;
        parts.push_back(std::move(part));
    }
    return parts;
}

void AddParts(writer::DataFileBuilder& builder, const std::vector<std::string>& names, const std::vector<Part>& parts) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::vector<std::string> all = k == 0 ? names : std::vector<std::string>{};
        if (!parts[k].name.empty()) all.push_back(parts[k].name);
        int index = -1;
        for (const std::string& name : all) {
            if (builder.Names().Find(name) != writer::NameTree::None) continue;
            if (index < 0)
                index = builder.Add(name, parts[k].text);
            else
                builder.AddName(name, index);
        }
    }
}

}  // namespace hc::man
