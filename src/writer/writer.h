// The writer of InfoFiles and data files (host only): what the help compiler
// and the tests' fixtures build help files with. All texts and names are code
// page 866 bytes; section texts carry the viewer's marks (05h link, 04h text,
// 07h accent, 08h hex escape, 0Dh line end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// An InfoFile's list as stored; the current index is not checked against
// the count.
struct InfoFileContents {
    std::uint8_t current = 0;
    std::vector<DataFileEntry> files;
};
// Throws std::invalid_argument for bytes that are no whole InfoFile: another
// magic, or an end before the last record.
InfoFileContents ReadInfoFile(std::span<const std::uint8_t> bytes);

// DOS names the same file in either case.
bool SameDosPath(std::string_view a, std::string_view b);

// A user's InfoFile brought up to date with a newly installed one. `base` is
// the installed InfoFile that `mine` was last brought up to date with (none:
// not known, and then nothing of `mine` counts as removed by the user). The
// records of `mine` stay, in their order, with the installed titles where
// those changed; records the installed file added are appended, and those it
// dropped are dropped; records the user removed stay removed. The current
// data file stays current by its path while it is listed, else the installed
// one's current, else the first.
InfoFileContents MergeInfoFiles(const std::optional<InfoFileContents>& base, const InfoFileContents& mine,
                                const InfoFileContents& installed);

// Writes whole or not at all: a new file renamed into place.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace writer
