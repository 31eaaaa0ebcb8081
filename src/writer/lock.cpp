// The lock on a file's changes: an open file description lock on a lock
// file beside it, which holds the number of the process that took it for
// the message of whoever waits in vain, and which its holder removes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

// Changes take milliseconds: a short first wait, longer ones after.
constexpr std::chrono::milliseconds FirstRetry{2}, LongestRetry{50};

flock WholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;  // l_start and l_len 0: the whole file, however long
}

// Who holds the lock, as the holder wrote it.
std::string Holder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\0')) pid.pop_back();
    return pid.empty() ? "another process" : "process " + pid;
}

std::string Duration(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

std::filesystem::path ChangeLock::LockFileFor(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    for (char& c : name) c = static_cast<char>(helpdb::UpperCaseChar(static_cast<std::uint8_t>(c)));
    return file.parent_path() / ("." + name + ".lock");
}

namespace {

// The lock file opened, never through a link and never waiting on what is
// no regular file.
int OpenLockFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) Fail(errno, "cannot make the lock file " + path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot use the lock file " + path.string() + ": it is not a regular file");
    }
    return fd;
}

// Still the file of that name: its holder removes it before letting go.
bool StillThere(int fd, const std::filesystem::path& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

ChangeLock::ChangeLock(const std::filesystem::path& file, std::chrono::milliseconds wait) : path_(LockFileFor(file)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds retry = FirstRetry;
    for (;;) {
        fd_ = OpenLockFile(path_);
        flock lock = WholeFile(F_WRLCK);
        if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) {
            if (StillThere(fd_, path_)) break;
            ::close(fd_);  // taken from a holder that has removed it: a new one is made
            continue;
        }
        const int error = errno;
        if (error != EAGAIN && error != EACCES && error != EINTR) {
            ::close(fd_);
            Fail(error, "cannot lock " + path_.string());
        }
        if (std::chrono::steady_clock::now() >= until) {
            const std::string holder = Holder(fd_);
            ::close(fd_);
            throw std::runtime_error(file.string() + " is being changed by " + holder + " (it holds " +
                                     path_.string() + "), and it did not finish within " + Duration(wait) +
                                     "; try again when it has");
        }
        ::close(fd_);
        std::this_thread::sleep_for(retry);
        retry = std::min(retry * 2, LongestRetry);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The number is only for messages: the lock holds without it.
    [[maybe_unused]] const bool told =
        ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

// Removed while still held, so that nothing is left beside the file; one
// who opened it meanwhile sees that it is gone once it has the lock.
ChangeLock::~ChangeLock() {
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace writer
