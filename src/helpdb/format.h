// The two file formats the viewer reads, shared with the writer: the InfoFile
// and the data file, and the upper-casing every section name goes through.
#pragma once

#include <cstdint>

namespace helpdb {

// InfoFile: header, ScreenSaveArea, one DataFileRecord per data file.
constexpr std::uint8_t InfoMagic[3] = {0x45, 0x4C, 0x46};  // "ELF"
constexpr std::uint16_t InfoHeaderSize = 5;
constexpr std::uint16_t ScreenSaveOffset = 5;
constexpr std::uint16_t ScreenSaveSize = 32000;
constexpr std::uint16_t RecordsOffset = 0x7D05;
constexpr std::uint16_t RecordSize = 128;
constexpr std::uint16_t RecordPathSize = 50;     // 49 characters and a zero
constexpr std::uint16_t RecordTitleOffset = 0x32;
constexpr std::uint16_t RecordTitleSize = 78;    // 77 characters and a zero
constexpr unsigned MaxDataFiles = 255;

// Data file: default SectionDescriptor, then the root NameNode.
constexpr std::uint16_t DescriptorSize = 6;      // position (32 bits), length word
constexpr std::uint16_t NodeSize = 15;           // char, descriptor, sibling, child
constexpr std::uint32_t RootNodeOffset = 6;
constexpr std::uint16_t CompressedBit = 0x8000;
constexpr std::uint16_t LengthMask = 0x3FFF;
constexpr unsigned TextRegionSize = 16384;       // what the viewer holds of one text

// LZSS coding of section texts.
constexpr unsigned LzssWindowSize = 4096;        // N
constexpr unsigned LzssMaxMatch = 18;            // F
constexpr unsigned LzssThreshold = 2;
constexpr unsigned LzssFirstWrite = 0xFEE;       // N - F

// Text marks.
constexpr std::uint8_t MarkText = 0x04;
constexpr std::uint8_t MarkLink = 0x05;
constexpr std::uint8_t MarkTextAlt = 0x06;
constexpr std::uint8_t MarkAccent = 0x07;
constexpr std::uint8_t MarkHex = 0x08;
constexpr std::uint8_t MarkLineEnd = 0x0D;

// A byte the renderer takes as a mark rather than a character.
constexpr bool IsMark(std::uint8_t b) {
    return b == MarkText || b == MarkLink || b == MarkTextAlt || b == MarkAccent || b == MarkHex || b == MarkLineEnd;
}

// CaseTable: lowest, highest, addend (code page 866); searched from the top.
struct CaseRow {
    std::uint8_t lowest, highest, addend;
};
constexpr CaseRow CaseTable[] = {
    {0x61, 0x7A, 0xE0},  // a..z
    {0xA0, 0xAF, 0xE0},  // а..п
    {0xE0, 0xEF, 0xB0},  // р..я
    {0xF1, 0xF1, 0xFF},  // ё
    {0x00, 0x00, 0x00},
};

constexpr std::uint8_t UpperCaseChar(std::uint8_t c) {
    for (const CaseRow* row = CaseTable; row->lowest != 0; ++row)
        if (c >= row->lowest && c <= row->highest) return static_cast<std::uint8_t>(c + row->addend);
    return c;
}

}  // namespace helpdb
