// Runs a command in a pseudo-terminal of 80 x 25, reads and drops all it
// writes, and prints
//   SECONDS BYTES PEAK_KIB
// the time from its start until the terminal closed and the command ended,
// the bytes read, and the sum of the peak resident memory of the command and
// of the processes of the same program that it left to live on as daemons
// (a multiplexer's server), each with its threads. Daemons are reaped here
// because this program makes itself their subreaper; what they ran (the
// program in the multiplexer) is not counted.
//   ptytime COMMAND [ARGS...]
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "pty.h"

namespace {

constexpr pty::Micros ReadPatience(1000000);
// A daemon left after the command ends is given this long to end too.
constexpr auto DaemonGrace = std::chrono::seconds(10);

// The kernel keeps this much of a program's name.
constexpr std::size_t CommLength = 15;

// The name of a process, readable while it is a zombie.
std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string ProgramName(const char* path) {
    std::string name(path);
    name.erase(0, name.rfind('/') + 1);
    return name.substr(0, CommLength);
}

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

    const std::string program = ProgramName(argv[1]);
    const auto give_up = pty::Clock::now() + DaemonGrace;
    for (;;) {
        siginfo_t ended{};
        if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) break;
        if (ended.si_pid) {
            const bool same = Comm(ended.si_pid).compare(0, program.size(), program) == 0;
            ::wait4(ended.si_pid, nullptr, 0, &usage);
            if (same) peak += usage.ru_maxrss;
        } else if (pty::Clock::now() > give_up) {
            std::fprintf(stderr, "ptytime: a daemon of %s did not end; its memory is not counted\n", argv[1]);
            break;
        } else {
            ::usleep(1000);
        }
    }
    std::printf("%.6f %lld %ld\n", seconds, bytes, peak);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
