#include "host/query/searchfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/query/search.h"
#include "writer/writer.h"

namespace host::query {

namespace {

constexpr char Magic[8] = {'V', 'K', 'H', 'L', 'S', '\r', '\n', 0x1A};
constexpr std::uint32_t Version = 2;
// Magic, version, a word kept zero, the data file's size and hash.
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8;
// At the end: the sections, and where the records, the folded names and
// the index start; the searched texts start after the header.
constexpr std::size_t TrailerSize = 4 * 8;
// An entry of the index for each section: where its searched text and its
// folded names end, and where its record starts.
enum IndexField : unsigned { SearchedEnd, NamesEnd, RecordStart, IndexFields };
constexpr std::size_t EntrySize = IndexFields * 8;
// A run of sections, as a search hands them to its threads: so many bytes
// that taking one costs nothing beside its matching, and so few that the
// threads run out of them together.
constexpr std::size_t RunBytes = 256 * 1024;

void PutNumber(std::string& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

std::uint64_t NumberAt(std::string_view bytes, std::size_t at, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= std::uint64_t(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// Numbers and texts read from the mapped bytes; once one runs past the end,
// every read after it fails too.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t Number(unsigned size) {
        if (!ok || bytes.size() - at < size) return ok = false, 0;
        const std::uint64_t value = NumberAt(bytes, at, size);
        at += size;
        return value;
    }
    std::string_view Text() {
        const std::uint64_t size = Number(4);
        if (!ok || bytes.size() - at < size) return ok = false, std::string_view();
        const std::string_view text = bytes.substr(at, size);
        at += size;
        return text;
    }
};

constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t Mixed(std::uint64_t hash, std::uint64_t value) {
    hash = (hash ^ value) * Multiplier;
    return hash ^ (hash >> 29);
}

// Eight bytes at a time in eight lanes, each multiplied in and mixed down,
// the tail and the size last: the lanes' chains run side by side.
std::uint64_t HashOfPart(std::span<const std::uint8_t> bytes) {
    constexpr unsigned Lanes = 8;
    std::uint64_t lanes[Lanes] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::size_t at = 0;
    for (; bytes.size() - at >= 8 * Lanes; at += 8 * Lanes)
        for (unsigned lane = 0; lane < Lanes; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * Multiplier;
            lanes[lane] ^= lanes[lane] >> 31;
        }
    std::uint64_t hash = bytes.size();
    for (const std::uint64_t lane : lanes) hash = Mixed(hash, lane);
    for (; at < bytes.size(); ++at) hash = Mixed(hash, bytes[at]);
    return hash;
}

std::span<const std::uint8_t> Part(std::span<const std::uint8_t> bytes, std::size_t part) {
    const std::size_t at = part * HashPartBytes;
    return bytes.subspan(at, std::min(HashPartBytes, bytes.size() - at));
}

std::size_t PartsOf(std::size_t size) { return (size + HashPartBytes - 1) / HashPartBytes; }

std::uint64_t HashOfParts(std::uint64_t size, std::span<const std::uint64_t> parts) {
    std::uint64_t hash = size;
    for (const std::uint64_t part : parts) hash = Mixed(hash, part);
    return hash;
}

}  // namespace

// A data file reached through a link (a user's folder links the installed
// help) has its search file beside the file linked to.
std::filesystem::path SearchFileFor(const std::filesystem::path& dataFile) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(dataFile, error);
    if (error) path = dataFile;
    const std::string extension = dataFile.extension().string();
    const bool lower = !extension.empty() && extension.back() >= 'a' && extension.back() <= 'z';
    return path.replace_extension(lower ? ".hls" : ".HLS");
}

std::uint64_t HashOfBytes(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint64_t> parts(PartsOf(bytes.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = HashOfPart(Part(bytes, i));
    return HashOfParts(bytes.size(), parts);
}

// A file mapped to read, when it is a regular file that is not empty.
struct SearchFile::Mapping {
    void* at = nullptr;
    std::size_t size = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (at) ::munmap(at, size);
    }
    std::string_view Bytes() const { return {static_cast<const char*>(at), size}; }
    std::span<const std::uint8_t> Data() const { return {static_cast<const std::uint8_t*>(at), size}; }
    bool Map(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) at = mapped, size = static_cast<std::size_t>(status.st_size);
        }
        ::close(fd);
        return at != nullptr;
    }
};

namespace {

// What the search file is written in: small beside the text it holds, which
// for a large help runs to many megabytes and is never held whole.
constexpr std::size_t WriteChunk = 64 * 1024;

// The size and hash of a file's bytes, or nothing when it cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> SizeAndHash(const std::filesystem::path& path) {
    SearchFile::Mapping data;
    if (!data.Map(path)) return std::nullopt;
    return std::pair{std::uint64_t(data.size), HashOfBytes(data.Data())};
}

// Bytes written out in pieces, counted.
struct Output {
    const writer::FileBatch::Write& write;
    std::string pending;
    std::uint64_t written = 0;
    void Put(std::string_view bytes) {
        if (pending.size() + bytes.size() > WriteChunk) Flush();
        if (bytes.size() > WriteChunk)
            write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        else
            pending += bytes;
        written += bytes.size();
    }
    void PutNumber(std::uint64_t value, unsigned bytes) {
        std::string number;
        query::PutNumber(number, value, bytes);
        Put(number);
    }
    void Flush() {
        write({reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size()});
        pending.clear();
    }
};

// The data file's bytes are hashed before it is read and again after: a
// file replaced meanwhile gets no search file rather than a wrong one. Its
// sections are read twice, for the searched texts and then for the
// records, and only the folded names and the index are held meanwhile.
std::string WriteSearchFileOf(const std::filesystem::path& dataFile) {
    const auto before = SizeAndHash(dataFile);
    if (!before) return dataFile.string() + ": cannot be read";
    std::string problem;
    const std::unique_ptr<HelpReader> reader = HelpReader::Open({dataFile.parent_path(), {}, dataFile}, problem);
    if (!reader) return problem;
    writer::FileBatch batch;
    batch.Add(SearchFileFor(dataFile), [&](const writer::FileBatch::Write& write) {
        Output out{write, std::string(Magic, sizeof Magic)};
        out.written = out.pending.size();
        out.PutNumber(Version, 4);
        out.PutNumber(0, 4);
        out.PutNumber(before->first, 8);
        out.PutNumber(before->second, 8);
        std::string names;
        std::vector<std::uint64_t> index;
        if (!reader->ForEachSection([&](const NamedSection& section) {
                out.Put(SearchedText(section.text));
                for (const std::string& name : section.names) names += FoldedName(name) + '\0';
                index.insert(index.end(), {out.written, names.size(), 0});
                return true;
            }))
            throw std::runtime_error(reader->Problem());
        const std::uint64_t recordsAt = out.written;
        std::size_t section = 0;
        if (!reader->ForEachSection([&](const NamedSection& read) {
                if (section < index.size() / IndexFields) index[section * IndexFields + RecordStart] = out.written;
                ++section;
                out.PutNumber(read.names.size(), 4);
                for (const std::string& name : read.names) out.PutNumber(name.size(), 4), out.Put(name);
                out.PutNumber(read.text.size(), 4);
                out.Put(read.text);
                return true;
            }))
            throw std::runtime_error(reader->Problem());
        const std::uint64_t namesAt = out.written;
        out.Put(names);
        const std::uint64_t indexAt = out.written;
        for (std::size_t i = 0; i < index.size(); ++i)
            out.PutNumber(index[i] + (i % IndexFields == NamesEnd ? namesAt : 0), 8);
        for (const std::uint64_t number : {std::uint64_t(section), recordsAt, namesAt, indexAt}) out.PutNumber(number, 8);
        out.Flush();
        if (section != index.size() / IndexFields || SizeAndHash(dataFile) != before)
            throw std::runtime_error(dataFile.string() + ": changed while it was read");
    });
    batch.Commit();
    return {};
}

}  // namespace

std::string WriteSearchFile(const std::filesystem::path& dataFile) {
    try {
        return WriteSearchFileOf(dataFile);
    } catch (const std::exception& e) {  // the file cannot be written, or the simulated PC stopped
        return e.what();
    }
}

SearchFile::~SearchFile() = default;

std::unique_ptr<SearchFile> SearchFile::Open(const std::filesystem::path& dataFile) {
    std::unique_ptr<SearchFile> file = OpenUnhashed(dataFile);
    if (!file) return nullptr;
    for (std::size_t part = 0; part < file->HashParts(); ++part) file->HashPart(part);
    return file->MadeForDataFile() ? std::move(file) : nullptr;
}

// The header, the trailer and every entry of the index are checked: the
// regions lie in order, each section's pieces within theirs. A record is
// checked when it is read.
std::unique_ptr<SearchFile> SearchFile::OpenUnhashed(const std::filesystem::path& dataFile) {
    if (dataFile.empty()) return nullptr;
    std::unique_ptr<SearchFile> file(new SearchFile);
    file->mapping_ = std::make_unique<Mapping>();
    if (!file->mapping_->Map(SearchFileFor(dataFile))) return nullptr;
    const std::string_view bytes = file->mapping_->Bytes();
    if (bytes.size() < HeaderSize + TrailerSize || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        return nullptr;
    if (NumberAt(bytes, 8, 4) != Version) return nullptr;
    file->dataSize_ = NumberAt(bytes, 16, 8);
    file->dataHash_ = NumberAt(bytes, 24, 8);
    const std::size_t trailer = bytes.size() - TrailerSize;
    const std::uint64_t sections = NumberAt(bytes, trailer, 8);
    file->recordsAt_ = NumberAt(bytes, trailer + 8, 8);
    file->namesAt_ = NumberAt(bytes, trailer + 16, 8);
    file->indexAt_ = NumberAt(bytes, trailer + 24, 8);
    if (!(HeaderSize <= file->recordsAt_ && file->recordsAt_ <= file->namesAt_ && file->namesAt_ <= file->indexAt_ &&
          file->indexAt_ <= trailer && sections == (trailer - file->indexAt_) / EntrySize &&
          (trailer - file->indexAt_) % EntrySize == 0))
        return nullptr;
    file->sections_ = sections;
    std::uint64_t searched = HeaderSize, names = file->namesAt_, record = file->recordsAt_;
    file->runStarts_.push_back(0);
    std::uint64_t runStart = HeaderSize;
    for (std::size_t i = 0; i < file->sections_; ++i) {
        const std::uint64_t searchedEnd = file->Entry(i, SearchedEnd), namesEnd = file->Entry(i, NamesEnd),
                            recordStart = file->Entry(i, RecordStart);
        if (searchedEnd < searched || namesEnd < names || recordStart < record || recordStart >= file->namesAt_ ||
            (i == 0 && recordStart != file->recordsAt_))
            return nullptr;
        searched = searchedEnd, names = namesEnd, record = recordStart;
        if (searched - runStart >= RunBytes) file->runStarts_.push_back(i + 1), runStart = searched;
    }
    if (searched != file->recordsAt_ || names != file->indexAt_ || (file->sections_ == 0 && file->recordsAt_ != file->namesAt_))
        return nullptr;
    if (file->runStarts_.back() != file->sections_) file->runStarts_.push_back(file->sections_);
    // The data file is mapped now, so that it is the one whose size was checked.
    file->data_ = std::make_unique<Mapping>();
    if (!file->data_->Map(dataFile) || file->data_->size != file->dataSize_) return nullptr;
    file->partHashes_.resize(PartsOf(file->data_->size));
    return file;
}

std::uint64_t SearchFile::Entry(std::size_t i, unsigned field) const {
    return NumberAt(mapping_->Bytes(), indexAt_ + i * EntrySize + field * 8, 8);
}

void SearchFile::HashPart(std::size_t part) { partHashes_[part] = HashOfPart(Part(data_->Data(), part)); }

bool SearchFile::MadeForDataFile() const { return HashOfParts(data_->size, partHashes_) == dataHash_; }

SearchFile::Searched SearchFile::SearchedOf(std::size_t i) const {
    const std::string_view bytes = mapping_->Bytes();
    const std::size_t textStart = i == 0 ? HeaderSize : Entry(i - 1, SearchedEnd);
    const std::size_t namesStart = i == 0 ? namesAt_ : Entry(i - 1, NamesEnd);
    return {bytes.substr(textStart, Entry(i, SearchedEnd) - textStart),
            bytes.substr(namesStart, Entry(i, NamesEnd) - namesStart)};
}

bool SearchFile::Read(std::size_t i, NamedSection& section) const {
    const std::size_t end = i + 1 < sections_ ? Entry(i + 1, RecordStart) : namesAt_;
    Cursor walk{mapping_->Bytes().substr(0, end), Entry(i, RecordStart)};
    const std::uint64_t names = walk.Number(4);
    if (names > (end - walk.at) / 4) return false;  // each takes its length at least
    section.names.resize(names);
    for (std::string& name : section.names) {
        if (!walk.ok) return false;
        name = walk.Text();
    }
    section.text = walk.Text();
    return walk.ok && walk.at == end;
}

bool SearchFile::ForEachSection(const std::function<bool(const NamedSection& section)>& visit) const {
    NamedSection section;
    for (std::size_t i = 0; i < sections_; ++i) {
        if (!Read(i, section)) return false;
        if (!visit(section)) return true;
    }
    return true;
}

}  // namespace host::query
