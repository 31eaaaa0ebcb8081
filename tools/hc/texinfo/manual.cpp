// An Info file as a manual: its nodes, found by their separators in the
// first file and in the parts its Indirect: table names, and its anchors,
// placed by the tag table.
#include <algorithm>
#include <charconv>
#include <map>

#include "writer/cp866.h"

#include "hc/texinfo/texinfo.h"

namespace hc::texinfo {

namespace {

constexpr char Separator = '\x1F';  // starts a node or a table
constexpr char Quote = '\x7F';
constexpr std::string_view DirStart = "START-INFO-DIR-ENTRY\n", DirEnd = "END-INFO-DIR-ENTRY";      // quotes a name that holds a comma or a colon; ends a tag's name

struct Field {
    std::string_view label;
    std::string Node::*into;
};
// The header fields kept; "File:" names the file and nothing else.
const Field HeaderFields[] = {
    {"Node:", &Node::name}, {"Next:", &Node::next}, {"Prev:", &Node::prev}, {"Up:", &Node::up},
};

// The blocks that follow separators: (position of the text after the
// separator's line end, the text up to the next separator).
std::vector<std::pair<std::size_t, std::string_view>> Blocks(std::string_view file) {
    std::vector<std::pair<std::size_t, std::string_view>> blocks;
    for (std::size_t at = file.find(Separator); at != std::string_view::npos;) {
        std::size_t from = at + 1;
        if (from < file.size() && file[from] == '\f') ++from;
        if (from < file.size() && file[from] == '\r') ++from;
        if (from < file.size() && file[from] == '\n') ++from;
        const std::size_t next = file.find(Separator, from);
        const std::size_t end = next == std::string_view::npos ? file.size() : next;
        blocks.emplace_back(at, file.substr(from, end - from));
        at = next;
    }
    return blocks;
}

std::string_view FirstLine(std::string_view block) {
    std::string_view line = block.substr(0, block.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// "Indirect:" and "Tag Table:" lines, "NAME: NUMBER" and "Node: NAME\x7fNUMBER".
std::optional<std::size_t> Number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    return n;
}

std::vector<std::string_view> Lines(std::string_view block) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < block.size();) {
        const std::size_t end = std::min(block.find('\n', from), block.size());
        std::string_view line = block.substr(from, end - from);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// Latin-1 text as UTF-8.
std::string FromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) cp866::AppendUtf8(out, c);
    return out;
}

// The coding a Local Variables block names, lower-cased; empty for none.
std::string Coding(std::string_view file) {
    const std::size_t at = file.rfind("\nLocal Variables:");
    if (at == std::string_view::npos) return {};
    const std::size_t coding = file.find("coding:", at);
    if (coding == std::string_view::npos) return {};
    std::string name;
    for (std::size_t i = coding + 7; i < file.size() && file[i] != '\n'; ++i)
        if (file[i] != ' ' && file[i] != '\r') name += static_cast<char>(std::tolower(static_cast<unsigned char>(file[i])));
    return name;
}

bool IsLatin1(const std::string& coding) {
    return coding == "iso-8859-1" || coding == "latin-1" || coding == "latin1" || coding == "iso-latin-1";
}

struct Tag {
    std::string name;
    std::size_t offset = 0;
    bool node = true;  // "Node:", else an anchor's "Ref:"
};

std::vector<Tag> ReadTagTable(std::string_view block) {
    std::vector<Tag> tags;
    for (std::string_view line : Lines(block)) {
        const bool node = line.starts_with("Node: ");
        if (!node && !line.starts_with("Ref: ")) continue;
        line.remove_prefix(node ? 6 : 5);
        const std::size_t quote = line.rfind(Quote);
        if (quote == std::string_view::npos) continue;
        if (std::optional<std::size_t> offset = Number(line.substr(quote + 1)))
            tags.push_back({std::string(line.substr(0, quote)), *offset, node});
    }
    return tags;
}

}  // namespace

bool ReadHeader(std::string_view line, Node& node) {
    Node read;
    bool named = false;
    for (std::size_t at = 0; at < line.size();) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ',')) ++at;
        const Field* field = nullptr;
        for (const Field& f : HeaderFields)
            if (line.substr(at).starts_with(f.label)) field = &f;
        const std::size_t colon = line.find(':', at);
        if (colon == std::string_view::npos) break;
        at = colon + 1;
        while (at < line.size() && line[at] == ' ') ++at;
        // A value ends at a comma or a tab, unless it is quoted.
        std::size_t end;
        std::string value;
        if (at < line.size() && line[at] == Quote) {
            end = line.find(Quote, at + 1);
            if (end == std::string_view::npos) end = line.size();
            value = line.substr(at + 1, end - at - 1);
            if (end < line.size()) ++end;
        } else {
            end = std::min({line.find(',', at), line.find('\t', at), line.size()});
            value = line.substr(at, end - at);
            while (!value.empty() && value.back() == ' ') value.pop_back();
        }
        if (field) {
            read.*(field->into) = value;
            named |= field->into == &Node::name && !value.empty();
        }
        at = end;
    }
    if (!named) return false;
    node = std::move(read);
    return true;
}

Manual ParseManual(const std::string& name, const std::string& firstFile,
                   const std::function<std::string(const std::string& part)>& read) {
    Manual manual;
    manual.name = name;
    const bool latin1 = IsLatin1(Coding(firstFile));

    std::vector<std::string> parts;  // the files whose nodes are read, the first file's own first
    std::vector<Tag> tags;
    for (const auto& [at, block] : Blocks(firstFile)) {
        const std::string_view head = FirstLine(block);
        if (head == "Indirect:") {
            const std::vector<std::string_view> lines = Lines(block);
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const std::string_view line = lines[i];
                const std::size_t colon = line.rfind(':');
                if (colon != std::string_view::npos && Number(line.substr(colon + 1)))
                    parts.push_back(read(std::string(line.substr(0, colon))));
            }
        } else if (head == "Tag Table:") {
            tags = ReadTagTable(block);
        }
    }

    // Between START-INFO-DIR-ENTRY and END-INFO-DIR-ENTRY, before the first node.
    const std::string_view preamble = std::string_view(firstFile).substr(0, firstFile.find(Separator));
    for (std::size_t at = preamble.find(DirStart); at != std::string_view::npos; at = preamble.find(DirStart, at)) {
        at += DirStart.size();
        const std::size_t end = std::min(preamble.find(DirEnd, at), preamble.size());
        manual.dirEntries += latin1 ? FromLatin1(preamble.substr(at, end - at)) : std::string(preamble.substr(at, end - at));
    }

    std::map<std::string, std::size_t> byName;
    auto readNodes = [&](const std::string& file) {
        for (const auto& [at, block] : Blocks(file)) {
            Node node;
            const std::string_view head = FirstLine(block);
            if (!head.starts_with("File:") && head.find("Node:") == std::string_view::npos) continue;
            if (!ReadHeader(head, node)) continue;
            const std::size_t body = std::min(head.size() + 1, block.size());
            node.text = latin1 ? FromLatin1(block.substr(body)) : std::string(block.substr(body));
            if (latin1) {
                node.name = FromLatin1(node.name);
                node.next = FromLatin1(node.next);
                node.prev = FromLatin1(node.prev);
                node.up = FromLatin1(node.up);
            }
            // A node written twice keeps its first text.
            if (byName.try_emplace(node.name, manual.nodes.size()).second) manual.nodes.push_back(std::move(node));
        }
    };
    readNodes(firstFile);
    for (const std::string& part : parts) readNodes(part);

    // Anchors: each in the node whose tag stands last before it.
    std::size_t holder = SIZE_MAX;
    std::vector<Tag> sorted = tags;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Tag& a, const Tag& b) { return a.offset < b.offset; });
    for (const Tag& tag : sorted) {
        const std::string tagName = latin1 ? FromLatin1(tag.name) : tag.name;
        if (tag.node) {
            if (auto it = byName.find(tagName); it != byName.end()) holder = it->second;
            continue;
        }
        if (byName.contains(tagName) || manual.nodes.empty()) continue;
        manual.anchors.emplace_back(tagName, holder == SIZE_MAX ? 0 : holder);
    }
    return manual;
}

Manual ReadManual(const fs::path& firstFile) {
    const std::string file = firstFile.filename().string();
    const std::string name = ManualName(file).value_or(file);
    const fs::path folder = firstFile.parent_path();
    // A part is named as it was made ("find.info-1"); installed, it may be
    // compressed as the first file is, or otherwise.
    auto read = [&](const std::string& part) {
        const fs::path plain = folder / fs::path(part).filename();
        for (const char* ending : {"", ".gz", ".xz", ".bz2"}) {
            fs::path path = plain;
            path += ending;
            std::error_code ec;
            if (fs::is_regular_file(path, ec)) return ReadInfoFile(path);
        }
        return ReadInfoFile(plain);  // fails, naming it
    };
    return ParseManual(name, ReadInfoFile(firstFile), read);
}

}  // namespace hc::texinfo
