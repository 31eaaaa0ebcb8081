// The data file: default descriptor, the name tree in first-child,
// next-sibling form, then the section texts.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

struct Node {
    std::uint8_t character = 0;
    int section = -1;  // index into the sections, -1 when no name ends here
    std::vector<std::unique_ptr<Node>> children;  // in the order they first appear
    std::uint32_t offset = 0;
};

struct Coded {
    Bytes bytes;
    std::uint16_t lengthWord = 0;
};

std::string DisplayName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) shown += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    return shown;
}

// `inNode`: a node's length word of 0 means "no section", so an empty text
// there is written as compressed with no data (8000h), which shows empty.
Coded Code(const std::string& text, Storage storage, bool inNode, const std::string& what) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    Bytes plain(data, data + text.size());
    Coded stored{plain, static_cast<std::uint16_t>(plain.size())};
    Coded compressed;
    if (storage != Storage::Stored) {
        compressed.bytes = LzssEncode(plain);
        compressed.lengthWord = static_cast<std::uint16_t>(helpdb::CompressedBit | compressed.bytes.size());
    }
    bool storedFits = plain.size() <= helpdb::LengthMask;
    bool compressedFits = compressed.bytes.size() <= helpdb::LengthMask;
    Coded chosen;
    switch (storage) {
    case Storage::Stored:
        if (!storedFits) throw std::invalid_argument(what + ": a stored text holds at most 16383 bytes");
        chosen = stored;
        break;
    case Storage::Compressed:
        if (!compressedFits) throw std::invalid_argument(what + ": the compressed text is over 16383 bytes");
        chosen = compressed;
        break;
    case Storage::Smallest:
        if (!storedFits && !compressedFits)
            throw std::invalid_argument(what + ": the text is over 16383 bytes stored and compressed");
        // A tie keeps the text stored: it loads with one read and no expansion.
        chosen = (storedFits && (!compressedFits || plain.size() <= compressed.bytes.size())) ? stored : compressed;
        break;
    }
    if (inNode && chosen.lengthWord == 0) chosen.lengthWord = helpdb::CompressedBit;
    return chosen;
}

void Put16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Each sibling chain lies together, the root's first, so that a lookup
// reads a whole chain from one or two sectors; then the chains of each
// node's children, depth first.
void Place(std::vector<std::unique_ptr<Node>>& level, std::uint32_t& next, std::vector<Node*>& order) {
    for (auto& node : level) {
        node->offset = next;
        next += helpdb::NodeSize;
        order.push_back(node.get());
    }
    for (auto& node : level) Place(node->children, next, order);
}

}  // namespace

Bytes BuildDataFile(const DataFileSource& source) {
    std::vector<std::unique_ptr<Node>> roots;
    for (std::size_t i = 0; i < source.sections.size(); ++i) {
        const std::string& name = source.sections[i].name;
        if (name.empty()) throw std::invalid_argument("a section without a name");
        auto* level = &roots;
        Node* node = nullptr;
        for (unsigned char raw : name) {
            if (raw == 0) throw std::invalid_argument("section " + DisplayName(name) + ": a name holds no 00h byte");
            std::uint8_t c = helpdb::UpperCaseChar(raw);
            node = nullptr;
            for (auto& child : *level)
                if (child->character == c) node = child.get();
            if (!node) {
                level->push_back(std::make_unique<Node>());
                node = level->back().get();
                node->character = c;
            }
            level = &node->children;
        }
        if (node->section >= 0)
            throw std::invalid_argument("section " + DisplayName(name) + ": the name is used twice");
        node->section = static_cast<int>(i);
    }

    std::vector<Node*> order;
    std::uint32_t next = helpdb::RootNodeOffset;
    Place(roots, next, order);
    if (roots.empty()) next += helpdb::NodeSize;

    Coded defaultText = Code(source.defaultText, source.defaultStorage, false, "the default section");
    std::vector<Coded> texts;
    texts.reserve(source.sections.size());
    for (const Section& s : source.sections) texts.push_back(Code(s.text, s.storage, true, "section " + DisplayName(s.name)));

    Bytes out(next, 0);
    auto append = [&](const Coded& text) {
        std::uint32_t position = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), text.bytes.begin(), text.bytes.end());
        return position;
    };
    auto descriptor = [&](std::size_t at, std::uint32_t position, std::uint16_t lengthWord) {
        Put32(out, at, position);
        Put16(out, at + 4, lengthWord);
    };

    descriptor(0, append(defaultText), defaultText.lengthWord);
    std::vector<std::uint32_t> positions;
    for (const Coded& text : texts) positions.push_back(append(text));

    // Sibling links: each level's chain in order, last sibling 0.
    auto link = [&](auto& self, std::vector<std::unique_ptr<Node>>& level) -> void {
        for (std::size_t i = 0; i < level.size(); ++i) {
            Node* node = level[i].get();
            std::size_t at = node->offset;
            out[at] = node->character;
            if (node->section >= 0)
                descriptor(at + 1, positions[node->section], texts[node->section].lengthWord);
            Put32(out, at + 7, i + 1 < level.size() ? level[i + 1]->offset : 0);
            Put32(out, at + 11, node->children.empty() ? 0 : node->children.front()->offset);
            self(self, node->children);
        }
    };
    link(link, roots);
    // An empty tree still has a root: a lower-case letter, which no
    // upper-cased name ever matches.
    if (roots.empty()) out[helpdb::RootNodeOffset] = 0x61;
    return out;
}

}  // namespace writer
