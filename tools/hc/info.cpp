// The InfoFile's list of data files: read the old one, apply the changes,
// keep the current data file current, check that what it adds are data
// files; and the list as text.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/ascii.h"
#include "writer/cp866.h"

namespace hc {

namespace {

namespace fs = std::filesystem;

// Also the least size a data file may have, and how much of one DataFileProblem reads.
constexpr std::size_t DataFileStart = helpdb::RootNodeOffset + helpdb::NodeSize;  // the default descriptor and the root

// Low byte first, so 10 02 00 00 reads as 0x210. The casts come before the shifts because a byte
// promotes to int, where a shift by 24 could reach the sign bit.
std::uint32_t Dword(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A descriptor's text lies within the file.
bool Within(const std::uint8_t* descriptor, std::uint64_t size) {
    // The sum is taken in 64 bits, since an offset near 4 GB plus a length would wrap in 32 and
    // seem to fit. The mask keeps the length's bits of the word and drops the others.
    return Dword(descriptor) + static_cast<std::uint64_t>(Word(descriptor + 4) & helpdb::LengthMask) <= size;
}
// A node's offset is none, or a whole node within the file.
bool NodeWithin(std::uint32_t offset, std::uint64_t size) { return offset == 0 || offset + helpdb::NodeSize <= size; }

// Folds the case of ASCII letters only; other bytes must be equal.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (writer::AsciiUpper(a[i]) != writer::AsciiUpper(b[i])) return false;
    return true;
}

// The path in the folder, each part matched without regard to case as DOS
// matches names.
fs::path FoundNoCase(const fs::path& folder, const fs::path& relative) {
    fs::path at = folder;
    // Once a part is not found this stays false, and the parts after it are appended as spelled.
    // The caller therefore gets a path in any case, perhaps of a file that does not exist, and
    // must test for it.
    bool there = true;  // so far
    for (const fs::path& part : relative) {
        std::error_code ec;
        fs::path match = at / part;
        // The exact spelling wins; the folder is searched only when it is not there.
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // there.
        if (there && !fs::exists(fs::symlink_status(match, ec))) {
            there = false;
            for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
                if (SameName(it->path().filename().string(), part.string())) {
                    match = it->path();
                    there = true;
                }
        }
        at = match;
    }
    return at;
}

}  // namespace

// Returns an empty string for a file that passes, otherwise a message to show. Only the default
// descriptor and the root node are checked, not the sections or the rest of the tree.
std::string DataFileProblem(const fs::path& file) {
    int fd = -1;
    try {
        fd = writer::OpenRegularFile(file);
    } catch (const writer::ReadError& e) {
        return e.what();
    }
    struct stat st {};
    std::uint8_t start[DataFileStart] = {};
    // A short read passes here, as the size check below turns away a file smaller than the buffer.
    // The result is kept so that the descriptor is closed before any return.
    const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, start, sizeof start, 0) >= 0;
    ::close(fd);
    if (!read) return "cannot read " + file.string();
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::string name = file.string() + " is no data file: ";
    if (size < DataFileStart)
        return name + "it holds " + std::to_string(size) + " bytes, fewer than the " + std::to_string(DataFileStart) +
               " of a data file's start";
    const std::uint8_t* root = start + helpdb::RootNodeOffset;
    if (!Within(start, size)) return name + "its first bytes place the default section past its end";
    // The root as read here: a first byte that is not zero, a descriptor at 1 (offset, then its
    // length word at 5), and two node offsets at 7 and 11. A descriptor whose length word is zero
    // has no text to place, so its offset is not checked.
    if (root[0] == 0 || (Word(root + 1 + 4) != 0 && !Within(root + 1, size)) ||
        !NodeWithin(Dword(root + 7), size) || !NodeWithin(Dword(root + 11), size))
        return name + "the first node of its name tree is not one";
    return {};
}

std::vector<fs::path> DataFilePlaces(const std::string& path, const fs::path& infoFolder) {
    std::vector<fs::path> places;
    std::string rest = path;
    const bool drive = rest.size() >= 2 && rest[1] == ':';
    if (drive) rest = rest.substr(2);
    // The InfoFile's folder stands for the root of drive C. A path on another drive gets only the
    // second try below.
    if (!drive || writer::AsciiUpper(path[0]) == 'C') {
        std::string relative = rest;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // A leading slash would make the path absolute and lead out of the folder. With nothing
        // but slashes the search gives npos, everything is erased, and no place is added.
        relative.erase(0, relative.find_first_not_of('/'));
        if (!relative.empty()) places.push_back(FoundNoCase(infoFolder, relative));
    }
    // The viewer's second try: what follows the last backslash, or the whole
    // path when it holds none, in the program's folder.
    const std::size_t slash = path.rfind('\\');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // D:A.DAT has no backslash, so the name is the whole path; its colon rules it out.
    if (!name.empty() && name.find('/') == std::string::npos && name.find(':') == std::string::npos) {
        const fs::path fallback = FoundNoCase(infoFolder, name);
        // For a bare name such as A.DAT both tries give the same path, which is listed once.
        if (std::find(places.begin(), places.end(), fallback) == places.end()) places.push_back(fallback);
    }
    return places;
}

// Throws for the first added path that leads to no data file. Paths in writtenNow are accepted
// without opening them.
void CheckAddedDataFiles(const InfoEdit& edit, const fs::path& infoFile, const std::vector<fs::path>& writtenNow) {
    std::error_code ec;
    // Made absolute first, as a bare file name has an empty parent path.
    const fs::path folder = fs::absolute(infoFile, ec).parent_path();
    auto same = [&](const fs::path& a, const fs::path& b) {
        // weakly_canonical also takes paths whose last parts do not exist yet.
        return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
    };
    for (const auto& [path, title] : edit.add) {
        const std::vector<fs::path> places = DataFilePlaces(path, folder);
        std::string problem;
        bool found = false;
        for (const fs::path& place : places) {
            if (std::any_of(writtenNow.begin(), writtenNow.end(), [&](const fs::path& w) { return same(w, place); })) {
                found = true;
                break;
            }
            if (!fs::exists(fs::symlink_status(place, ec))) continue;
            problem = DataFileProblem(place);
            found = problem.empty();
            break;  // the viewer opens the first that is there
        }
        if (found) continue;
        // Still empty here means that none of the places exists; a file that exists but fails the
        // check has set its own message.
        if (problem.empty()) {
            problem = "there is no data file " + path;
            if (!places.empty())
                problem += " (looked for as " + places.front().string() +
                           (places.size() > 1 ? " and " + places.back().string() : "") + ")";
            if (path.size() >= 2 && path[1] == ':' && writer::AsciiUpper(path[0]) != 'C')
                problem += std::string("; drive ") + path.substr(0, 2) + " is only the viewer's, with --drive";
        }
        throw std::invalid_argument(problem + "; --force adds it all the same, for a file still to be built");
    }
}

std::string ToCp866(const std::string& utf8, const char* what) {
    std::size_t bad = 0;
    std::optional<std::string> s = cp866::FromUtf8(utf8, &bad);
    if (s) return *s;
    // Decoding again at the failing byte tells the two causes apart: if it fails, the UTF-8 is
    // malformed; if not, the character is sound but code page 866 lacks it. The position is
    // counted from 1 in the message.
    if (std::size_t at = bad; !cp866::DecodeUtf8(utf8, at))
        throw std::invalid_argument(std::string(what) + " is not valid UTF-8 at byte " + std::to_string(bad + 1));
    throw std::invalid_argument(std::string(what) + " \"" + utf8 + "\" has a character outside code page 866");
}

std::string ListInfoFile(const writer::Bytes& infoFile) {
    const writer::InfoFileContents info = writer::ReadInfoFile(infoFile);
    // Measured in code page 866, one byte a character. The padding is worked out before
    // conversion, since a Cyrillic letter takes two bytes in UTF-8 and would upset the columns.
    std::size_t pathWidth = 0;
    for (const auto& f : info.files) pathWidth = std::max(pathWidth, f.path.size());
    // The width of the largest index: 11 files end at index 10, so 2.
    const std::size_t indexWidth = std::to_string(info.files.empty() ? 0 : info.files.size() - 1).size();
    std::string out;
    for (std::size_t i = 0; i < info.files.size(); ++i) {
        const writer::DataFileEntry& f = info.files[i];
        const std::string index = std::to_string(i);
        out += i == info.current ? "* " : "  ";
        out += std::string(indexWidth - index.size(), ' ') + index + "  ";
        out += cp866::ToUtf8(f.path);
        if (!f.title.empty()) out += std::string(pathWidth - f.path.size() + 2, ' ') + cp866::ToUtf8(f.title);
        out += "\n";
    }
    // No line above got the star in this case, so the text says why.
    if (info.current >= info.files.size())
        out += "No data file is current: the header names record " + std::to_string(info.current) + ".\n";
    return out;
}

// Removals come first, then additions, then the choice of the current file, so a path both removed
// and added ends up last in the list. Throws std::invalid_argument when a change cannot be made.
writer::Bytes UpdateInfoFile(const std::optional<writer::Bytes>& existing, const InfoEdit& edit) {
    std::vector<writer::DataFileEntry> files;
    // Kept as a path, not an index, because removals shift the records.
    std::string current;
    if (existing) {
        writer::InfoFileContents old;
        try {
            old = writer::ReadInfoFile(*existing);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(e.what()) + "; remove it to write a new one");
        }
        files = std::move(old.files);
        if (old.current < files.size()) current = files[old.current].path;
    }

    for (const std::string& utf8 : edit.remove) {
        std::string path = ToCp866(utf8, "the path");
        auto before = files.size();
        std::erase_if(files, [&](const writer::DataFileEntry& e) { return writer::SameDosPath(e.path, path); });
        if (files.size() == before) throw std::invalid_argument("the InfoFile names no data file " + utf8);
    }
    for (const auto& [pathUtf8, titleUtf8] : edit.add) {
        writer::DataFileEntry entry{ToCp866(pathUtf8, "the path"), ToCp866(titleUtf8, "the title")};
        if (entry.path.empty()) throw std::invalid_argument("an empty data file path");
        // The size is that of the code page 866 text, so 49 Cyrillic letters fit although they
        // take 98 bytes in UTF-8.
        if (entry.path.size() >= helpdb::RecordPathSize)
            throw std::invalid_argument("the path " + pathUtf8 + " is longer than 49 characters");
        if (entry.title.size() >= helpdb::RecordTitleSize)
            throw std::invalid_argument("the title of " + pathUtf8 + " is longer than 77 characters");
        bool replaced = false;
        for (auto& e : files)
            if (writer::SameDosPath(e.path, entry.path)) {
                // An entry already listed is overwritten where it stands, so its index does not
                // change.
                e = entry;
                replaced = true;
            }
        if (!replaced) files.push_back(entry);
    }
    if (files.empty()) throw std::invalid_argument("an InfoFile names at least one data file");
    // Counted only after all the changes, so removals can make room for additions. The limit also
    // keeps each index within the byte it is cast to below.
    if (files.size() > helpdb::MaxDataFiles) throw std::invalid_argument("an InfoFile names at most 255 data files");

    if (edit.current) current = ToCp866(*edit.current, "the path");
    std::uint8_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!current.empty() && writer::SameDosPath(files[i].path, current)) {
            index = static_cast<std::uint8_t>(i);
            found = true;
        }
    // Only a file asked for by name must be found. If the old current file was removed, or there
    // was none, the index stays 0 and the first record becomes current.
    if (edit.current && !found) throw std::invalid_argument("the InfoFile names no data file " + *edit.current);
    return writer::BuildInfoFile(index, files);
}

}  // namespace hc
