#include "host/query/searchfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "host/query/search.h"
#include "writer/writer.h"

namespace host::query {

namespace {

constexpr char Magic[8] = {'V', 'K', 'H', 'L', 'S', '\r', '\n', 0x1A};
constexpr std::uint32_t Version = 3;
// Magic, version, a word kept zero, the data file's size and hash.
constexpr std::size_t HeaderSize = 8 + 4 + 4 + 8 + 8;
// At the end: the sections, where the records, the folded names, the index
// and the runs' checksums start, and a checksum of these; the searched
// texts start after the header.
enum TrailerField : unsigned { Sections, RecordsAt, NamesAt, IndexAt, RunSumsAt, TrailerSum, TrailerFields };
constexpr std::size_t TrailerSize = TrailerFields * 8;
// An entry of the index for each section: where its searched text and its
// folded names end, where its record starts, and its record's checksum.
enum IndexField : unsigned { SearchedEnd, NamesEnd, RecordStart, RecordSum, IndexFields };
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

// A checksum that finds any damaged byte: sums of 8-byte words and of those
// sums, in eight lanes side by side, at memory speed. The last words, the
// one cut short padded with zeros, join the lanes too, and the lanes are
// added together, turned apart, before the only mixing: a section of a few
// kilobytes costs little beyond its words.
std::uint64_t ChecksumOf(std::string_view bytes) {
    constexpr unsigned Lanes = 8;
    std::uint64_t sums[Lanes] = {}, sumsOfSums[Lanes] = {};
    std::size_t at = 0;
    const auto add = [&](unsigned lane, std::size_t size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at + 8 * lane, size);
        sums[lane] += word;
        sumsOfSums[lane] += sums[lane];
    };
#ifdef __SSE2__
    // The same lanes, two to a register, held in registers.
    __m128i sum0 = _mm_setzero_si128(), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    __m128i twice0 = sum0, twice1 = sum0, twice2 = sum0, twice3 = sum0;
    const auto word = [&](unsigned r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at + 16 * r));
    };
    for (; bytes.size() - at >= 8 * Lanes; at += 8 * Lanes) {
        sum0 = _mm_add_epi64(sum0, word(0)), twice0 = _mm_add_epi64(twice0, sum0);
        sum1 = _mm_add_epi64(sum1, word(1)), twice1 = _mm_add_epi64(twice1, sum1);
        sum2 = _mm_add_epi64(sum2, word(2)), twice2 = _mm_add_epi64(twice2, sum2);
        sum3 = _mm_add_epi64(sum3, word(3)), twice3 = _mm_add_epi64(twice3, sum3);
    }
    const __m128i sumRegisters[] = {sum0, sum1, sum2, sum3}, twiceRegisters[] = {twice0, twice1, twice2, twice3};
    for (unsigned r = 0; r < Lanes / 2; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2 * r), sumRegisters[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sumsOfSums + 2 * r), twiceRegisters[r]);
    }
#else
    for (; bytes.size() - at >= 8 * Lanes; at += 8 * Lanes)
        for (unsigned lane = 0; lane < Lanes; ++lane) add(lane, 8);
#endif
    for (unsigned lane = 0; at + 8 * lane < bytes.size(); ++lane)
        add(lane, std::min<std::size_t>(8, bytes.size() - at - 8 * lane));
    std::uint64_t sum = 0, sumOfSums = 0;
    for (unsigned lane = 0; lane < Lanes; ++lane) {
        sum += std::rotl(sums[lane], 8 * lane + 1);
        sumOfSums += std::rotl(sumsOfSums[lane], 8 * lane + 5);
    }
    return Mixed(Mixed(bytes.size(), sum), sumOfSums);
}

// A run's checksum: of its searched texts, section by section, and of its
// folded names and its index entries, each a span of its region.
std::uint64_t RunChecksum(std::uint64_t textsSum, std::string_view names, std::string_view entries) {
    return Mixed(Mixed(textsSum, ChecksumOf(names)), ChecksumOf(entries));
}

// The runs as the writer and the reader both cut them, from where each
// section's searched text ends: the first section of each, and the end.
template <typename SearchedEndOf>
std::vector<std::size_t> RunStartsOf(std::size_t sections, SearchedEndOf searchedEnd) {
    std::vector<std::size_t> starts{0};
    std::uint64_t runStart = HeaderSize;
    for (std::size_t i = 0; i < sections; ++i)
        if (searchedEnd(i) - runStart >= RunBytes) starts.push_back(i + 1), runStart = searchedEnd(i);
    if (starts.back() != sections) starts.push_back(sections);
    return starts;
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
        std::uint64_t textsSum = 0;
        std::vector<std::uint64_t> index, textSums;
        std::uint64_t runStart = HeaderSize;
        std::size_t runFirst = 0;
        if (!reader->ForEachSection([&](const NamedSection& section) {
                const std::string searched = SearchedText(section.text);
                out.Put(searched);
                textsSum = SearchFile::TextsSum(textsSum, searched);
                for (const std::string& name : section.names) names += FoldedName(name) + '\0';
                index.insert(index.end(), {out.written, names.size(), 0, 0});
                if (out.written - runStart >= RunBytes) {
                    textSums.push_back(textsSum);
                    textsSum = 0, runStart = out.written, runFirst = index.size() / IndexFields;
                }
                return true;
            }))
            throw std::runtime_error(reader->Problem());
        if (runFirst != index.size() / IndexFields) textSums.push_back(textsSum);
        const std::uint64_t recordsAt = out.written;
        std::size_t section = 0;
        if (!reader->ForEachSection([&](const NamedSection& read) {
                std::string record;
                PutNumber(record, read.names.size(), 4);
                for (const std::string& name : read.names) PutNumber(record, name.size(), 4), record += name;
                PutNumber(record, read.text.size(), 4);
                record += read.text;
                if (section < index.size() / IndexFields) {
                    index[section * IndexFields + RecordStart] = out.written;
                    index[section * IndexFields + RecordSum] = ChecksumOf(record);
                }
                ++section;
                out.Put(record);
                return true;
            }))
            throw std::runtime_error(reader->Problem());
        const std::uint64_t namesAt = out.written;
        out.Put(names);
        const std::uint64_t indexAt = out.written;
        std::string entries;
        for (std::size_t i = 0; i < index.size(); ++i)
            PutNumber(entries, index[i] + (i % IndexFields == NamesEnd ? namesAt : 0), 8);
        out.Put(entries);
        const std::uint64_t runSumsAt = out.written;
        const std::vector<std::size_t> runStarts =
            RunStartsOf(index.size() / IndexFields, [&](std::size_t i) { return index[i * IndexFields + SearchedEnd]; });
        std::string trailer;
        for (std::size_t run = 0; run + 1 < runStarts.size(); ++run) {
            const std::size_t first = runStarts[run], end = runStarts[run + 1];
            const std::size_t namesStart = first == 0 ? 0 : index[(first - 1) * IndexFields + NamesEnd];
            const std::string_view runNames =
                std::string_view(names).substr(namesStart, index[(end - 1) * IndexFields + NamesEnd] - namesStart);
            const std::string_view runEntries =
                std::string_view(entries).substr(first * EntrySize, (end - first) * EntrySize);
            out.PutNumber(RunChecksum(textSums[run], runNames, runEntries), 8);
        }
        for (const std::uint64_t number : {std::uint64_t(section), recordsAt, namesAt, indexAt, runSumsAt})
            PutNumber(trailer, number, 8);
        out.Put(trailer);
        out.PutNumber(ChecksumOf(trailer), 8);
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
// regions lie in order, each section's pieces within theirs. A run's bytes
// are checked when it is searched, a record's when it is read.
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
    const auto field = [&](TrailerField f) { return NumberAt(bytes, trailer + 8 * f, 8); };
    if (ChecksumOf(bytes.substr(trailer, 8 * TrailerSum)) != field(TrailerSum)) return nullptr;
    const std::uint64_t sections = field(Sections);
    file->recordsAt_ = field(RecordsAt);
    file->namesAt_ = field(NamesAt);
    file->indexAt_ = field(IndexAt);
    file->runSumsAt_ = field(RunSumsAt);
    if (!(HeaderSize <= file->recordsAt_ && file->recordsAt_ <= file->namesAt_ && file->namesAt_ <= file->indexAt_ &&
          file->indexAt_ <= file->runSumsAt_ && file->runSumsAt_ <= trailer &&
          sections == (file->runSumsAt_ - file->indexAt_) / EntrySize &&
          (file->runSumsAt_ - file->indexAt_) % EntrySize == 0))
        return nullptr;
    file->sections_ = sections;
    std::uint64_t searched = HeaderSize, names = file->namesAt_, record = file->recordsAt_;
    for (std::size_t i = 0; i < file->sections_; ++i) {
        const std::uint64_t searchedEnd = file->Entry(i, SearchedEnd), namesEnd = file->Entry(i, NamesEnd),
                            recordStart = file->Entry(i, RecordStart);
        if (searchedEnd < searched || namesEnd < names || recordStart < record || recordStart >= file->namesAt_ ||
            (i == 0 && recordStart != file->recordsAt_))
            return nullptr;
        searched = searchedEnd, names = namesEnd, record = recordStart;
    }
    if (searched != file->recordsAt_ || names != file->indexAt_ || (file->sections_ == 0 && file->recordsAt_ != file->namesAt_))
        return nullptr;
    file->runStarts_ = RunStartsOf(file->sections_, [&](std::size_t i) { return file->Entry(i, SearchedEnd); });
    if ((trailer - file->runSumsAt_) / 8 != file->runStarts_.size() - 1 || (trailer - file->runSumsAt_) % 8 != 0)
        return nullptr;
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

std::uint64_t SearchFile::TextsSum(std::uint64_t sum, std::string_view searchedText) {
    return Mixed(sum, ChecksumOf(searchedText));
}

bool SearchFile::RunIntact(std::size_t run, std::uint64_t textsSum) const {
    const std::string_view bytes = mapping_->Bytes();
    const std::size_t first = runStarts_[run], end = runStarts_[run + 1];
    const std::size_t namesStart = first == 0 ? namesAt_ : Entry(first - 1, NamesEnd);
    return RunChecksum(textsSum, bytes.substr(namesStart, Entry(end - 1, NamesEnd) - namesStart),
                       bytes.substr(indexAt_ + first * EntrySize, (end - first) * EntrySize)) ==
           NumberAt(bytes, runSumsAt_ + 8 * run, 8);
}

SearchFile::Searched SearchFile::SearchedOf(std::size_t i) const {
    const std::string_view bytes = mapping_->Bytes();
    const std::size_t textStart = i == 0 ? HeaderSize : Entry(i - 1, SearchedEnd);
    const std::size_t namesStart = i == 0 ? namesAt_ : Entry(i - 1, NamesEnd);
    return {bytes.substr(textStart, Entry(i, SearchedEnd) - textStart),
            bytes.substr(namesStart, Entry(i, NamesEnd) - namesStart)};
}

bool SearchFile::Read(std::size_t i, NamedSection& section) const {
    const std::size_t end = i + 1 < sections_ ? Entry(i + 1, RecordStart) : namesAt_;
    if (ChecksumOf(mapping_->Bytes().substr(Entry(i, RecordStart), end - Entry(i, RecordStart))) != Entry(i, RecordSum))
        return false;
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
