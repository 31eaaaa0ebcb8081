// A section text as the viewer lays it out: marks choose the look of the
// characters after them, a hexadecimal escape gives one character, and the
// text falls into rows of 77 cells. The page renderer draws with this, and
// the host's tools count and export with it, so that they agree with what
// the viewer shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helpdb/format.h"

namespace helpdb {

constexpr unsigned RowCells = 77;
constexpr std::uint8_t Blank = 0x20;
// A loaded text's first link mark among this many bytes becomes an accent mark.
constexpr std::uint16_t FirstLinkSearchSize = 0x3FEC;

// What a mark gives the characters after it, up to the next mark or the end
// of the row.
enum class Look : std::uint8_t { Text, Link, Accent };

// One digit of a hexadecimal escape: 0..9, A..F and a..f; any other byte
// gives what the same sums give it.
constexpr std::uint8_t HexDigitValue(std::uint8_t digit) {
    std::int8_t value = static_cast<std::int8_t>(UpperCaseChar(digit) - 0x30);
    if (value > 9) value = static_cast<std::int8_t>(value - 7);
    return static_cast<std::uint8_t>(value);
}

struct TextItem {
    enum Kind : std::uint8_t { Mark, LineEnd, Character } kind;
    Look look;                // of a mark
    std::uint8_t character;  // of a character
};

// The item at p, which is advanced past it. byteAt(offset) gives the text's
// bytes, and what the viewer reads after its end.
template <typename Offset, typename ByteAt>
constexpr TextItem ReadTextItem(Offset& p, ByteAt byteAt) {
    std::uint8_t c = byteAt(p++);
    switch (c) {
    case MarkText:
    case MarkTextAlt: return {TextItem::Mark, Look::Text, 0};
    case MarkLink: return {TextItem::Mark, Look::Link, 0};
    case MarkAccent: return {TextItem::Mark, Look::Accent, 0};
    case MarkLineEnd: return {TextItem::LineEnd, Look::Text, 0};
    case MarkHex: {
        const std::uint8_t high = HexDigitValue(byteAt(p++));
        const std::uint8_t low = HexDigitValue(byteAt(p++));
        c = static_cast<std::uint8_t>(high * 16 + low);
        break;
    }
    default: break;
    }
    return {TextItem::Character, Look::Text, c};
}

// One row from p: put(character, look) for each of its 77 cells in order
// up to a line end, then fill(cells) for the blanks in the text look from
// cell `cells` to the row's end. Every row starts in the text look, and the
// 78th character of a row is read but lost: it ends the row. Returns the
// offset after the last byte read.
template <typename Offset, typename ByteAt, typename Put, typename Fill>
constexpr Offset LayOutRow(Offset p, ByteAt byteAt, Put put, Fill fill) {
    Look look = Look::Text;
    unsigned cells = 0;
    for (;;) {
        const TextItem item = ReadTextItem(p, byteAt);
        if (item.kind == TextItem::Mark) {
            look = item.look;
        } else if (item.kind == TextItem::LineEnd) {
            fill(cells);
            return p;
        } else if (cells == RowCells) {
            return p;
        } else {
            put(item.character, look);
            ++cells;
        }
    }
}

// The same with every blank after a line end put as a cell.
template <typename Offset, typename ByteAt, typename Put>
constexpr Offset LayOutRow(Offset p, ByteAt byteAt, Put put) {
    return LayOutRow(p, byteAt, put, [&](unsigned cells) {
        for (; cells < RowCells; ++cells) put(Blank, Look::Text);
    });
}

// A whole loaded text of `size` bytes as the viewer shows it: rows from its
// start until one has read to its end or past it, and at least
// `minimumRows` of them, the bytes after the end read as the blanks a load
// leaves there. put(character, look) for each cell of a row, then endRow().
template <typename Put, typename EndRow>
constexpr void LayOutText(const std::uint8_t* text, std::size_t size, unsigned minimumRows, Put put, EndRow endRow) {
    auto byteAt = [&](std::size_t i) { return i < size ? text[i] : Blank; };
    for (std::size_t p = 0, rows = 0; rows < minimumRows || p < size; ++rows) {
        p = LayOutRow(p, byteAt, put);
        endRow();
    }
}

}  // namespace helpdb
