// Fixed numbers that the program, its back ends and the host share: the
// WorkArea's layout, the video segments, the interrupt vectors the program
// uses, the presence query and the hidden cursor. Includes nothing of the
// program, so that every variables header can use it.
#pragma once

#include <cstdint>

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

// The cursor hidden one row below the 25-row screen (row in the high byte).
constexpr std::uint16_t HiddenCursor = 0x1900;

constexpr unsigned NameLength = 64;  // the NameBuffer holds this and a zero byte

// Interrupt vectors by number; vector n lies at 0:(n x 4).
namespace vector {
constexpr std::uint8_t Timer = 0x08;
constexpr std::uint8_t Keyboard = 0x09;
constexpr std::uint8_t Disk = 0x13;
constexpr std::uint8_t CtrlBreak = 0x23;
constexpr std::uint8_t CriticalError = 0x24;
constexpr std::uint8_t AbsoluteRead = 0x25;
constexpr std::uint8_t AbsoluteWrite = 0x26;
constexpr std::uint8_t Idle = 0x28;
constexpr std::uint8_t Multiplex = 0x2F;
constexpr std::uint8_t Ems = 0x67;
constexpr std::uint8_t ScreenDriver = 0x81;

// Offset of a vector in the vector table (segment 0).
constexpr std::uint16_t Address(std::uint8_t number) { return static_cast<std::uint16_t>(number * 4); }
}  // namespace vector

// INT 2Fh: the presence query's function word, and the resident copy's
// answer, the same bytes exchanged.
constexpr std::uint16_t PresenceQuery = 0xEF09;
constexpr std::uint16_t PresenceAnswer = 0x09EF;

}  // namespace core
