// Runs a command in a pseudo-terminal of 80 x 25, reads and drops all it
// writes, and prints
//   SECONDS BYTES PEAK_KIB
// the time from its start until the terminal closed and the command ended,
// the bytes read, and the sum of the peak resident memory of the command and
// of every process that left it to live on as a daemon (a multiplexer's
// server), each with its threads. Daemons are reaped here because this
// program makes itself their subreaper.
//   ptytime COMMAND [ARGS...]
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pty.h"

namespace {

constexpr pty::Micros ReadPatience(1000000);
// A daemon left after the command ends is given this long to end too.
constexpr auto DaemonGrace = std::chrono::seconds(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ptytime COMMAND [ARGS...]\n");
        return 2;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto start = pty::Clock::now();
    pty::Session s = pty::Spawn(argv + 1);
    long long bytes = 0;
    for (;;) {
        const pty::Burst b = pty::ReadUntilQuiet(s.master, ReadPatience);
        bytes += b.bytes;
        if (b.ended) break;
    }
    int status = 0;
    rusage usage{};
    ::wait4(s.pid, &status, 0, &usage);
    const double seconds = pty::Seconds(pty::Clock::now() - start);
    long peak = usage.ru_maxrss;

    const auto give_up = pty::Clock::now() + DaemonGrace;
    for (;;) {
        const pid_t daemon = ::wait4(-1, nullptr, WNOHANG, &usage);
        if (daemon < 0 && errno == ECHILD) break;
        if (daemon > 0) peak += usage.ru_maxrss;
        else if (pty::Clock::now() > give_up) {
            std::fprintf(stderr, "ptytime: a daemon of %s did not end; its memory is not counted\n", argv[1]);
            break;
        } else
            ::usleep(1000);
    }
    std::printf("%.6f %lld %ld\n", seconds, bytes, peak);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
