// Writing files whole or not at all: a temporary file beside each, flushed to
// disk, then renamed over it once every one of them is ready.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "writer/writer.h"

namespace writer {

namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::absolute(path).lexically_normal() : resolved;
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

void Fill(Pending& p, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(p.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot write " + p.target.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // A replaced file keeps its permissions; a new one is readable by all.
    struct stat old {};
    mode_t mode = stat(p.target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (fchmod(p.fd, mode) != 0 || fsync(p.fd) != 0) Fail(errno, "cannot write " + p.target.string());
    int fd = p.fd;
    p.fd = -1;
    if (close(fd) != 0) Fail(errno, "cannot write " + p.target.string());
}

}  // namespace

void FileBatch::Add(std::filesystem::path path, Bytes bytes) { files_.emplace_back(std::move(path), std::move(bytes)); }

void FileBatch::Commit() {
    std::vector<Pending> pending(files_.size());
    try {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            pending[i].target = files_[i].first;
            for (std::size_t k = 0; k < i; ++k)
                if (Resolved(files_[k].first) == Resolved(files_[i].first))
                    Fail(EINVAL, "cannot write " + files_[i].first.string() + " twice");
            Open(pending[i]);
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Fill(pending[i], files_[i].second);
            Bytes().swap(files_[i].second);
        }
        // What is checked above leaves a rename little to fail on; should one
        // fail all the same, the files renamed before it stay in place.
        for (Pending& p : pending) {
            if (rename(p.temporary.c_str(), p.target.c_str()) != 0) Fail(errno, "cannot replace " + p.target.string());
            p.placed = true;
        }
    } catch (...) {
        for (Pending& p : pending) {
            if (p.fd >= 0) close(p.fd);
            if (!p.temporary.empty() && !p.placed) unlink(p.temporary.c_str());
        }
        files_.clear();
        throw;
    }
    files_.clear();
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    FileBatch batch;
    batch.Add(path, Bytes(bytes.begin(), bytes.end()));
    batch.Commit();
}

}  // namespace writer
