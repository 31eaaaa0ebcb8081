// Files read by the host programs that only a regular file may be: opened
// without blocking, so that a FIFO or a device in their place (or a link to
// one) is refused at once instead of holding the program or feeding it
// without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

std::string Kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The most an InfoFile holds: its header, the ScreenSaveArea, every record.
constexpr std::size_t LargestInfoFile =
    helpdb::RecordsOffset + std::size_t(helpdb::RecordSize) * helpdb::MaxDataFiles;

}  // namespace

int OpenRegularFile(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO to read would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw ReadError("cannot read " + path.string() + ": " + std::strerror(error), error == ENOENT);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string kind = Kind(st.st_mode);
        ::close(fd);
        throw ReadError("cannot read " + path.string() + ": it is " + kind + ", not a regular file", false);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw ReadError("cannot read " + path.string() + ": " + std::strerror(error), false);
    }
    return fd;
}

Bytes ReadRegularFile(const std::filesystem::path& path, std::size_t most) {
    const int fd = OpenRegularFile(path);
    Bytes bytes;
    std::uint8_t buffer[65536];
    while (bytes.size() < most) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw ReadError("cannot read " + path.string() + ": " + std::strerror(error), false);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

Bytes ReadInfoFileBytes(const std::filesystem::path& path) { return ReadRegularFile(path, LargestInfoFile); }

}  // namespace writer
