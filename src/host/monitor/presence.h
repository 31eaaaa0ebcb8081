// How a velkar started inside the monitored program finds the resident copy:
// the monitor listens on a Unix socket in a folder only its user can reach,
// named in the environment, and runs /R and /D for its children on its own
// simulated PC, where the copy is (as DOS runs them as a second copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::monitor {

constexpr const char* MonitorVariable = "VELKAR_MONITOR";

class PresenceServer {
public:
    PresenceServer() = default;
    ~PresenceServer() { Close(); }
    PresenceServer(const PresenceServer&) = delete;
    PresenceServer& operator=(const PresenceServer&) = delete;

    // A fresh folder of mode 0700 under `base` with the socket in it.
    bool Open(const std::string& base, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& SocketPath() const { return socketPath_; }

    // A child's request: the DOS command tail to run.
    struct Request {
        int fd = -1;
        std::string tail;
    };
    // Takes one waiting connection; nothing when there is none, when its
    // peer is another user, or when it sends no well-formed request in time.
    std::optional<Request> Accept();
    // Answers and closes the request.
    static void Answer(Request& request, std::uint8_t exitCode, std::string_view output);

private:
    int fd_ = -1;
    std::string folder_, socketPath_;
};

// The outcome of a run in the monitor: what the program printed (code page
// 866) and its exit code.
struct RemoteRun {
    std::uint8_t exitCode = 0;
    std::string output;
};
// Asks the monitor behind `socketPath` to run the tail; nothing when no
// monitor of this user answers there.
std::optional<RemoteRun> RunInMonitor(const std::string& socketPath, std::string_view tail);

// Where the socket's folder goes: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::string SocketBase();

}  // namespace host::monitor
