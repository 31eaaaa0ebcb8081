// Manuals as help sections: the names each node wins, and each node's text
// with its links, laid out and split as man pages are.
#include "helpdb/format.h"
#include "writer/ascii.h"
#include "writer/cp866.h"

#include "hc/man/man.h"
#include "hc/texinfo/texinfo.h"

namespace hc::texinfo {

namespace {

// Turns parsed manuals into sections of the data file. The constructor numbers the nodes of all
// manuals in one global sequence, and the name tables hold those numbers; the number just past the
// last node stands for the list of manuals. ClaimNames then shares out the names in a fixed order
// of priority, and the link methods check each name against the resulting tree. It must therefore
// run before NodesNamed, LinkToNode or Write, or no node is found by name and links fall away.
constexpr std::size_t SectionLimit = helpdb::LengthMask;  // stored as it is, a text this long always fits
// A lookup that yields Base + g has ended at node g; LinkText and NodesNamed rely on this to tell
// it from an entry of the tree ClaimNames was given.
constexpr int Base = 1 << 24;                              // name tree entries of nodes: Base + global index
constexpr std::u32string_view Between = U"   ";
const std::string DirManual = "dir";
// The length is spelt out because the text begins with a NUL, where a plain literal would end.
constexpr std::string_view IndexMarker("\0\b[index\0\b]", 10);  // what makes a node an index  // the manual whose Top lists the manuals, as Info names it

// Names are stored and looked up through this same key; a lookup that skips it misses names
// written in another case.
std::string Key(std::string_view utf8) { return writer::AsciiUpper(utf8); }

man::Line Cells(std::u32string_view text) {
    man::Line line;
    for (char32_t c : text) line.push_back({c, false});
    return line;
}

// The form ParseTarget reads back: manual "sed" and node "Top" make "(sed)Top".
std::string Qualified(const std::string& manual, const std::string& node) { return "(" + manual + ")" + node; }

// A name the data file can hold: code page 866, 1 to 64 bytes, no control
// character (a damaged file's 00h would end it); empty otherwise.
std::string Cp866Name(const std::string& utf8) {
    for (unsigned char c : utf8)
        if (c < 0x20) return {};
    std::optional<std::string> bytes = cp866::FromUtf8(utf8);
    // The length is measured after conversion: 40 Cyrillic letters are 80 bytes in UTF-8 but 40
    // here, and fit.
    if (!bytes || bytes->empty() || bytes->size() > man::MaxName) return {};
    return *bytes;
}

// An index entry of punctuation alone ("+", "-") would catch every word
// that starts with it.
bool WorthAName(const std::string& entry) {
    for (unsigned char c : entry)
        if (std::isalnum(c) || c >= 0x80) return true;
    return false;
}

}  // namespace

Library::Library(std::vector<Manual> manuals) : manuals_(std::move(manuals)) {
    for (std::size_t m = 0; m < manuals_.size(); ++m) {
        // The global number of the manual's first node: manuals of 3 and 2 nodes start at 0 and 3,
        // so node 1 of the second is 4.
        first_.push_back(nodeOf_.size());
        std::unordered_map<std::string, std::size_t>& names = byName_.emplace_back();
        for (std::size_t n = 0; n < manuals_[m].nodes.size(); ++n) {
            // try_emplace keeps the first of equal names, and the number is read before the push
            // below makes it taken.
            names.try_emplace(Key(manuals_[m].nodes[n].name), nodeOf_.size());
            nodeOf_.push_back({m, n});
        }
        // Anchors come after all nodes of the manual, so a node's own name beats an equal anchor.
        // An anchor holds an index within its manual, hence the offset.
        for (const auto& [anchor, node] : manuals_[m].anchors) names.try_emplace(Key(anchor), first_[m] + node);
    }
    won_.resize(nodeOf_.size() + 1);  // the last: the list of manuals
}

// An empty target manual means the one the link stands in. The result may be nodeOf_.size(), which
// is no index into nodeOf_, so callers must test for it before using it as one.
std::optional<std::size_t> Library::Resolve(std::size_t manual, const Target& target) const {
    std::size_t m = manual;
    if (!target.manual.empty()) {
        // Whatever node is named in the list of manuals, the result is the one section that holds
        // it.
        if (Key(target.manual) == Key(DirManual)) return nodeOf_.size();
        m = manuals_.size();
        for (std::size_t i = 0; i < manuals_.size(); ++i)
            if (Key(manuals_[i].name) == Key(target.manual)) m = i;
        if (m == manuals_.size()) return std::nullopt;
    }
    const auto it = byName_[m].find(Key(target.node));
    if (it == byName_[m].end()) return std::nullopt;
    return it->second;
}

// Starts again from `taken` and empties the earlier results, so that a second call doesn't add to
// the first. The first claim of a name wins, which makes the order of the passes below the
// priority of the names.
void Library::ClaimNames(const writer::NameTree& taken) {
    names_ = taken;
    named_.clear();
    for (std::vector<std::string>& won : won_) won.clear();
    auto claim = [&](const std::string& utf8, std::size_t global) {
        const std::string name = Cp866Name(utf8);
        // A name already in the tree, be it from `taken` or an earlier claim, is left with its
        // holder.
        if (name.empty() || names_.Find(writer::UpperCased(name)) != writer::NameTree::None) return;
        names_.Insert(writer::UpperCased(name), Base + static_cast<int>(global));
        // The tree holds the upper case form, won_ the name as written.
        won_[global].push_back(name);
    };
    // Qualified names go first, so that no bare name, anchor or index entry can take one from its
    // node.
    claim(Qualified(DirManual, "Top"), nodeOf_.size());
    for (std::size_t g = 0; g < nodeOf_.size(); ++g)
        claim(Qualified(manuals_[nodeOf_[g].manual].name, manuals_[nodeOf_[g].manual].nodes[nodeOf_[g].node].name), g);
    for (std::size_t g = 0; g < nodeOf_.size(); ++g) {
        const std::string& name = manuals_[nodeOf_[g].manual].nodes[nodeOf_[g].node].name;
        claim(name, g);
        // Losers are recorded too: when two manuals have a node "Invoking", the first gets the
        // bare name, but named_ lists both.
        named_[Key(name)].push_back(g);
    }
    for (std::size_t m = 0; m < manuals_.size(); ++m)
        for (const auto& [anchor, node] : manuals_[m].anchors) {
            claim(Qualified(manuals_[m].name, anchor), first_[m] + node);
            claim(anchor, first_[m] + node);
            named_[Key(anchor)].push_back(first_[m] + node);
        }
    auto entries = [&](std::size_t manual, const std::vector<IndexEntry>& list) {
        for (const IndexEntry& entry : list) {
            const std::optional<std::size_t> to = Resolve(manual, entry.target);
            // The list of manuals has a number but no node, so entries that lead to it are
            // skipped.
            if (!to || *to >= nodeOf_.size()) continue;
            if (WorthAName(entry.entry)) claim(entry.entry, *to);
            // An entry not worth a name, such as "+", is still listed here, so NodesNamed can find
            // its nodes.
            std::vector<std::size_t>& all = named_[Key(entry.entry)];
            if (std::find(all.begin(), all.end(), *to) == all.end()) all.push_back(*to);
        }
    };
    // The topics of the system's list of manuals first: "ls" is the node a
    // reader of the list is sent to.
    for (std::size_t m = 0; m < manuals_.size(); ++m) entries(m, DirEntries(manuals_[m].dirEntries));
    for (std::size_t g = 0; g < nodeOf_.size(); ++g) {
        const Node& node = manuals_[nodeOf_[g].manual].nodes[nodeOf_[g].node];
        // The plain search spares parsing the nodes without the marker, which would give no
        // entries anyway.
        if (node.text.find(IndexMarker) != std::string::npos) entries(nodeOf_[g].manual, ParseBody(node.text).entries);
    }
}

std::vector<std::string> Library::NodesNamed(const std::string& utf8) const {
    std::vector<std::string> nodes;
    const auto it = named_.find(Key(utf8));
    if (it == named_.end()) return nodes;
    for (std::size_t g : it->second) {
        const Place& p = nodeOf_[g];
        const std::string name = Cp866Name(Qualified(manuals_[p.manual].name, manuals_[p.manual].nodes[p.node].name));
        // A node is offered only if looking up its qualified name leads back to it; one whose name
        // went to another is left out.
        if (name.empty() || names_.LongestPrefix(writer::UpperCased(name)) != Base + static_cast<int>(g)) continue;
        // named_ can hold a node twice, as when an anchor repeats the node's own name.
        if (std::find(nodes.begin(), nodes.end(), name) == nodes.end()) nodes.push_back(name);
    }
    return nodes;
}

// The text a link to node `to` shows: `shown` when the
// viewer's lookup of it finds that node, else the node's qualified name,
// else nothing (no link).
std::string Library::LinkText(std::size_t to, const std::string& shown) const {
    auto finds = [&](const std::string& utf8) {
        std::optional<std::string> bytes = cp866::FromUtf8(utf8);
        if (!bytes || bytes->empty()) return false;
        // Cut in code page bytes, after conversion, to the longest name the tree can hold.
        return names_.LongestPrefix(writer::UpperCased(bytes->substr(0, man::MaxName))) == Base + static_cast<int>(to);
    };
    if (finds(shown)) return shown;
    const std::string qualified = to == nodeOf_.size()
                                      ? Qualified(DirManual, "Top")
                                      : Qualified(manuals_[nodeOf_[to].manual].name,
                                                  manuals_[nodeOf_[to].manual].nodes[nodeOf_[to].node].name);
    if (finds(qualified)) return qualified;
    return {};
}

std::optional<std::string> Library::LinkToNode(const std::string& manual, const std::string& node) const {
    if (manual.empty()) return std::nullopt;
    // The manual is not empty here, so the starting manual 0 plays no part, and a library without
    // manuals just finds nothing.
    const std::optional<std::size_t> to = Resolve(0, {manual, node.empty() ? "Top" : node});
    if (!to) return std::nullopt;
    // An empty shown text never passes the lookup, so this asks for the qualified name alone.
    std::string shown = LinkText(*to, {});
    if (shown.empty()) return std::nullopt;
    return shown;
}

void Library::Write(writer::DataFileBuilder& builder, std::vector<char32_t>& missing) const {
    for (std::size_t g = 0; g < nodeOf_.size(); ++g) {
        const Place& p = nodeOf_[g];
        const Manual& manual = manuals_[p.manual];
        const Node& node = manual.nodes[p.node];
        const std::string qualified = Qualified(manual.name, node.name);

        // A line of text and the links on it, laid out as rows.
        std::vector<std::string> rows;
        auto put = [&](std::u32string text, std::vector<Link> links, man::LineKind kind) {
            std::vector<man::Span> spans;
            // Link columns refer to the text before any replacement. If "Node" at 6 to 10 becomes
            // "(m)Node", shift is 3 and a link at 20 is read at 23. The links must therefore come
            // in column order.
            long shift = 0;
            for (const Link& link : links) {
                const std::optional<std::size_t> to = Resolve(p.manual, link.target);
                const std::size_t from = static_cast<std::size_t>(static_cast<long>(link.from) + shift);
                const std::size_t end = static_cast<std::size_t>(static_cast<long>(link.to) + shift);
                // A link without a target stays as plain text and moves nothing.
                if (!to) continue;
                const std::string shown = LinkText(*to, Utf8(std::u32string_view(text).substr(from, end - from)));
                if (shown.empty()) continue;
                const std::u32string replaced = Characters(shown);
                text.replace(from, end - from, replaced);
                shift += static_cast<long>(replaced.size()) - static_cast<long>(end - from);
                // A span needs at least one cell between it and the one before; after a span
                // ending at 5, one starting at 5 is dropped, though its text is still replaced.
                if (spans.empty() || spans.back().to < from) spans.push_back({from, from + replaced.size()});
            }
            man::PutLine(Cells(text), kind, spans, rows, missing);
        };

        // Must be put first: the code below takes the first row as the heading.
        put(Characters(qualified), {}, man::LineKind::Heading);
        // Next, Prev and Up as Info shows them, each a link.
        std::u32string navigation;
        std::vector<Link> navigationLinks;
        for (const auto& [label, written] : {std::pair{U"Next: ", &node.next}, {U"Prev: ", &node.prev}, {U"Up: ", &node.up}}) {
            if (written->empty()) continue;
            if (!navigation.empty()) navigation += Between;
            navigation += label;
            const std::u32string target = Characters(*written);
            // The columns are taken before the target is appended. With next "Foo" the first link
            // is 6 to 9; three blanks and "Prev: " follow, so the second starts at 18.
            navigationLinks.push_back({0, navigation.size(), navigation.size() + target.size(), ParseTarget(*written)});
            navigation += target;
        }
        if (!navigation.empty()) {
            put(navigation, navigationLinks, man::LineKind::Body);
            rows.emplace_back();
        }
        const Body body = ParseBody(node.text);
        std::size_t next = 0;
        for (std::size_t line = 0; line < body.lines.size(); ++line) {
            std::vector<Link> links;
            // ParseBody gives links in order of line, so one pass with `next` hands each line its
            // own.
            for (; next < body.links.size() && body.links[next].line == line; ++next) links.push_back(body.links[next]);
            put(body.lines[line], links, man::LineKind::Body);
        }

        const std::string heading = rows.front();
        rows.erase(rows.begin());
        std::string base = Cp866Name(qualified);
        // Without a usable qualified name, the first name the node won serves, and "(?)" when it
        // won none.
        if (base.empty()) base = won_[g].empty() ? std::string("(?)") : won_[g].front();
        man::AddParts(builder, won_[g], man::SplitText(heading, rows, base, SectionLimit));
    }
    // The last slot of won_ belongs to the list of manuals, added as a single part without going
    // through SplitText.
    man::AddParts(builder, won_.back(), {man::Part{"", Contents()}});
}

std::string Library::Contents() const {
    std::vector<std::string> rows;
    // Kept local: characters missing from the list don't reach the caller of Write.
    std::vector<char32_t> missing;
    man::PutLine(Cells(U"Manuals"), man::LineKind::Heading, {}, rows, missing);
    rows.emplace_back();
    for (std::size_t m = 0; m < manuals_.size(); ++m) {
        const Manual& manual = manuals_[m];
        // Skipping manuals without nodes also keeps the fallback to node 0 below within range.
        if (manual.nodes.empty()) continue;
        const std::string top = Qualified(manual.name, "Top");
        const std::optional<std::size_t> to = Resolve(m, {manual.name, "Top"});
        const std::string shown = to ? LinkText(*to, top) : std::string();
        // The Top node's title: its first line.
        const Body body = ParseBody(manual.nodes[to ? nodeOf_[*to].node : 0].text);
        std::u32string line = U"  " + Characters(shown.empty() ? top : shown);
        // Taken before the title is added, so the link covers the name alone: "(sed)Top" gives the
        // span 2 to 10.
        const std::size_t end = line.size();
        if (!body.lines.empty()) line += U"  " + body.lines.front();
        std::vector<man::Span> spans;
        if (!shown.empty()) spans.push_back({2, end});
        man::PutLine(Cells(line), man::LineKind::Body, spans, rows, missing);
    }
    std::string text;
    // Each row is closed by the mark, the last one too.
    for (const std::string& row : rows) text += row + static_cast<char>(helpdb::MarkLineEnd);
    return text;
}

}  // namespace hc::texinfo
