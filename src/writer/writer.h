// The writer of InfoFiles and data files (host only): what the help compiler
// and the tests' fixtures build help files with. All texts and names are code
// page 866 bytes; section texts carry the viewer's marks (05h link, 04h text,
// 07h accent, 08h hex escape, 0Dh line end).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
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

// A name upper-cased through the CaseTable, as the viewer looks it up.
std::string UpperCased(std::string_view name);

// The name tree as a data file holds it: a character trie of the names
// upper-cased through the CaseTable, siblings in the order they first appear.
class NameTree {
public:
    static constexpr int None = -1;

    // Adds a name for a section; returns None, or the section that already
    // has the name (the tree is then unchanged). Throws std::invalid_argument
    // for an empty name or one that holds 00h.
    int Insert(std::string_view name, int section);
    // The section of exactly this name, or None.
    int Find(std::string_view name) const;
    // The section the viewer's walk reaches for a name: that of the longest
    // prefix (upper-cased, up to a 00h) that ends at a section; None when
    // there is none and the viewer shows the default section.
    int LongestPrefix(std::string_view name) const;

private:
    friend class DataFileBuilder;
    struct Node {
        std::uint32_t firstChild = 0, lastChild = 0, nextSibling = 0;  // 0: none
        int section = None;
        std::uint8_t character = 0;
    };
    std::uint32_t Child(std::uint32_t node, std::uint8_t character) const;
    // nodes_[0] stands above the first level, whose chain is its children.
    std::vector<Node> nodes_{Node{}};
};

// A section's text as a data file holds it: the bytes and the length word of
// its descriptor (the compressed bit set when it is coded).
struct CodedText {
    Bytes bytes;
    std::uint16_t lengthWord = 0;
    bool operator==(const CodedText&) const = default;
};

// A section's text coded in the Smallest form, as DataFileBuilder::Add codes
// it; `what` names it in the std::invalid_argument thrown for a text too
// long for either form.
CodedText CodeSection(std::string_view text, const std::string& what);

// A temporary file of no name, gone with the process whatever ends it, for
// what would otherwise be held in memory; `what` names what it holds in the
// messages ("the rendered pages"). Throws std::system_error when none can be
// made (in TMPDIR, else /tmp) and when it cannot be written or read.
class ScratchFile {
public:
    explicit ScratchFile(std::string what);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    // At the end; returns where the bytes start. Nothing is counted of a
    // write that failed.
    std::uint64_t Append(std::span<const std::uint8_t> bytes);
    // Reads from several threads at once may overlap.
    void Read(std::uint64_t at, std::span<std::uint8_t> into) const;
    std::uint64_t Size() const { return size_; }

private:
    [[noreturn]] static void Fail(const std::string& message);
    std::string what_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A data file built a section at a time: each text is coded when it is added
// and only the coded bytes are kept. Throws std::invalid_argument for what
// the format cannot hold (an empty or duplicate name, a text over 3FFFh
// bytes in the form asked for); nothing is added then. A text that fits
// whatever its coding is coded on other threads while the next ones come,
// a few at a time; the file is the same.
class DataFileBuilder {
public:
    DataFileBuilder();
    ~DataFileBuilder();
    DataFileBuilder(const DataFileBuilder&) = delete;
    DataFileBuilder& operator=(const DataFileBuilder&) = delete;
    void SetDefault(std::string_view text, Storage storage = Storage::Smallest);
    // Returns the section's index, counted from 0 in the order of adding.
    int Add(std::string_view name, std::string_view text, Storage storage = Storage::Smallest);
    // A section coded before (by CodeSection, or kept from an earlier
    // build): the file is the one Add of its text makes.
    int AddCoded(std::string_view name, const CodedText& coded);
    // Another name for a section already added: both lead to the one text.
    void AddName(std::string_view name, int section);
    const NameTree& Names() const { return names_; }
    // Default descriptor, the name tree (each sibling chain together), then
    // the texts in the order they were given. Called once, at the end.
    // Throws std::system_error when the texts put aside cannot be read back.
    Bytes Finish();

private:
    struct Placed {
        std::uint32_t at = 0;  // in texts_
        std::uint16_t lengthWord = 0;
    };
    class Coder;
    // The texts coded or being coded, in order, not yet placed in texts_.
    void PlaceReady(bool all);
    void Place(const Bytes& coded);
    NameTree names_;
    std::unique_ptr<Coder> coder_;
    void PutAside();
    // The texts placed, in pieces of a fixed size: each full one goes into a
    // temporary file, so that the texts are not held until the file is put
    // together; where there is none, they are held, and Finish gives each
    // piece back once it is copied.
    std::vector<Bytes> texts_;      // after those aside
    std::size_t textsSize_ = 0;     // all of them
    std::unique_ptr<ScratchFile> aside_;
    bool holdAll_ = false;          // no temporary file could be made or written
    Placed default_;
    bool hasDefault_ = false;
    std::vector<Placed> sections_;
};

// The processors this process may run on (its affinity, so that a run
// pinned to two of them starts two threads, not one a processor).
unsigned Processors();

// The whole data file of a source, through a DataFileBuilder.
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

// Files written together, each whole, or none of them: every destination is
// checked and a temporary file beside it written in full before any is
// renamed into place. Throws std::system_error (a destination that cannot
// be written, a file given twice); no destination has changed then, and no
// temporary file is left. What the makers of files throw comes through the
// same way.
class FileBatch {
public:
    // Bytes made piece by piece into the file, so that they need not all be
    // in memory at once.
    using Write = std::function<void(std::span<const std::uint8_t> bytes)>;
    using MakeFile = std::function<void(const Write& write)>;
    void Add(std::filesystem::path path, Bytes bytes);
    void Add(std::filesystem::path path, MakeFile make);

    // A folder of files (by name, no subfolders), each made whole in turn.
    // A missing folder is made, with any missing folders above it, whole
    // beside its place and then renamed there. An existing one is written
    // into where it is, so that it keeps its identity (a shell standing in
    // it stays there), and only when nothing of anyone else's can be lost:
    // it is empty, or it holds the list `marker` of the files an earlier
    // batch wrote there. Those listed files are replaced, or removed when
    // no longer written; nothing else in the folder is touched, and a new
    // file whose name an unlisted one has is refused.
    using PutFile = std::function<void(const std::string& name, std::span<const std::uint8_t> bytes)>;
    using MakeFolder = std::function<void(const PutFile& put)>;
    void AddFolder(std::filesystem::path path, MakeFolder make, std::string marker);
    void AddFolder(std::filesystem::path path, std::vector<std::pair<std::string, Bytes>> files, std::string marker);

    void Commit();
    // The files added and not yet committed, folders aside.
    std::vector<std::filesystem::path> Paths() const;

private:
    struct Folder {
        std::filesystem::path path;
        MakeFolder make;
        std::string marker;
    };
    std::vector<std::pair<std::filesystem::path, MakeFile>> files_;
    std::vector<Folder> folders_;
};

// One file written whole or not at all.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A file that cannot be read, or that is no regular file (a FIFO, a device,
// a folder, or a link to one of them): what() names it and says why.
struct ReadError : std::runtime_error {
    ReadError(const std::string& what, bool missing) : std::runtime_error(what), missing(missing) {}
    bool missing;  // there is no such file
};

// A regular file (or a link to one) opened to read, never waiting on a FIFO
// or a device to open: a descriptor the caller closes. Throws ReadError.
int OpenRegularFile(const std::filesystem::path& path);
// At most `most` bytes from the start of a regular file. Throws ReadError.
Bytes ReadRegularFile(const std::filesystem::path& path, std::size_t most);
// An InfoFile's bytes, as many as the largest one holds.
Bytes ReadInfoFileBytes(const std::filesystem::path& path);

// An advisory lock on the changes of a file, held from before it is read
// until after it is written by whoever changes it, so that two changes at
// once do not lose one of them. It is taken on a lock file beside the file
// (the file itself keeps its layout), which names the process holding it
// and is there only while it is held.
class ChangeLock {
public:
    static constexpr std::chrono::milliseconds DefaultWait{10000};
    // Waits at most `wait` for the lock; throws std::runtime_error naming
    // the process that still holds it then, or when the lock file cannot be
    // made.
    explicit ChangeLock(const std::filesystem::path& file, std::chrono::milliseconds wait = DefaultWait);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    // ".NAME.lock" beside the file, the name upper-cased as DOS sees it,
    // so that either case of an InfoFile's name takes the one lock.
    static std::filesystem::path LockFileFor(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace writer
