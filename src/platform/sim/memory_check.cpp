// Checked memory: the program's accesses through the platform interface held
// to the memory it owns, so that a stray pointer fails loudly instead of
// quietly changing another program's memory or reading past the WorkArea.
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr std::uint32_t VectorTableBytes = 0x400;
constexpr std::uint32_t WorkAreaBytes = 32000;
constexpr std::uint32_t VideoWindowBytes = 0x8000;  // each text segment's 32 KB
constexpr std::uint32_t EmsFrameBytes = 0x10000;

struct Range {
    std::uint32_t from, to;  // linear, `to` one past the end
    bool Holds(std::uint32_t a, std::uint32_t end) const { return a >= from && end <= to; }
};

std::uint32_t Paragraphs(std::uint16_t segment) { return static_cast<std::uint32_t>(segment) << 4; }

bool Writable(const Machine& m, std::uint32_t a, std::uint32_t end) {
    const auto& impl = const_cast<Machine&>(m).impl();
    const Range fixed[] = {
        {0, VectorTableBytes},
        // The activation keeps the keys typed ahead of the hot key out of
        // the viewer's way: head, tail and buffer.
        {Paragraphs(layout::BiosData) + bda::KeyHead, Paragraphs(layout::BiosData) + bda::KeyBufferEnd},
        {Paragraphs(layout::MonoVideo), Paragraphs(layout::MonoVideo) + WorkAreaBytes},
        {Paragraphs(layout::ColourVideo), Paragraphs(layout::ColourVideo) + WorkAreaBytes},
    };
    for (const Range& r : fixed)
        if (r.Holds(a, end)) return true;
    if (impl.emsInstalled && Range{Paragraphs(impl.emsFrame), Paragraphs(impl.emsFrame) + EmsFrameBytes}.Holds(a, end))
        return true;
    for (std::uint16_t psp : impl.copies)
        if (Range{Paragraphs(psp), Paragraphs(psp) + Paragraphs(ArenaBlockSize(m, psp))}.Holds(a, end)) return true;
    for (auto [segment, paragraphs] : impl.coreBlocks)
        if (Range{Paragraphs(segment), Paragraphs(segment) + Paragraphs(paragraphs)}.Holds(a, end)) return true;
    return false;
}

// Video memory past the WorkArea's 32000 bytes is no part of it.
bool PastWorkArea(std::uint32_t a, std::uint32_t end) {
    for (std::uint16_t segment : {layout::MonoVideo, layout::ColourVideo}) {
        const Range gap{Paragraphs(segment) + WorkAreaBytes, Paragraphs(segment) + VideoWindowBytes};
        if (a < gap.to && end > gap.from) return true;
    }
    return false;
}
}  // namespace

void CheckAccess(Machine& m, FarPtr at, std::uint32_t count, bool write) {
    if (count == 0) return;
    const std::uint32_t a = Paragraphs(at.segment) + at.offset;
    const std::uint32_t end = a + count;
    const char* what = write ? "wrote" : "read";
    if (end > layout::MemoryBytes || static_cast<std::uint32_t>(at.offset) + count > 0x10000)
        throw Fault(std::string("the program ") + what + " " + std::to_string(count) + " bytes at " +
                    Hex(at.segment) + ":" + Hex(at.offset) + ", past the end of the segment or of memory");
    if (PastWorkArea(a, end) || (write && !Writable(m, a, end)))
        throw Fault(std::string("the program ") + what + " " + std::to_string(count) + " bytes at " +
                    Hex(at.segment) + ":" + Hex(at.offset) + ", outside the memory it owns");
}

void CoreAllocated(Machine& m, std::uint16_t segment, std::uint16_t paragraphs) {
    if (m.impl().checkCore) m.impl().coreBlocks[segment] = paragraphs;
}

void CoreFreed(Machine& m, std::uint16_t segment) { m.impl().coreBlocks.erase(segment); }

void Machine::CheckCoreMemory(bool on) {
    impl_->checkCore = on;
    if (!on) impl_->coreBlocks.clear();
}

bool Machine::CheckingCoreMemory() const { return impl_->checkCore; }

}  // namespace sim
