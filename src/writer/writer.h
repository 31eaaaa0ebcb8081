// The writer of InfoFiles and data files (host only): what the help compiler
// and the tests' fixtures build help files with. All texts and names are code
// page 866 bytes; section texts carry the viewer's marks (05h link, 04h text,
// 07h accent, 08h hex escape, 0Dh line end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace writer {

using Bytes = std::vector<std::uint8_t>;

// LZSS with a 4096-byte window of blanks, first write at FEEh, matches of
// 3..18 bytes: exactly the form the viewer expands.
Bytes LzssEncode(std::span<const std::uint8_t> text);
// The reference expansion, for tests and the decompiler.
Bytes LzssDecode(std::span<const std::uint8_t> coded);

enum class Storage { Smallest, Stored, Compressed };

struct Section {
    std::string name;  // upper-cased through the CaseTable when written
    std::string text;
    Storage storage = Storage::Smallest;
};

struct DataFileSource {
    std::string defaultText;
    Storage defaultStorage = Storage::Smallest;
    std::vector<Section> sections;
};

// The whole data file: default descriptor, name tree (first child, next
// sibling, siblings in the order the names first appear), then the texts.
// Throws std::invalid_argument for what the format cannot hold (an empty or
// duplicate name, a text over 3FFFh bytes stored).
Bytes BuildDataFile(const DataFileSource& source);

struct DataFileEntry {
    std::string path;   // at most 49 characters
    std::string title;  // at most 77 characters
};
// Header ("ELF", current, count), a blank ScreenSaveArea, the records.
Bytes BuildInfoFile(std::uint8_t current, const std::vector<DataFileEntry>& files);

// Writes whole or not at all: a new file renamed into place.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace writer
