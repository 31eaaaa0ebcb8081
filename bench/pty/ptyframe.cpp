// Runs a full-screen program in a pseudo-terminal of 80 x 25 (or of the
// rows given) and prints, for its first frame and then for the reply to
// each key given, one line:
//   NAME SECONDS BYTES WRITES FIRST_SECONDS
// the time until the last byte of it came (from the start, or from the key),
// the bytes the terminal got, the program's write calls for it, and the time
// until its first byte came. A frame ends when the program has been silent
// for a while; at the end the quit keys are typed.
//   ptyframe [--rows N] [--key BYTES]... --quit BYTES -- COMMAND [ARGS...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty.h"

namespace {

// Longer than any pause inside one frame, short beside the whole run.
constexpr pty::Micros Quiet(300000);
constexpr pty::Micros QuitGrace(2000000);

void Report(const char* name, pty::Clock::time_point since, const pty::Burst& b, long long writes) {
    std::printf("%s %.6f %lld %lld %.6f\n", name, pty::Seconds(b.last - since), b.bytes, writes,
                pty::Seconds(b.first - since));
}

int Usage() {
    std::fprintf(stderr, "usage: ptyframe [--rows N] [--key BYTES]... --quit BYTES -- COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> keys;
    std::string quit;
    unsigned short rows = pty::Rows;
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (std::strcmp(argv[i], "--key") == 0) keys.emplace_back(argv[i + 1]);
        else if (std::strcmp(argv[i], "--quit") == 0) quit = argv[i + 1];
        else if (std::strcmp(argv[i], "--rows") == 0 && std::atoi(argv[i + 1]) > 0)
            rows = static_cast<unsigned short>(std::atoi(argv[i + 1]));
        else return Usage();
    }
    if (i + 1 >= argc || std::strcmp(argv[i], "--") != 0 || quit.empty()) return Usage();

    const auto start = pty::Clock::now();
    pty::Session s = pty::Spawn(argv + i + 1, rows);
    const pty::Burst frame = pty::ReadUntilQuiet(s.master, Quiet);
    long long writes = pty::WriteCalls(s.pid);
    Report("frame", start, frame, writes);
    bool ok = frame.bytes > 0 && !frame.ended;
    for (const std::string& key : keys) {
        if (!ok) break;
        const auto sent = pty::Clock::now();
        pty::Send(s.master, key);
        const pty::Burst reply = pty::ReadUntilQuiet(s.master, Quiet);
        const long long now = pty::WriteCalls(s.pid);
        Report("key", sent, reply, now - writes);
        writes = now;
        ok = reply.bytes > 0 && !reply.ended;
    }
    pty::Finish(s, quit, QuitGrace);
    if (!ok) std::fprintf(stderr, "ptyframe: %s drew nothing or ended early\n", argv[i + 1]);
    return ok ? 0 : 1;
}
