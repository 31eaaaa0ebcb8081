// The WorkArea: the 32000 bytes of text-mode video memory the viewer draws in
// and uses as scratch (its layout is in core/constants.h), and the ViewFlags
// every folder of the core uses.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "core/copy.h"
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

inline std::uint16_t WorkSegment() { return Self().resident.workSegment; }
inline std::uint8_t WorkByte(std::uint16_t offset) { return platform::PeekByte(WorkSegment(), offset); }
inline void SetWorkByte(std::uint16_t offset, std::uint8_t value) {
    platform::PokeByte(WorkSegment(), offset, value);
}
inline std::uint16_t WorkWord(std::uint16_t offset) { return platform::PeekWord(WorkSegment(), offset); }
inline void SetWorkWord(std::uint16_t offset, std::uint16_t value) {
    platform::PokeWord(WorkSegment(), offset, value);
}
// Little-endian, low word first.
inline std::uint32_t WorkLong(std::uint16_t offset) {
    return WorkWord(offset) | (static_cast<std::uint32_t>(WorkWord(static_cast<std::uint16_t>(offset + 2))) << 16);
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
