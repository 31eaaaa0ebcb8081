// LookUpName: the walk of the data file's name tree, one node read at a time.
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"

namespace helpdb {

namespace {

using core::Self;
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
    std::uint16_t handle = Self().helpdb.dataFileHandle;
    std::uint16_t got = 0;
    // A short read (an offset at or past the end) must not leave the previous
    // node's bytes to be taken for this one.
    return platform::SeekFile(handle, position) &&
           platform::ReadFile(handle, core::WorkPtr(work::Node), NodeSize, got) && got == NodeSize;
}

}  // namespace

bool LookUpName(RecordSectionFunction record) {
    std::uint16_t handle = Self().helpdb.dataFileHandle;
    platform::SeekFile(handle, 0);  // a handle that cannot seek fails the read
    constexpr std::uint16_t HeadSize = DescriptorSize + NodeSize;
    std::uint16_t got = 0;
    if (!platform::ReadFile(handle, core::WorkPtr(work::Descriptor), HeadSize, got) || got != HeadSize)
        return false;

    const core::WorkView area;
    const char* name = Self().nameBuffer;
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
        if (visits == MaxNodeVisits || !ReadNode(next)) return false;
    }

    return LoadSection(record);
}

}  // namespace helpdb
