// A temporary file of no name for what the host programs would otherwise
// hold in memory: gone with the process, whatever ends it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "writer/writer.h"

namespace writer {

ScratchFile::ScratchFile(std::string what) : what_(std::move(what)) {
    std::error_code ec;
    const std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec) {
        errno = ec.value();
        Fail("there is no folder for the temporary file of " + what_ + " (TMPDIR, else /tmp)");
    }
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: one named, and its name gone at once.
        std::string name = folder + "/velkar-hc-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) Fail("a temporary file for " + what_ + " cannot be made in " + folder);
}

ScratchFile::~ScratchFile() { ::close(fd_); }

namespace {

// `io` (pread or pwrite) over all of `size` bytes from `at`, again where a
// signal or a short transfer stops it; `atEnd` is the error of a transfer
// that moves nothing. False with errno set when it fails.
template <typename Io, typename Bytes>
bool Whole(Io io, int fd, Bytes* bytes, std::size_t size, std::uint64_t at, int atEnd) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = io(fd, bytes + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = atEnd;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::uint64_t ScratchFile::Append(std::span<const std::uint8_t> bytes) {
    const std::uint64_t at = size_;
    if (!Whole(::pwrite, fd_, bytes.data(), bytes.size(), at, ENOSPC))
        Fail(what_ + " cannot be written to their temporary file");
    size_ += bytes.size();
    return at;
}

void ScratchFile::Read(std::uint64_t at, std::span<std::uint8_t> into) const {
    if (!Whole(::pread, fd_, into.data(), into.size(), at, EIO))
        Fail(what_ + " cannot be read back from their temporary file");
}

void ScratchFile::Fail(const std::string& message) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), message);
}

}  // namespace writer
