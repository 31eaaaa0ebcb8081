// Writing files whole or not at all: a temporary file (or folder) beside
// each, flushed to disk, then renamed over it once every one of them is ready.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

void Fill(Pending& p, std::span<const std::uint8_t> bytes) {
    WriteAll(p.fd, bytes, p.target);
    // A replaced file keeps its permissions.
    struct stat old {};
    mode_t mode = stat(p.target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    if (fchmod(p.fd, mode) != 0 || fsync(p.fd) != 0) Fail(errno, "cannot write " + p.target.string());
    int fd = p.fd;
    p.fd = -1;
    if (close(fd) != 0) Fail(errno, "cannot write " + p.target.string());
}

struct PendingFolder {
    std::filesystem::path target;  // where a link to a folder leads
    std::string temporary;
    bool existed = false;
    mode_t mode = NewFolderMode();
    bool placed = false;
};

// A destination that can take the folder: missing, or a folder of nothing
// but replaceable files; and a temporary folder made beside it.
void Open(PendingFolder& p, const FileBatch::NameTest& replaceable) {
    struct stat st {};
    if (stat(p.target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) Fail(ENOTDIR, "cannot write " + p.target.string());
        std::error_code ec;
        for (std::filesystem::directory_iterator it(p.target, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!it->is_symlink() && it->is_regular_file() && replaceable(name)) continue;
            Fail(EEXIST, "cannot replace " + p.target.string() + ": it holds " + name +
                             ", which is none of the files written there");
        }
        if (ec) Fail(ec.value(), "cannot read " + p.target.string());
        if (access(p.target.c_str(), W_OK) != 0) Fail(errno, "cannot write " + p.target.string());
        p.existed = true;
        p.mode = st.st_mode & 07777;
    }
    std::string pattern = (p.target.parent_path() / ("." + p.target.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) Fail(errno, "cannot create a folder beside " + p.target.string());
    p.temporary = pattern;
}

void Fill(PendingFolder& p, const std::vector<std::pair<std::string, Bytes>>& files) {
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path target = p.target / name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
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
    }
    int fd = open(p.temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = fd >= 0 && fchmod(fd, p.mode) == 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) Fail(errno, "cannot write " + p.target.string());
}

// The new folder in place of the old one, which then lies at the temporary
// path; at once where the file system can swap the two.
void Place(PendingFolder& p) {
    if (!p.existed) {
        if (rename(p.temporary.c_str(), p.target.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
    } else if (renameat2(AT_FDCWD, p.temporary.c_str(), AT_FDCWD, p.target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) Fail(errno, "cannot replace " + p.target.string());
        std::string aside = p.temporary + ".old";
        if (rename(p.target.c_str(), aside.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
        if (rename(p.temporary.c_str(), p.target.c_str()) != 0) {
            int error = errno;
            rename(aside.c_str(), p.target.c_str());
            Fail(error, "cannot replace " + p.target.string());
        }
        rename(aside.c_str(), p.temporary.c_str());
    }
    p.placed = true;
}

// Of the old folder only the files checked as replaceable go; should anything
// else have come into it meanwhile, the folder stays, with that.
void RemoveOld(const PendingFolder& p, const FileBatch::NameTest& replaceable) {
    if (!p.existed) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(p.temporary, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink() && it->is_regular_file() && replaceable(it->path().filename().string()))
            unlink(it->path().c_str());
    rmdir(p.temporary.c_str());
}

}  // namespace

void FileBatch::Add(std::filesystem::path path, Bytes bytes) { files_.emplace_back(std::move(path), std::move(bytes)); }

void FileBatch::AddFolder(std::filesystem::path path, std::vector<std::pair<std::string, Bytes>> files,
                          NameTest replaceable) {
    folders_.push_back({std::move(path), std::move(files), std::move(replaceable)});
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
            Open(folders[i], folders_[i].replaceable);
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Fill(pending[i], files_[i].second);
            Bytes().swap(files_[i].second);
        }
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            Fill(folders[i], folders_[i].files);
            folders_[i].files.clear();
        }
        // What is checked above leaves a rename little to fail on; should one
        // fail all the same, the files renamed before it stay in place.
        for (Pending& p : pending) {
            if (rename(p.temporary.c_str(), p.target.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
            p.placed = true;
        }
        for (PendingFolder& p : folders) Place(p);
        for (std::size_t i = 0; i < folders.size(); ++i) RemoveOld(folders[i], folders_[i].replaceable);
    } catch (...) {
        for (Pending& p : pending) {
            if (p.fd >= 0) close(p.fd);
            if (!p.temporary.empty() && !p.placed) unlink(p.temporary.c_str());
        }
        std::error_code ec;
        for (PendingFolder& p : folders)
            if (!p.temporary.empty() && !p.placed) std::filesystem::remove_all(p.temporary, ec);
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
