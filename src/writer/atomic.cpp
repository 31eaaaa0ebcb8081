// Writing a file whole or not at all: a temporary file beside it, flushed to
// disk, then renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "writer/writer.h"

namespace writer {

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::path dir = path.parent_path();
    std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + path.string());
    auto fail = [&](const char* what) {
        int error = errno;
        close(fd);
        unlink(pattern.c_str());
        throw std::system_error(error, std::generic_category(), std::string(what) + " " + path.string());
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    // A replaced file keeps its permissions; a new one is readable by all.
    struct stat old {};
    mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) fail("cannot write");
    if (close(fd) != 0) {
        int error = errno;
        unlink(pattern.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
    }
    if (rename(pattern.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(pattern.c_str());
        throw std::system_error(error, std::generic_category(), "cannot replace " + path.string());
    }
}

}  // namespace writer
