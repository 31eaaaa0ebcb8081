#include "host/monitor/presence.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int RequestPatienceMs = 2000;
constexpr std::size_t LongestRequest = 512;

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

}  // namespace

std::string SocketBase() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        struct stat st {};
        if (v && *v == '/' && ::stat(v, &st) == 0 && S_ISDIR(st.st_mode)) return v;
    }
    return "/tmp";
}

bool PresenceServer::Open(const std::string& base, std::string& error) {
    std::string pattern = base + "/velkar-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0700);
    socketPath_ = folder_ + "/monitor";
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
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    socketPath_.clear();
    folder_.clear();
}

std::optional<PresenceServer::Request> PresenceServer::Accept() {
    if (fd_ < 0) return std::nullopt;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    const bool whole = SameUser(fd) && ReadUntil(fd, text, LongestRequest, RequestPatienceMs, [](const std::string& t) {
                           return t.find('\n') != std::string::npos;
                       });
    const std::size_t end = text.find('\n');
    if (!whole || text.compare(0, std::strlen(RunWord), RunWord) != 0 || end + 1 != text.size()) {
        ::close(fd);
        return std::nullopt;
    }
    return Request{fd, text.substr(std::strlen(RunWord), end - std::strlen(RunWord))};
}

void PresenceServer::Answer(Request& request, std::uint8_t exitCode, std::string_view output) {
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
