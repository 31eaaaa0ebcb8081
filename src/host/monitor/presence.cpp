#include "host/monitor/presence.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace host::monitor {

namespace {

constexpr const char* RunWord = "RUN ";
constexpr const char* AnswerWord = "DONE ";
constexpr std::size_t LongestRequest = 512;
// The folder: "velkar-" and the six characters mkdtemp puts for XXXXXX.
constexpr std::string_view FolderPrefix = "velkar-";
constexpr std::size_t FolderNameLength = 13;
constexpr const char* SocketName = "monitor";
// A folder younger than this may be a monitor that is starting.
constexpr time_t StaleAfterSeconds = 10;

bool SameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until `done` says the bytes are whole, the peer closes, or the patience ends.
template <typename Done>
bool ReadUntil(int fd, std::string& into, std::size_t limit, int patienceMs, Done done) {
    char buffer[4096];
    while (!done(into)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, patienceMs) <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done(into);
        into.append(buffer, static_cast<std::size_t>(n));
        if (into.size() > limit) return false;
    }
    return true;
}

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether something listens on the socket at `path`; when in doubt, yes.
bool Listened(const std::string& path) {
    sockaddr_un address;
    if (!Address(path, address)) return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !refused;
}

// The request once `text` holds it whole: "RUN ", the tail, a newline, nothing after.
enum class Reading { Partial, Whole, Malformed };
Reading Judge(const std::string& text) {
    if (text.size() > LongestRequest) return Reading::Malformed;
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return Reading::Partial;
    if (end + 1 != text.size() || text.compare(0, std::strlen(RunWord), RunWord) != 0) return Reading::Malformed;
    return Reading::Whole;
}

}  // namespace

std::string SocketBase() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        struct stat st {};
        if (v && *v == '/' && ::stat(v, &st) == 0 && S_ISDIR(st.st_mode)) return v;
    }
    return "/tmp";
}

void RemoveStaleFolders(const std::string& base) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    const int baseFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != FolderNameLength || name.substr(0, FolderPrefix.size()) != FolderPrefix) continue;
        // Opened without following a link, and judged by what was opened.
        const int fd = ::openat(baseFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat folder {};
        struct stat socket {};
        const bool ours = ::fstat(fd, &folder) == 0 && folder.st_uid == ::geteuid() &&
                          (folder.st_mode & 07777) == 0700 && folder.st_mtime + StaleAfterSeconds <= ::time(nullptr);
        if (ours && !Listened(base + "/" + entry->d_name + "/" + SocketName)) {
            if (::fstatat(fd, SocketName, &socket, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(socket.st_mode) &&
                socket.st_uid == ::geteuid())
                ::unlinkat(fd, SocketName, 0);
            ::unlinkat(baseFd, entry->d_name, AT_REMOVEDIR);  // only when nothing else is in it
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool PresenceServer::Open(const std::string& base, std::string& error) {
    RemoveStaleFolders(base);
    std::string pattern = base + "/" + std::string(FolderPrefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0700);
    socketPath_ = folder_ + "/" + SocketName;
    sockaddr_un address;
    if (!Address(socketPath_, address)) {
        error = "the socket path " + socketPath_ + " is too long";
        Close();
        return false;
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
        error = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

void PresenceServer::Close() {
    while (!clients_.empty()) Drop(clients_.size() - 1);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    socketPath_.clear();
    folder_.clear();
}

void PresenceServer::RemoveFromSignal() const {
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

void PresenceServer::Drop(std::size_t client) {
    ::close(clients_[client].fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(client));
}

std::size_t PresenceServer::PollFds(pollfd* into) const {
    std::size_t count = 0;
    if (fd_ < 0) return 0;
    // A full table leaves new connections queued, so that the socket does not stay readable in vain.
    if (clients_.size() < MostClients) into[count++] = {fd_, POLLIN, 0};
    for (const Client& c : clients_) into[count++] = {c.fd, POLLIN, 0};
    return count;
}

std::vector<PresenceServer::Request> PresenceServer::Serve(Clock::time_point now) {
    std::vector<Request> whole;
    if (fd_ < 0) return whole;
    while (clients_.size() < MostClients) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!SameUser(fd)) {
            ::close(fd);
            continue;
        }
        clients_.push_back({fd, {}, now + RequestPatience});
    }
    for (std::size_t i = 0; i < clients_.size();) {
        Client& c = clients_[i];
        char buffer[LongestRequest + 1];
        bool closed = false;
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.text.append(buffer, static_cast<std::size_t>(n));
                if (c.text.size() > LongestRequest) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        const Reading reading = Judge(c.text);
        if (reading == Reading::Whole) {
            whole.push_back({c.fd, c.text.substr(std::strlen(RunWord), c.text.size() - std::strlen(RunWord) - 1)});
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (reading == Reading::Malformed || closed || now >= c.deadline) {
            Drop(i);
        } else {
            ++i;
        }
    }
    return whole;
}

int PresenceServer::MillisecondsToDeadline(Clock::time_point now) const {
    if (clients_.empty()) return -1;
    auto first = clients_.front().deadline;
    for (const Client& c : clients_) first = std::min(first, c.deadline);
    if (first <= now) return 0;
    // Rounded up, so that the wait ends past the deadline, not just before it.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(first - now).count());
}

void PresenceServer::Answer(Request& request, std::uint8_t exitCode, std::string_view output) {
    // The client's socket does not block: a client that does not read gets a short answer.
    std::string header = AnswerWord + std::to_string(exitCode) + " " + std::to_string(output.size()) + "\n";
    if (WriteAll(request.fd, header)) WriteAll(request.fd, output);
    ::close(request.fd);
    request.fd = -1;
}

std::optional<RemoteRun> RunInMonitor(const std::string& socketPath, std::string_view tail) {
    sockaddr_un address;
    if (tail.find('\n') != std::string_view::npos || !Address(socketPath, address)) return std::nullopt;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<RemoteRun> result;
    std::string reply;
    // The monitor answers once its activation, if one is running, is over.
    constexpr int AnswerPatienceMs = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SameUser(fd) &&
        WriteAll(fd, RunWord + std::string(tail) + "\n")) {
        std::size_t wanted = std::string::npos;
        RemoteRun run;
        auto whole = [&](const std::string& r) {
            const std::size_t end = r.find('\n');
            if (end == std::string::npos) return false;
            if (wanted == std::string::npos) {
                unsigned code = 0;
                unsigned long length = 0;
                if (r.compare(0, std::strlen(AnswerWord), AnswerWord) != 0 ||
                    std::sscanf(r.c_str() + std::strlen(AnswerWord), "%u %lu", &code, &length) != 2)
                    return true;  // malformed: stop reading
                run.exitCode = static_cast<std::uint8_t>(code);
                wanted = end + 1 + length;
            }
            return r.size() >= wanted;
        };
        if (ReadUntil(fd, reply, 1 << 20, AnswerPatienceMs, whole) && wanted != std::string::npos &&
            reply.size() == wanted) {
            run.output = reply.substr(reply.find('\n') + 1);
            result = run;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace host::monitor
