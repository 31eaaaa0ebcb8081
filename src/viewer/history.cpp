// The HistoryStack: the views the user has left, 25 slots of 10 bytes in the
// first 256 bytes of the segment start-up chose (the resident copy's PSP, or
// the direct mode's stack segment), so that it outlives an activation.
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// HistoryEntry: descriptor, selection, top.
constexpr std::uint16_t EntrySize = 10;
constexpr std::uint16_t SelectionField = 6;
constexpr std::uint16_t TopField = 8;
constexpr std::uint8_t Slots = 25;
constexpr std::uint8_t LastSlot = Slots - 1;
static_assert(Slots * EntrySize <= 256, "the stack holds 256 bytes");
static_assert(helpdb::DescriptorSize == SelectionField);

// The current slot; a HistoryTop beyond the block would write past it.
std::uint8_t CurrentSlot() {
    std::uint8_t& top = Own().historyTop;
    if (top > LastSlot) top = LastSlot;
    return top;
}

std::uint16_t Slot(std::uint8_t slot) { return static_cast<std::uint16_t>(slot * EntrySize); }

}  // namespace

void RecordSection() {
    platform::MoveBytes({Slot(CurrentSlot()), HistorySegment()}, core::WorkPtr(core::work::Descriptor),
                        helpdb::DescriptorSize);
}

void PushView() {
    State& v = Own();
    const std::uint16_t entry = Slot(CurrentSlot());
    platform::PokeWord(HistorySegment(), static_cast<std::uint16_t>(entry + SelectionField), v.linkSelection);
    platform::PokeWord(HistorySegment(), static_cast<std::uint16_t>(entry + TopField), v.pageTop);
    if (v.historyTop < LastSlot) {
        ++v.historyTop;
        return;
    }
    // Full: the oldest entry goes.
    platform::MoveBytes({Slot(0), HistorySegment()}, {Slot(1), HistorySegment()}, Slot(LastSlot));
}

bool PopView(std::uint16_t& top) {
    State& v = Own();
    if (CurrentSlot() == 0) return false;
    --v.historyTop;
    const std::uint16_t entry = Slot(v.historyTop);
    platform::MoveBytes(core::WorkPtr(core::work::Descriptor), {entry, HistorySegment()}, helpdb::DescriptorSize);
    v.linkSelection = platform::PeekWord(HistorySegment(), static_cast<std::uint16_t>(entry + SelectionField));
    top = platform::PeekWord(HistorySegment(), static_cast<std::uint16_t>(entry + TopField));
    return true;
}

}  // namespace viewer
