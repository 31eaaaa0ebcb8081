// The search file beside a data file (NAME.HLP, NAME.HLS): every section as
// the search reads it after expansion, so that a search need not expand
// them again. Each section's text laid out and folded, as the search matches
// it, stands with the others in one region that a search reads straight
// through; its names folded stand in another; the names and text as the
// reader gives them, which only the sections found need, in a third. It
// holds the data file's size and a hash of all its bytes, and one that does
// not match its data file is not used; checksums of its own bytes, of each
// run of sections and each record, tell a damaged one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "host/query/reader.h"

namespace host::query {

// NAME.HLS beside NAME.HLP (the extension's case kept), or beside the file
// that a link NAME.HLP leads to.
std::filesystem::path SearchFileFor(const std::filesystem::path& dataFile);

// The data file's sections read through the viewer's own code and written
// whole beside it. Returns what went wrong, empty when it was written.
std::string WriteSearchFile(const std::filesystem::path& dataFile);

// A hash of bytes, quick enough to run over a whole data file at each
// search: the hashes of its parts of HashPartBytes, each of which a thread
// of its own may take, mixed in their order.
constexpr std::size_t HashPartBytes = 1 << 20;
std::uint64_t HashOfBytes(std::span<const std::uint8_t> bytes);

class SearchFile {
public:
    // Null when there is none, or it is damaged, of another version, or
    // made for other bytes than the data file holds now.
    static std::unique_ptr<SearchFile> Open(const std::filesystem::path& dataFile);
    // The same checks but the hash of the data file's bytes, which HashPart
    // and MadeForDataFile make: a search runs them beside its matching, and
    // keeps what it found only when they hold.
    static std::unique_ptr<SearchFile> OpenUnhashed(const std::filesystem::path& dataFile);
    ~SearchFile();
    SearchFile(const SearchFile&) = delete;
    SearchFile& operator=(const SearchFile&) = delete;
    struct Mapping;  // a file mapped to read

    // Each part once, on any thread, and then the verdict.
    std::size_t HashParts() const { return partHashes_.size(); }
    void HashPart(std::size_t part);
    bool MadeForDataFile() const;

    // Section `i` of SectionCount, in the order the reader walks them: its
    // text laid out and folded, and its names folded, each ended by a zero byte.
    struct Searched {
        std::string_view text, names;
    };
    std::size_t SectionCount() const { return sections_; }
    Searched SearchedOf(std::size_t i) const;
    // Whether run `run` of RunStarts, its searched texts, folded names and
    // index entries, holds the bytes it was written with; its texts' sum is
    // taken by TextsSum from zero, section by section, as a search reads
    // each, while it is in the cache.
    static std::uint64_t TextsSum(std::uint64_t sum, std::string_view searchedText);
    bool RunIntact(std::size_t run, std::uint64_t textsSum) const;
    // Its names and text as the reader gives them: false when the file is
    // damaged there.
    bool Read(std::size_t i, NamedSection& section) const;
    // Each section as the reader gives it, until `visit` returns false:
    // false when the file is damaged.
    bool ForEachSection(const std::function<bool(const NamedSection& section)>& visit) const;

    // The sections in runs of some hundred kilobytes of searched text, for
    // threads to take in turn: the first section of each, and the end.
    const std::vector<std::size_t>& RunStarts() const { return runStarts_; }

private:
    SearchFile() = default;
    std::uint64_t Entry(std::size_t i, unsigned field) const;

    std::uint64_t dataSize_ = 0, dataHash_ = 0;
    std::unique_ptr<Mapping> mapping_, data_;
    std::vector<std::uint64_t> partHashes_;
    std::size_t sections_ = 0;
    std::size_t recordsAt_ = 0, namesAt_ = 0, indexAt_ = 0, runSumsAt_ = 0;
    std::vector<std::size_t> runStarts_;
};

}  // namespace host::query
