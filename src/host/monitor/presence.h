// How a velkar started inside the monitored program finds the resident copy:
// the monitor listens on a Unix socket in a folder only its user can reach,
// named in the environment, and runs /R and /D for its children on its own
// simulated PC, where the copy is (as DOS runs them as a second copy).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace host::monitor {

constexpr const char* MonitorVariable = "VELKAR_MONITOR";

// The server never waits for a client: each connection is read as its bytes
// come, from the monitor's own loop, and dropped when its request is not
// whole within RequestPatience of its arrival.
class PresenceServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto RequestPatience = std::chrono::seconds(2);
    // Connections read at once; more wait in the socket's queue.
    static constexpr std::size_t MostClients = 8;
    static constexpr std::size_t MostPollFds = 1 + MostClients;

    PresenceServer() = default;
    ~PresenceServer() { Close(); }
    PresenceServer(const PresenceServer&) = delete;
    PresenceServer& operator=(const PresenceServer&) = delete;

    // A fresh folder of mode 0700 under `base` with the socket in it; the
    // folders under `base` that dead monitors of this user left are removed first.
    bool Open(const std::string& base, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& SocketPath() const { return socketPath_; }

    // A child's request: the DOS command tail to run.
    struct Request {
        int fd = -1;
        std::string tail;
    };
    // The descriptors to poll for reading (at most MostPollFds).
    std::size_t PollFds(pollfd* into) const;
    // Takes waiting connections and what clients have sent, without
    // waiting; drops clients of another user, malformed requests and those
    // out of time. Returns the requests now whole.
    std::vector<Request> Serve(Clock::time_point now);
    // Until the first client runs out of time; -1 with no client.
    int MillisecondsToDeadline(Clock::time_point now) const;
    // Answers and closes the request; an answer the client does not take
    // at once is dropped.
    static void Answer(Request& request, std::uint8_t exitCode, std::string_view output);

    // Removes the socket and its folder; safe in a signal handler.
    void RemoveFromSignal() const;

private:
    struct Client {
        int fd;
        std::string text;
        Clock::time_point deadline;
    };
    void Drop(std::size_t client);

    int fd_ = -1;
    std::string folder_, socketPath_;
    std::vector<Client> clients_;
};

// Removes the folders under `base` that a monitor of this user left when it
// could not remove them (killed): named as ours, owned by this user, of
// mode 0700, older than a moment, and holding at most a socket on which no
// monitor listens.
void RemoveStaleFolders(const std::string& base);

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
