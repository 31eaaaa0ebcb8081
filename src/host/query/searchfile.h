// The search file beside a data file (NAME.HLP, NAME.HLS): every section's
// names and text as the search reads them after expansion, so that a search
// need not expand them again. It holds the data file's size and a hash of
// all its bytes, and one that does not match its data file is not used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "host/query/reader.h"

namespace host::query {

// NAME.HLS beside NAME.HLP (the extension's case kept), or beside the file
// that a link NAME.HLP leads to.
std::filesystem::path SearchFileFor(const std::filesystem::path& dataFile);

// The data file's sections read through the viewer's own code and written
// whole beside it. Returns what went wrong, empty when it was written.
std::string WriteSearchFile(const std::filesystem::path& dataFile);

// A hash of bytes, quick enough to run over a whole data file at each search.
std::uint64_t HashOfBytes(std::span<const std::uint8_t> bytes);

class SearchFile {
public:
    // Null when there is none, or it is damaged, of another version, or
    // made for other bytes than the data file holds now.
    static std::unique_ptr<SearchFile> Open(const std::filesystem::path& dataFile);
    ~SearchFile();
    SearchFile(const SearchFile&) = delete;
    SearchFile& operator=(const SearchFile&) = delete;
    struct Mapping;  // a file mapped to read

    // Each section in the order the reader walks them, until `visit` returns false.
    void ForEachSection(const std::function<bool(const NamedSection& section)>& visit) const;

private:
    SearchFile() = default;
    std::unique_ptr<Mapping> mapping_;
};

}  // namespace host::query
