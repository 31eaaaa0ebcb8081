// The WorkArea: the 32000 bytes of text-mode video memory the viewer draws in
// and uses as scratch, and the other shared types every folder of the core
// uses (ViewFlags, the NameBuffer).
#pragma once

#include <cstdint>

#include "core/copy.h"
#include "platform/platform.h"

namespace core {

// WorkArea layout: the displayed page, then scratch regions.
namespace work {
constexpr std::uint16_t Size = 32000;            // 7D00h
constexpr std::uint16_t PageBytes = 4000;        // 80 x 25 cells
constexpr std::uint16_t Columns = 80;
constexpr std::uint16_t Rows = 25;
constexpr std::uint16_t RowBytes = 160;
constexpr std::uint16_t Record = 0x1F40;         // current DataFileRecord
constexpr std::uint16_t RecordTitle = 0x1F72;    // its title
constexpr std::uint16_t Descriptor = 0x1F40;     // current SectionDescriptor
constexpr std::uint16_t Node = 0x1F46;           // NameNode being examined
constexpr std::uint16_t LzssWindow = 0x1F40;     // 4096 bytes
constexpr std::uint16_t BlankFillEnd = 0x3F3F;   // 1F40h..3F3Fh blanked at every load
constexpr std::uint16_t TextStart = 0x2F40;
constexpr std::uint16_t TextRegionEnd = 0x6F3F;  // last byte of the text region
constexpr std::uint16_t InputBuffer = 0x6F40;    // compressed input
constexpr std::uint16_t InputBufferSize = 0x0DBF;
constexpr std::uint16_t HelpWindow = 0x1F40;     // built-in help, 1024 bytes
constexpr std::uint16_t HelpText = 0x2340;       // built-in help, 1440 bytes

constexpr std::uint16_t Cell(unsigned row, unsigned column) {
    return static_cast<std::uint16_t>(row * RowBytes + column * 2);
}
constexpr std::uint16_t Attr(unsigned row, unsigned column) {
    return static_cast<std::uint16_t>(Cell(row, column) + 1);
}
}  // namespace work

// Segments of the text modes' video memory.
constexpr std::uint16_t ColourVideoSegment = 0xB800;
constexpr std::uint16_t MonoVideoSegment = 0xB000;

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

constexpr unsigned NameLength = 64;  // NameBuffer holds this and a zero byte

inline std::uint16_t WorkSegment() { return Self().resident.workSegment; }
inline std::uint8_t WorkByte(std::uint16_t offset) { return platform::PeekByte(WorkSegment(), offset); }
inline void SetWorkByte(std::uint16_t offset, std::uint8_t value) {
    platform::PokeByte(WorkSegment(), offset, value);
}
inline std::uint16_t WorkWord(std::uint16_t offset) { return platform::PeekWord(WorkSegment(), offset); }
inline void SetWorkWord(std::uint16_t offset, std::uint16_t value) {
    platform::PokeWord(WorkSegment(), offset, value);
}
// One cell of the displayed page: character and attribute.
void SetCell(unsigned row, unsigned column, std::uint8_t character, std::uint8_t attribute);
inline platform::FarPtr WorkPtr(std::uint16_t offset) { return {offset, WorkSegment()}; }
// A far pointer to a byte of this copy's block.
inline platform::FarPtr BlockPtr(const void* insideBlock) {
    return {platform::BlockOffset(insideBlock), platform::CodeSegment()};
}

inline bool ViewFlag(std::uint8_t bit) { return (Self().viewFlags & bit) != 0; }
inline void SetViewFlag(std::uint8_t bit) { Self().viewFlags = static_cast<std::uint8_t>(Self().viewFlags | bit); }
inline void ClearViewFlag(std::uint8_t bit) {
    Self().viewFlags = static_cast<std::uint8_t>(Self().viewFlags & ~bit);
}

}  // namespace core
