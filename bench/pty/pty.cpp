#include "pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace pty {

namespace {

// Waits for something to read, at most `limit`; false when nothing came.
bool Readable(int master, Micros limit) {
    pollfd p{master, POLLIN, 0};
    const int ms = static_cast<int>((limit.count() + 999) / 1000);
    int n;
    do n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// The terminal's answers to the questions velkar asks, as xterm gives them:
// whether it knows left and right margins (it does; they are off), and what
// it is, asked behind it.
constexpr std::string_view MarginsQuestion = "\x1b[?69$p", MarginsAnswer = "\x1b[?69;2$y\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// One read; false when the terminal has closed (EIO once the last writer is gone).
bool ReadSome(int master, Burst& b) {
    static char buffer[1 << 16];
    ssize_t n;
    do n = ::read(master, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    if (std::string_view(buffer, static_cast<std::size_t>(n)).find(MarginsQuestion) != std::string_view::npos)
        Send(master, MarginsAnswer);
    b.last = Clock::now();
    if (!b.bytes) b.first = b.last;
    b.bytes += n;
    return true;
}

bool Exited(pid_t pid) {
    int status;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

Session Spawn(char** argv, unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = Columns;
    Session s;
    s.pid = ::forkpty(&s.master, nullptr, nullptr, &size);
    if (s.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (s.pid == 0) {
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    return s;
}

Burst ReadUntilQuiet(int master, Micros quiet) {
    Burst b;
    b.first = b.last = Clock::now();
    while (Readable(master, quiet))
        if (!ReadSome(master, b)) {
            b.ended = true;
            break;
        }
    return b;
}

Burst ReadReply(int master, Micros limit, Micros quiet) {
    if (!Readable(master, limit)) return Burst{};
    return ReadUntilQuiet(master, quiet);
}

void Send(int master, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

long long WriteCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

void Finish(Session& s, std::string_view quit, Micros grace) {
    Send(s.master, quit);
    bool gone = false;
    for (const int signal : {0, SIGTERM, SIGKILL}) {
        if (signal) ::kill(s.pid, signal);
        const auto give_up = Clock::now() + grace;
        // Drained meanwhile, so that a program writing its farewell never blocks.
        while (!(gone = Exited(s.pid)) && Clock::now() < give_up) ReadUntilQuiet(s.master, Micros(10000));
        if (gone) break;
    }
    ::close(s.master);
    s = Session{};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace pty
