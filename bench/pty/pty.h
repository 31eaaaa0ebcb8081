// What the whole-process harnesses share: a command started in a
// pseudo-terminal of 80 x 25 (or of other rows), as a terminal emulator
// starts it, and reads of what it sends there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace pty {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr unsigned short Rows = 25;
constexpr unsigned short Columns = 80;

struct Session {
    pid_t pid = -1;
    int master = -1;
};

// Starts argv[0] with its arguments in a terminal of `rows` x Columns;
// exits with status 127 in the child when the program cannot be run.
Session Spawn(char** argv, unsigned short rows = Rows);

// What one read-until-quiet gathered.
struct Burst {
    long long bytes = 0;
    Clock::time_point first, last;  // when its first and last bytes arrived
    bool ended = false;      // the terminal closed: the command is gone
};

// Reads until nothing has come for `quiet`, or the terminal closes.
Burst ReadUntilQuiet(int master, Micros quiet);

// Waits at most `limit` for the first byte, then reads as ReadUntilQuiet.
// No byte in time: bytes 0.
Burst ReadReply(int master, Micros limit, Micros quiet);

void Send(int master, std::string_view bytes);

// The write calls the process has made so far, all its threads together.
long long WriteCalls(pid_t pid);

// Ends the session: `quit` typed, then SIGTERM after `grace`, then SIGKILL.
void Finish(Session& s, std::string_view quit, Micros grace);

double Seconds(Clock::duration d);

}  // namespace pty
