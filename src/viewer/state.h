// The viewer's variables: palette and frame, the text shown, the selection,
// the history's top, the key table in force.
#pragma once

#include <cstdint>

#include "core/constants.h"

namespace viewer {

// Palette slots.
enum PaletteSlot : std::uint8_t {
    StatusAttr, TextAttr, FrameAttr, LinkAttr, AccentAttr, SelectedAttr, HelpBoxAttr, ShadowAttr,
};
// FrameChars, in stored order.
enum FrameSlot : std::uint8_t {
    TopLeft, BottomLeft, TopRight, BottomRight, Horizontal, Vertical,
};
enum class KeyTableId : std::uint8_t { Main, Chooser };

// Attribute-byte offsets of the cells where link searches start and end.
namespace cell {
constexpr std::uint16_t SearchLowest = 0x141;    // row 2, column 0
constexpr std::uint16_t PageStart = 0x143;       // row 2, column 1
constexpr std::uint16_t TopRowEnd = 0x1DF;       // row 2, column 79
constexpr std::uint16_t BottomRowStart = 0xE61;  // row 23, column 0
constexpr std::uint16_t SearchHighest = 0xEFF;   // row 23, column 79
}  // namespace cell

struct State {
    std::uint8_t palette[8] = {0x1B, 0x1B, 0x1F, 0x1E, 0x1D, 0x70, 0x30, 0x03};
    std::uint8_t frameChars[6] = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
    std::uint8_t fillAttribute = 0x1B;
    std::uint8_t paletteBackup[14] = {};  // Palette, then FrameChars
    std::uint8_t translationActive = 0;
    std::uint8_t translationTable[256] = {};
    std::uint8_t measureOnly = 0;
    std::uint16_t pageTop = core::work::TextStart;
    std::uint16_t textEnd = core::work::TextStart - 1;  // no text
    std::uint16_t linkSelection = cell::PageStart;
    std::uint8_t historyTop = 0;
    KeyTableId activeKeyTable = KeyTableId::Main;
    std::uint8_t chooserIndex = 0;
};

// This copy's State, where the copy's block holds it.
State& Own();
// The segment of the history's block, which start-up chose.
std::uint16_t HistorySegment();

}  // namespace viewer
