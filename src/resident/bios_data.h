// The words and bytes of the BIOS data area (segment 40h) that the handlers
// and the activation read or change.
#pragma once

#include <cstdint>

namespace resident::bios {

constexpr std::uint16_t DataSegment = 0x40;
constexpr std::uint16_t ShiftState = 0x17;  // 40h:17h, shift-state byte
// The keyboard buffer: 16 words of scan code (high) and character (low) at
// 40h:1Eh..3Dh, read at the head (40h:1Ah) and written at the tail (40h:1Ch);
// head equal to tail means empty, so one word is always free. The AT BIOS
// keeps the buffer's start at 40h:80h (and its end at 82h), 1Eh unless a
// program has moved it.
constexpr std::uint16_t KeyHead = 0x1A;
constexpr std::uint16_t KeyTail = 0x1C;
constexpr std::uint16_t KeyBufferStart = 0x1E;
constexpr std::uint16_t KeyBufferEnd = 0x3E;
constexpr std::uint16_t KeyBufferStartWord = 0x80;

}  // namespace resident::bios
