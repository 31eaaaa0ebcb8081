#include "host/query/searchfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "writer/writer.h"

namespace host::query {

namespace {

constexpr char Magic[8] = {'V', 'K', 'H', 'L', 'S', '\r', '\n', 0x1A};
constexpr std::uint32_t Version = 1;
// Magic, version, sections, the data file's size and hash.
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8;
// A run of sections, as a search hands them to its threads: so many bytes
// that taking one costs nothing beside its matching, and so few that the
// threads run out of them together.
constexpr std::size_t RunBytes = 256 * 1024;

void PutNumber(std::string& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// Numbers and texts read from the mapped bytes; once one runs past the end,
// every read after it fails too.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t Number(unsigned size) {
        if (!ok || bytes.size() - at < size) return ok = false, 0;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= std::uint64_t(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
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

// Eight bytes at a time, each multiplied in and mixed down, the tail and the
// size last.
std::uint64_t HashOfBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t lanes[4] = {1, 2, 3, 4};
    std::size_t at = 0;
    for (; bytes.size() - at >= 32; at += 32)
        for (unsigned lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * Multiplier;
            lanes[lane] ^= lanes[lane] >> 31;
        }
    std::uint64_t hash = bytes.size();
    for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * Multiplier, hash ^= hash >> 29;
    for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * Multiplier, hash ^= hash >> 29;
    return hash;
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

// The data file's bytes are hashed before it is read and again after: a
// file replaced meanwhile gets no search file rather than a wrong one. The
// sections are counted first, since the count leads the file and the text
// goes out as it is read.
std::string WriteSearchFileOf(const std::filesystem::path& dataFile) {
    const auto before = SizeAndHash(dataFile);
    if (!before) return dataFile.string() + ": cannot be read";
    std::string problem;
    const std::unique_ptr<HelpReader> reader = HelpReader::Open({dataFile.parent_path(), {}, dataFile}, problem);
    if (!reader) return problem;
    std::uint32_t sections = 0;
    if (!reader->ForEachSection([&](const NamedSection&) { return ++sections, true; })) return reader->Problem();
    writer::FileBatch batch;
    batch.Add(SearchFileFor(dataFile), [&](const writer::FileBatch::Write& write) {
        std::string out(Magic, sizeof Magic);
        const auto flush = [&] {
            write({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
            out.clear();
        };
        PutNumber(out, Version, 4);
        PutNumber(out, sections, 4);
        PutNumber(out, before->first, 8);
        PutNumber(out, before->second, 8);
        std::uint32_t written = 0;
        if (!reader->ForEachSection([&](const NamedSection& section) {
                PutNumber(out, section.names.size(), 4);
                for (const std::string& name : section.names) PutNumber(out, name.size(), 4), out += name;
                PutNumber(out, section.text.size(), 4);
                if (out.size() + section.text.size() > WriteChunk) flush();
                if (section.text.size() > WriteChunk)
                    write({reinterpret_cast<const std::uint8_t*>(section.text.data()), section.text.size()});
                else
                    out += section.text;
                ++written;
                return true;
            }))
            throw std::runtime_error(reader->Problem());
        flush();
        if (written != sections || SizeAndHash(dataFile) != before)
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
    return file && file->MadeForDataFile() ? std::move(file) : nullptr;
}

std::unique_ptr<SearchFile> SearchFile::OpenUnhashed(const std::filesystem::path& dataFile) {
    if (dataFile.empty()) return nullptr;
    std::unique_ptr<SearchFile> file(new SearchFile);
    file->dataFile_ = dataFile;
    file->mapping_ = std::make_unique<Mapping>();
    if (!file->mapping_->Map(SearchFileFor(dataFile))) return nullptr;
    Cursor header{file->mapping_->Bytes()};
    if (header.bytes.size() < HeaderSize || std::memcmp(header.bytes.data(), Magic, sizeof Magic) != 0) return nullptr;
    header.at = sizeof Magic;
    if (header.Number(4) != Version) return nullptr;
    const std::uint64_t sections = header.Number(4);
    file->dataSize_ = header.Number(8);
    file->dataHash_ = header.Number(8);
    std::error_code error;
    if (std::filesystem::file_size(dataFile, error) != file->dataSize_ || error) return nullptr;
    // Every length within the file, and nothing after the last section.
    Cursor walk = header;
    file->runStarts_.push_back(walk.at);
    for (std::uint64_t i = 0; i < sections && walk.ok; ++i) {
        if (walk.at - file->runStarts_.back() >= RunBytes) file->runStarts_.push_back(walk.at);
        for (std::uint64_t names = walk.Number(4); names > 0 && walk.ok; --names) walk.Text();
        walk.Text();
    }
    if (!walk.ok || walk.at != walk.bytes.size()) return nullptr;
    file->runStarts_.push_back(walk.at);
    return file;
}

bool SearchFile::MadeForDataFile() const {
    Mapping data;
    return data.Map(dataFile_) && data.size == dataSize_ && HashOfBytes(data.Data()) == dataHash_;
}

void SearchFile::ForEachSection(const std::function<bool(const NamedSection& section)>& visit) const {
    ForEachSectionBetween(runStarts_.front(), runStarts_.back(), visit);
}

void SearchFile::ForEachSectionOfRun(std::size_t run,
                                     const std::function<bool(const NamedSection& section)>& visit) const {
    ForEachSectionBetween(runStarts_[run], runStarts_[run + 1], visit);
}

void SearchFile::ForEachSectionBetween(std::size_t from, std::size_t to,
                                       const std::function<bool(const NamedSection& section)>& visit) const {
    Cursor walk{mapping_->Bytes().substr(0, to), from};
    NamedSection section;
    while (walk.at < walk.bytes.size()) {
        section.names.resize(walk.Number(4));
        for (std::string& name : section.names) name = walk.Text();
        section.text = walk.Text();
        if (!visit(section)) return;
    }
}

}  // namespace host::query
