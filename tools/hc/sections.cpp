// The sections of a data file as the viewer's walk of its name tree reaches
// them, each text read from the file only when it is asked for.
#include <set>
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"

namespace hc {

namespace {

// What the viewer takes of a name it looks up: deeper nodes are never reached.
constexpr std::size_t MostNameCharacters = 64;

std::uint32_t Long(std::span<const std::uint8_t> f, std::size_t at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<std::uint32_t>(f[at + 3]) << 24);
}

std::uint16_t Word(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] | (f[at + 1] << 8));
}

[[noreturn]] void Malformed(const std::string& what) { throw std::runtime_error("not a well-formed data file: " + what); }

}  // namespace

StoredSections::StoredSections(std::span<const std::uint8_t> f) : file_(f) {
    if (f.size() < helpdb::RootNodeOffset + helpdb::NodeSize) Malformed("shorter than its first name node");
    Add("", 0);

    // Depth first: a node, its children, then its next sibling, as the
    // viewer's walk reaches them. Only the first node of a character in a
    // chain, and only upper-cased characters, can ever be reached.
    struct Visit {
        std::uint32_t offset;
        std::size_t parent;  // in names_, of the node above; npos on the first level
        std::size_t chain;
    };
    std::vector<std::set<std::uint8_t>> chains(1);
    std::set<std::uint32_t> visited;
    std::vector<Visit> stack{{helpdb::RootNodeOffset, std::string::npos, 0}};
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        if (v.offset > f.size() || f.size() - v.offset < helpdb::NodeSize)
            Malformed("a name node at offset " + std::to_string(v.offset) + " lies past the end of the file");
        if (!visited.insert(v.offset).second) Malformed("the name tree loops at offset " + std::to_string(v.offset));
        const std::uint8_t c = f[v.offset];
        const std::uint32_t sibling = Long(f, v.offset + 7), child = Long(f, v.offset + 11);
        if (sibling) stack.push_back({sibling, v.parent, v.chain});
        const bool reachable = c != 0 && helpdb::UpperCaseChar(c) == c && chains[v.chain].insert(c).second;
        if (!reachable) continue;
        std::string name = (v.parent == std::string::npos ? std::string() : paths_[v.parent]) + static_cast<char>(c);
        const bool deeper = child && name.size() < MostNameCharacters;
        if (Word(f, v.offset + 5) != 0) Add(name, v.offset + 1);
        if (!deeper) continue;
        // The names above a node are kept while its children are walked.
        paths_.push_back(std::move(name));
        chains.emplace_back();
        stack.push_back({child, paths_.size() - 1, chains.size() - 1});
    }
    paths_.clear();
    paths_.shrink_to_fit();
}

void StoredSections::Add(std::string name, std::uint32_t descriptor) {
    const std::uint32_t position = Long(file_, descriptor);
    const std::size_t length = Word(file_, descriptor + 4) & helpdb::LengthMask;
    if (position > file_.size() || length > file_.size() - position)
        Malformed("a text at offset " + std::to_string(position) + " runs past the end of the file");
    sections_.push_back({std::move(name), descriptor});
}

const std::string& StoredSections::Text(std::size_t i) const {
    const std::uint32_t descriptor = sections_[i].descriptor;
    const std::uint32_t position = Long(file_, descriptor);
    const std::uint16_t word = Word(file_, descriptor + 4);
    if (cached_ && cachedPosition_ == position && cachedWord_ == word) return text_;
    const auto coded = file_.subspan(position, word & helpdb::LengthMask);
    if (word & helpdb::CompressedBit) {
        const writer::Bytes text = writer::LzssDecode(coded);
        text_.assign(text.begin(), text.end());
    } else {
        text_.assign(coded.begin(), coded.end());
    }
    cached_ = true;
    cachedPosition_ = position;
    cachedWord_ = word;
    return text_;
}

std::vector<StoredSection> ReadSections(std::span<const std::uint8_t> dataFile) {
    const StoredSections stored(dataFile);
    std::vector<StoredSection> sections;
    for (std::size_t i = 0; i < stored.Size(); ++i) sections.push_back({stored.Name(i), stored.Text(i)});
    return sections;
}

}  // namespace hc
