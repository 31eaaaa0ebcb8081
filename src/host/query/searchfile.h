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
#include <vector>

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
    // The same checks but the hash of the data file's bytes, which MadeForDataFile
    // makes: a search runs it beside its matching, and keeps what it found
    // only when it holds.
    static std::unique_ptr<SearchFile> OpenUnhashed(const std::filesystem::path& dataFile);
    bool MadeForDataFile() const;
    ~SearchFile();
    SearchFile(const SearchFile&) = delete;
    SearchFile& operator=(const SearchFile&) = delete;
    struct Mapping;  // a file mapped to read

    // Each section in the order the reader walks them, until `visit` returns false.
    void ForEachSection(const std::function<bool(const NamedSection& section)>& visit) const;

    // The sections in runs of some hundred kilobytes, for threads to take
    // in turn: run `run` of RunCount, its sections in their order.
    std::size_t RunCount() const { return runStarts_.size() - 1; }
    void ForEachSectionOfRun(std::size_t run, const std::function<bool(const NamedSection& section)>& visit) const;

private:
    SearchFile() = default;
    void ForEachSectionBetween(std::size_t from, std::size_t to,
                               const std::function<bool(const NamedSection& section)>& visit) const;
    std::filesystem::path dataFile_;
    std::uint64_t dataSize_ = 0, dataHash_ = 0;
    std::unique_ptr<Mapping> mapping_;
    std::vector<std::size_t> runStarts_;  // where each run starts, and the end
};

}  // namespace host::query
