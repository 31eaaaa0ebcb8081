// The WorkArea: the 32000 bytes of text-mode video memory the viewer draws in
// and uses as scratch (its layout is in core/constants.h), and the ViewFlags
// every folder of the core uses.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/platform.h"

namespace core {

// ViewFlags bits.
namespace view {
constexpr std::uint8_t EndOnScreen = 0x01;
constexpr std::uint8_t TopOnScreen = 0x02;
constexpr std::uint8_t LinkSelected = 0x04;
constexpr std::uint8_t SavedInDosMemory = 0x10;
constexpr std::uint8_t SavedInEms = 0x20;
constexpr std::uint8_t LeftNormally = 0x40;
constexpr std::uint8_t EmsPresent = 0x80;
}  // namespace view

// The WorkArea for the length of one operation: all of its 32000 bytes at the
// segment the activation chose, as a platform::View.
class WorkView : public platform::View {
public:
    WorkView() : View(WorkSegment(), 0, work::Size) {}
    // Little-endian, low word first.
    std::uint32_t Long(std::uint16_t offset) const {
        return Word(offset) | (static_cast<std::uint32_t>(Word(static_cast<std::uint16_t>(offset + 2))) << 16);
    }
    // One cell of the displayed page: character and attribute.
    void SetCell(unsigned row, unsigned column, std::uint8_t character, std::uint8_t attribute) const {
        SetWord(work::Cell(row, column), MakeWord(attribute, character));
    }
    // Characters only, from a cell on along its row: the cells keep their
    // attributes.
    void SetChars(unsigned row, unsigned column, const char* text, unsigned count) const {
        for (unsigned i = 0; i < count; ++i) SetByte(work::Cell(row, column + i), static_cast<std::uint8_t>(text[i]));
    }
};

// A far pointer into the WorkArea, for the DOS calls that read and write it.
inline platform::FarPtr WorkPtr(std::uint16_t offset) { return {offset, WorkSegment()}; }
// A far pointer to a byte of this copy's block.
inline platform::FarPtr BlockPtr(const void* insideBlock) {
    return {platform::BlockOffset(insideBlock), platform::CodeSegment()};
}

// Always inline: in VELKAR.COM the call takes more bytes than the flag's
// own instruction.
[[gnu::always_inline]] inline bool ViewFlag(std::uint8_t bit) { return (ViewFlags() & bit) != 0; }
// The flags are fetched once: each fetch is a call.
[[gnu::always_inline]] inline void SetViewFlag(std::uint8_t bit) {
    std::uint8_t& flags = ViewFlags();
    flags = static_cast<std::uint8_t>(flags | bit);
}
[[gnu::always_inline]] inline void ClearViewFlag(std::uint8_t bit) {
    std::uint8_t& flags = ViewFlags();
    flags = static_cast<std::uint8_t>(flags & ~bit);
}

}  // namespace core
