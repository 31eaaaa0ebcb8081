// Writing files whole or not at all: a temporary file (or folder) beside
// each, flushed to disk, then renamed over it once every one of them is ready;
// a folder that exists is written into where it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "writer/writer.h"

namespace writer {

namespace {

// New files and folders get what the user's umask leaves of these, as files
// made by open() would: the temporary ones are made private by mkstemp and
// mkdtemp, and set to this before they are renamed into place.
constexpr mode_t UsualFileMode = 0666;
constexpr mode_t UsualFolderMode = 0777;

// Read by setting it and back: the files are written from one thread.
mode_t UserMask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
mode_t NewFileMode() { return UsualFileMode & ~UserMask(); }
mode_t NewFolderMode() { return UsualFolderMode & ~UserMask(); }

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::absolute(path).lexically_normal() : resolved;
}

// Inside the folder, or the folder itself.
bool Within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

struct Pending {
    std::filesystem::path target;
    std::string temporary;
    int fd = -1;
    bool placed = false;
};

// A destination that can take the file: not a folder, not a read-only file,
// and a temporary file made beside it.
void Open(Pending& p) {
    struct stat st {};
    if (stat(p.target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) Fail(EISDIR, "cannot write " + p.target.string());
        if (access(p.target.c_str(), W_OK) != 0) Fail(errno, "cannot write " + p.target.string());
    }
    std::string pattern = (p.target.parent_path() / ("." + p.target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(errno, "cannot create a file beside " + p.target.string());
    p.fd = fd;
    p.temporary = pattern;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot write " + target.string());
        }
        done += static_cast<std::size_t>(n);
    }
}

void Fill(Pending& p, const FileBatch::MakeFile& make) {
    make([&](std::span<const std::uint8_t> bytes) { WriteAll(p.fd, bytes, p.target); });
    // A replaced file keeps its permissions.
    struct stat old {};
    mode_t mode = stat(p.target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    if (fchmod(p.fd, mode) != 0 || fsync(p.fd) != 0) Fail(errno, "cannot write " + p.target.string());
    int fd = p.fd;
    p.fd = -1;
    if (close(fd) != 0) Fail(errno, "cannot write " + p.target.string());
}

// The marker: a line that says what it is, then a name a line.
constexpr std::string_view MarkerNote =
    "# The files below were written here together. The next writing of this folder replaces them and\n"
    "# removes those it no longer writes; nothing else here is touched.\n";

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.find('\n') == std::string_view::npos;
}

bool IsRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::set<std::string> ReadMarker(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(errno, "cannot read " + path.string());
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with('#') && IsPlainName(line)) names.insert(line);
    if (in.bad()) Fail(EIO, "cannot read " + path.string());
    return names;
}

std::string MarkerText(const std::set<std::string>& names) {
    std::string text(MarkerNote);
    for (const std::string& name : names) text += name + "\n";
    return text;
}

struct PendingFolder {
    std::filesystem::path target;  // where a link to a folder leads
    std::string marker;
    bool existed = false;
    std::set<std::string> earlier;  // the files an earlier batch listed
    std::set<std::string> written;
    std::vector<std::filesystem::path> made;  // missing folders above it, made for it, outermost first
    std::string temporary;  // the new folder beside it, or the folder of new files inside it
    bool placed = false;
};

// A destination that can take the folder: missing (the folders above it
// made), empty, or holding the marker of an earlier batch; and a temporary
// folder made beside it or, for one that exists, inside it.
void Open(PendingFolder& p) {
    struct stat st {};
    if (stat(p.target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) Fail(ENOTDIR, "cannot write " + p.target.string());
        const std::filesystem::path marker = p.target / p.marker;
        if (IsRegularFile(marker)) {
            p.earlier = ReadMarker(marker);
        } else {
            std::error_code ec;
            std::filesystem::directory_iterator it(p.target, ec);
            if (ec) Fail(ec.value(), "cannot read " + p.target.string());
            if (it != std::filesystem::directory_iterator())
                Fail(ENOTEMPTY, "cannot write into " + p.target.string() + ": it holds " +
                                    it->path().filename().string() +
                                    " and no list of files written there before; give a new or an empty folder");
        }
        if (access(p.target.c_str(), W_OK) != 0) Fail(errno, "cannot write " + p.target.string());
        p.existed = true;
        std::string pattern = (p.target / ".new.XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail(errno, "cannot write into " + p.target.string());
        p.temporary = pattern;
        return;
    }
    if (lstat(p.target.c_str(), &st) == 0) Fail(ENOENT, "cannot write " + p.target.string() + ": the link leads nowhere");
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path up = p.target.parent_path(); !up.empty() && stat(up.c_str(), &st) != 0;
         up = up.parent_path()) {
        const int error = errno;
        if (error != ENOENT || lstat(up.c_str(), &st) == 0) Fail(error, "cannot create " + up.string());
        missing.push_back(up);
        if (up == up.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), UsualFolderMode) != 0) Fail(errno, "cannot create " + it->string());
        p.made.push_back(*it);
    }
    std::string pattern = (p.target.parent_path() / ("." + p.target.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) Fail(errno, "cannot create a folder beside " + p.target.string());
    p.temporary = pattern;
}

void Fill(PendingFolder& p, const FileBatch::MakeFolder& make) {
    make([&](const std::string& name, std::span<const std::uint8_t> bytes) {
        const std::filesystem::path target = p.target / name;
        if (!IsPlainName(name) || name == p.marker || !p.written.insert(name).second)
            Fail(EINVAL, "cannot write " + target.string());
        const std::string path = p.temporary + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode());
        if (fd < 0) Fail(errno, "cannot write " + target.string());
        try {
            WriteAll(fd, bytes, target);
            if (fchmod(fd, NewFileMode()) != 0 || fsync(fd) != 0) Fail(errno, "cannot write " + target.string());
        } catch (...) {
            close(fd);
            throw;
        }
        if (close(fd) != 0) Fail(errno, "cannot write " + target.string());
    });
    if (!p.existed) {
        const std::string text = MarkerText(p.written);
        const std::string path = p.temporary + "/" + p.marker;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode());
        if (fd < 0) Fail(errno, "cannot write " + (p.target / p.marker).string());
        try {
            WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), p.target);
        } catch (...) {
            close(fd);
            throw;
        }
        if (close(fd) != 0) Fail(errno, "cannot write " + (p.target / p.marker).string());
        int dir = open(p.temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool synced = dir >= 0 && fchmod(dir, NewFolderMode()) == 0 && fsync(dir) == 0;
        if (dir >= 0) close(dir);
        if (!synced) Fail(errno, "cannot write " + p.target.string());
        return;
    }
    // A new file may take the place only of one an earlier batch wrote.
    for (const std::string& name : p.written) {
        const std::filesystem::path there = p.target / name;
        struct stat st {};
        if (lstat(there.c_str(), &st) != 0) continue;
        if (!p.earlier.count(name) || !S_ISREG(st.st_mode))
            Fail(EEXIST, "cannot write " + there.string() + ": a file of that name is there, and no list of files "
                                                            "written there before names it");
    }
}

// The marker written whole in place of the old one.
void PlaceMarker(const PendingFolder& p, const std::set<std::string>& names) {
    const std::string text = MarkerText(names);
    WriteFileAtomically(p.target / p.marker, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A new folder is renamed into place. Into an existing one the files go one
// by one, under a marker that names both the old files and the new while
// they do, so that an end half-way still leaves every file accounted for;
// then the old ones no longer written go, and the marker names the new.
void Place(PendingFolder& p) {
    if (!p.existed) {
        if (rename(p.temporary.c_str(), p.target.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
        p.placed = true;
        return;
    }
    std::set<std::string> both = p.earlier;
    both.insert(p.written.begin(), p.written.end());
    PlaceMarker(p, both);
    p.placed = true;
    for (const std::string& name : p.written)
        if (rename((p.temporary + "/" + name).c_str(), (p.target / name).c_str()) != 0)
            Fail(errno, "cannot replace " + (p.target / name).string());
    rmdir(p.temporary.c_str());
    for (const std::string& name : p.earlier)
        if (!p.written.count(name) && IsRegularFile(p.target / name)) unlink((p.target / name).c_str());
    PlaceMarker(p, p.written);
}

// After a failure: the new files not placed go, and so do the folders made
// for a folder that was not.
void Discard(PendingFolder& p) {
    std::error_code ec;
    if (!p.temporary.empty()) std::filesystem::remove_all(p.temporary, ec);
    if (p.placed) return;
    for (auto it = p.made.rbegin(); it != p.made.rend(); ++it) rmdir(it->c_str());
}

}  // namespace

void FileBatch::Add(std::filesystem::path path, Bytes bytes) {
    files_.emplace_back(std::move(path), [bytes = std::move(bytes)](const Write& write) { write(bytes); });
}

void FileBatch::Add(std::filesystem::path path, MakeFile make) { files_.emplace_back(std::move(path), std::move(make)); }

void FileBatch::AddFolder(std::filesystem::path path, MakeFolder make, std::string marker) {
    folders_.push_back({std::move(path), std::move(make), std::move(marker)});
}

void FileBatch::AddFolder(std::filesystem::path path, std::vector<std::pair<std::string, Bytes>> files,
                          std::string marker) {
    AddFolder(std::move(path),
              [files = std::move(files)](const PutFile& put) {
                  for (const auto& [name, bytes] : files) put(name, bytes);
              },
              std::move(marker));
}

std::vector<std::filesystem::path> FileBatch::Paths() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files_) paths.push_back(file.first);
    return paths;
}

void FileBatch::Commit() {
    std::vector<Pending> pending(files_.size());
    std::vector<PendingFolder> folders(folders_.size());
    try {
        // Every destination once: no file twice, and none inside a folder written.
        std::vector<std::pair<std::filesystem::path, const std::filesystem::path*>> targets;
        for (const auto& f : files_) targets.emplace_back(Resolved(f.first), &f.first);
        for (const Folder& f : folders_) {
            std::filesystem::path folder = Resolved(f.path);
            if (!folder.has_filename()) folder = folder.parent_path();  // "web/" is the folder web
            targets.emplace_back(folder, &f.path);
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            for (std::size_t k = 0; k < targets.size(); ++k) {
                const bool twice = k < i && targets[k].first == targets[i].first;
                const bool inFolder = k != i && k >= files_.size() && Within(targets[i].first, targets[k].first);
                if (twice || inFolder) Fail(EINVAL, "cannot write " + targets[i].second->string() + " twice");
            }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            pending[i].target = files_[i].first;
            Open(pending[i]);
        }
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            folders[i].target = targets[files_.size() + i].first;
            folders[i].marker = folders_[i].marker;
            if (!IsPlainName(folders[i].marker)) Fail(EINVAL, "cannot write " + folders_[i].path.string());
            Open(folders[i]);
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Fill(pending[i], files_[i].second);
            files_[i].second = nullptr;
        }
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            Fill(folders[i], folders_[i].make);
            folders_[i].make = nullptr;
        }
        // What is checked above leaves a rename little to fail on; should one
        // fail all the same, the files renamed before it stay in place.
        for (Pending& p : pending) {
            if (rename(p.temporary.c_str(), p.target.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
            p.placed = true;
        }
        for (PendingFolder& p : folders) Place(p);
    } catch (...) {
        for (Pending& p : pending) {
            if (p.fd >= 0) close(p.fd);
            if (!p.temporary.empty() && !p.placed) unlink(p.temporary.c_str());
        }
        for (PendingFolder& p : folders) Discard(p);
        files_.clear();
        folders_.clear();
        throw;
    }
    files_.clear();
    folders_.clear();
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    FileBatch batch;
    batch.Add(path, Bytes(bytes.begin(), bytes.end()));
    batch.Commit();
}

}  // namespace writer
