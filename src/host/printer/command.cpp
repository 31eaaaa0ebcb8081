/*
 * Runs a child process with its output caught in a pipe and, if wanted, its input fed from
 * another. Start sets up the pipes and spawns it; after that the owner calls Collect and Ended
 * from time to time, or WaitUntil, which does both up to a deadline. Reads do not block, and the
 * exit status is taken from the system once and then remembered.
 */
#include "host/printer/command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {
namespace {

constexpr int StandardInput = 0, StandardOutput = 1, StandardError = 2, FirstOtherFd = 3;
constexpr int CollectPollMs = 10;

// Setting the descriptor to -1 makes a second call harmless, so error paths can close pipes that
// were not opened.
void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// This program's environment with `settings` put over it.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The "=" is kept in the name, so a setting for "LANG=" does not replace "LANGUAGE=".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& s : settings) replaced = replaced || s.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The null at the
// end is how the spawn call finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Command::~Command() { Close(output_); }

bool Command::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool input,
                    int& inputFd, std::string& error) {
    // Writing to a command that has gone must not end this program.
    if (input) ::signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // The input pipe may exist when the second call fails, hence the closing of both its ends;
    // errno is read before that, as close may change it.
    if ((input && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        Close(in[0]);
        Close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, in[0], StandardInput);
    else
        posix_spawn_file_actions_addopen(&actions, StandardInput, "/dev/null", O_RDONLY, 0);
    // Output and error share one pipe, so they are kept in the order written. The actions run in
    // the order added: the pipe ends are copied to 0, 1 and 2 before everything from 3 up is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], StandardOutput);
    posix_spawn_file_actions_adddup2(&actions, out[1], StandardError);
    posix_spawn_file_actions_addclosefrom_np(&actions, FirstOtherFd);
    // The program ignores SIGPIPE, and ignored signals would stay ignored in
    // the command; no signal of ours stays blocked there either.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = argv, env = Environment(environment);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    // Returns the error number itself, which is why `failed` and not errno is put into words
    // below.
    const int failed = ::posix_spawnp(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copies of these ends. If out[1] stayed open here, reading the output
    // would not reach its end; if in[0] did, a write after the command had gone would not report
    // EPIPE.
    Close(in[0]);
    Close(out[1]);
    if (failed != 0) {
        error = std::strerror(failed);
        pid_ = -1;
        Close(in[1]);
        Close(out[0]);
        return false;
    }
    output_ = out[0];
    SetNonBlocking(output_);
    if (input) {
        SetNonBlocking(in[1]);
        inputFd = in[1];
    }
    return true;
}

// Reads until the pipe is empty or at its end. Output beyond the limit is still read and dropped,
// since a command facing a full pipe would stop.
void Command::Collect() {
    char buffer[4096];
    while (output_ >= 0) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {  // the end, or an error: nothing more will come
            Close(output_);
            return;
        }
        // `kept_` does not grow past OutputKept, so this cannot wrap. With 4000 bytes kept and 200
        // read, 96 are added and `cut_` is set.
        const std::size_t room = OutputKept - kept_.size();
        kept_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        cut_ = cut_ || static_cast<std::size_t>(n) > room;
    }
}

// waitpid can report a child only once, so `ended_` keeps later calls from asking for a process
// number that may be in use again.
bool Command::Ended() {
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
}

bool Command::WaitUntil(Clock::time_point deadline) {
    for (;;) {
        Collect();
        const bool ended = Ended();
        // A process it started may hold the output open after the command has ended; then the wait
        // runs to the deadline and still returns true.
        if ((ended && output_ < 0) || Clock::now() >= deadline) return ended;
        if (output_ >= 0) {
            // Wakes at once for new output, but otherwise after 10 ms, because the end of the
            // command itself does not always show on the pipe.
            pollfd fd{output_, POLLIN, 0};
            ::poll(&fd, 1, CollectPollMs);
        } else {
            ::usleep(CollectPollMs * 1000);
        }
    }
}

void Command::Kill() {
    // Ended also collects a command that has just finished, so the signal goes only to a process
    // still ours.
    if (pid_ <= 0 || Ended()) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
}

std::string Command::Output() const { return cut_ ? kept_ + "\n(more output left out)\n" : kept_; }

std::string DescribeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

}  // namespace host
