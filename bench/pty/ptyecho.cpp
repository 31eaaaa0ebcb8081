// Keystroke echo: starts each command in a pseudo-terminal of 80 x 25 of its
// own, then types one key at a time into each in turn (a letter, then the
// erase key that takes it back) and times the first byte that comes back.
// Prints one line per key: the microseconds of each command in the order
// given, -1 where no echo came.
//   ptyecho KEYS COMMAND [ARGS...] [-- COMMAND [ARGS...]]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pty.h"

namespace {

constexpr pty::Micros Settle(500000);     // the command's start-up output ends
constexpr pty::Micros Patience(1000000);  // an echo later than this is lost
constexpr pty::Micros Quiet(5000);        // the whole echo has come
constexpr pty::Micros QuitGrace(2000000);
// With more keys lost than one in this many, the figures mean nothing.
constexpr int MostLostOneIn = 10;
constexpr const char* Keys[] = {"a", "\x7f"};
constexpr char EndOfInput[] = "\x04";

int Usage() {
    std::fprintf(stderr, "usage: ptyecho KEYS COMMAND [ARGS...] [-- COMMAND [ARGS...]]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const int keys = std::atoi(argv[1]);
    if (keys <= 0 || keys % 2) return Usage();  // each letter is taken back
    std::vector<char**> commands{argv + 2};
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            argv[i] = nullptr;
            if (i + 1 == argc) return Usage();
            commands.push_back(argv + i + 1);
        }

    std::vector<pty::Session> sessions;
    for (char** command : commands) sessions.push_back(pty::Spawn(command));
    for (auto& s : sessions) pty::ReadUntilQuiet(s.master, Settle);

    const std::size_t n = sessions.size();
    int lost = 0;
    std::vector<long long> line(n);
    for (int k = 0; k < keys; ++k) {
        // Each command in turn goes first, so that none always follows another.
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t c = (k + j) % n;
            const auto sent = pty::Clock::now();
            pty::Send(sessions[c].master, Keys[k % 2]);
            const pty::Burst echo = pty::ReadReply(sessions[c].master, Patience, Quiet);
            line[c] = echo.bytes ? std::chrono::duration_cast<pty::Micros>(echo.first - sent).count() : -1;
            if (!echo.bytes) ++lost;
        }
        for (std::size_t c = 0; c < n; ++c) std::printf(c ? " %lld" : "%lld", line[c]);
        std::printf("\n");
    }
    for (auto& s : sessions) pty::Finish(s, EndOfInput, QuitGrace);
    if (lost) std::fprintf(stderr, "ptyecho: %d keys were not echoed\n", lost);
    return lost * MostLostOneIn > keys ? 1 : 0;
}
