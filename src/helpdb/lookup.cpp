// LookUpName: the walk of the data file's name tree, one node read at a time;
// WalkNames: the walk of the whole tree by the same rules.
#include "core/state.h"
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "helpdb/state.h"

namespace helpdb {

namespace {

namespace work = core::work;

// NameNode fields, as offsets from its first byte.
constexpr std::uint16_t NodeDescriptor = 1;
constexpr std::uint16_t NodeLengthWord = 5;
constexpr std::uint16_t NodeSibling = 7;
constexpr std::uint16_t NodeChild = 11;

// A well-formed walk descends at most once per character of the name and
// meets at most 255 distinct characters in a chain; a damaged tree whose
// offsets form a cycle ends here instead of never.
constexpr unsigned MaxNodeVisits = core::NameLength * 256;

bool ReadNode(std::uint32_t position) {
    std::uint16_t handle = Own().dataFileHandle;
    std::uint16_t got = 0;
    // A short read (an offset at or past the end) must not leave the previous
    // node's bytes to be taken for this one.
    return platform::SeekFile(handle, position) &&
           platform::ReadFile(handle, core::WorkPtr(work::Node), NodeSize, got) && got == NodeSize;
}

}  // namespace

std::uint16_t LookUpName(RecordSectionFunction record) {
    std::uint16_t handle = Own().dataFileHandle;
    platform::SeekFile(handle, 0);  // a handle that cannot seek fails the read
    constexpr std::uint16_t HeadSize = DescriptorSize + NodeSize;
    std::uint16_t got = 0;
    if (!platform::ReadFile(handle, core::WorkPtr(work::Descriptor), HeadSize, got) || got != HeadSize)
        return NoSection;

    const core::WorkView area;
    const char* name = core::NameBuffer();
    unsigned i = 0;
    for (unsigned visits = 0;; ++visits) {
        std::uint8_t c = area.Byte(work::Node);
        std::uint32_t next;
        // A zero character is the end of a name, never a node's.
        if (c != 0 && c == static_cast<std::uint8_t>(name[i])) {
            if (area.Word(work::Node + NodeLengthWord) != 0)
                platform::MoveBytes(core::WorkPtr(work::Descriptor), core::WorkPtr(work::Node + NodeDescriptor),
                                    DescriptorSize);
            ++i;
            if (i >= core::NameLength || name[i] == 0) break;
            next = area.Long(work::Node + NodeChild);
        } else {
            next = area.Long(work::Node + NodeSibling);
        }
        if (next == 0) break;
        if (visits == MaxNodeVisits || !ReadNode(next)) return NoSection;
    }

    return LoadSection(record);
}

namespace {

void ClearSeen(NameWalk& walk, unsigned depth) {
    for (std::uint8_t& bits : walk.seen[depth]) bits = 0;
}

// The node just read, taken out of the WorkArea before a visit may load a
// section over it.
struct NodeFields {
    std::uint8_t character;
    bool endsSection;
    std::uint32_t sibling, child;
};

NodeFields ReadFields() {
    const core::WorkView area;
    return {area.Byte(work::Node), area.Word(work::Node + NodeLengthWord) != 0, area.Long(work::Node + NodeSibling),
            area.Long(work::Node + NodeChild)};
}

}  // namespace

bool WalkNames(NameWalk& walk, NameVisitFunction visit, void* context, std::uint32_t maxNodes) {
    unsigned depth = 0;
    std::uint32_t at = RootNodeOffset;
    ClearSeen(walk, 0);
    for (std::uint32_t visits = 0;; ++visits) {
        if (visits == maxNodes || !ReadNode(at)) return false;
        const NodeFields node = ReadFields();
        const std::uint8_t c = node.character;
        std::uint8_t& seenBits = walk.seen[depth][c / 8];
        const std::uint8_t bit = static_cast<std::uint8_t>(1 << (c % 8));
        // What LookUpName would match: an upper-cased character, and only
        // the first node of a chain that holds it.
        const bool reached = c != 0 && UpperCaseChar(c) == c && (seenBits & bit) == 0;
        std::uint32_t next = node.sibling;
        if (reached) {
            seenBits = static_cast<std::uint8_t>(seenBits | bit);
            walk.name[depth] = static_cast<char>(c);
            walk.name[depth + 1] = 0;
            if (node.endsSection) {
                platform::MoveBytes(core::WorkPtr(work::Descriptor), core::WorkPtr(work::Node + NodeDescriptor),
                                    DescriptorSize);
                if (!visit(walk.name, static_cast<std::uint16_t>(depth + 1), context)) return true;
            }
            if (node.child != 0 && depth + 1 < core::NameLength) {
                walk.resumeAt[depth] = node.sibling;
                ++depth;
                ClearSeen(walk, depth);
                next = node.child;
            }
        }
        while (next == 0) {
            if (depth == 0) return true;
            --depth;
            next = walk.resumeAt[depth];
        }
        at = next;
    }
}

}  // namespace helpdb
