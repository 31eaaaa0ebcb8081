// A program run with its standard output and error read through pipes, both
// at once so that neither can fill up and stall it, in a process group of
// its own that can be ended whole.
#include "hc/man/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace hc::man {

namespace {

using Clock = std::chrono::steady_clock;

// The groups running now, so that a signal that ends this process ends them
// too: in groups of their own they no longer get the terminal's Ctrl+C.
constexpr std::size_t MostGroups = 256;
std::atomic<pid_t> running[MostGroups];

void Track(pid_t group) {
    for (std::atomic<pid_t>& slot : running) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, group)) return;
    }
}

void Untrack(pid_t group) {
    for (std::atomic<pid_t>& slot : running) {
        pid_t held = group;
        if (slot.compare_exchange_strong(held, 0)) return;
    }
}

void EndGroupsAndDie(int signal) {
    for (std::atomic<pid_t>& slot : running)
        if (const pid_t group = slot.load(); group > 0) kill(-group, SIGKILL);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Both ends close on exec, so that the children of other threads do not
// hold them open.
bool Pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : env) replaced |= entry.starts_with(name + "=");
        if (!replaced) out.push_back(entry);
    }
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// Reads until both pipes are closed, or until `deadline`: false then.
bool ReadBoth(int outFd, int errFd, Output& result, std::optional<Clock::time_point> deadline) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&result.text, &result.error};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(std::min<long long>(left, 60'000));
        }
        if (poll(fds, 2, wait) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

EndGroupsOnSignal::EndGroupsOnSignal() {
    for (std::size_t k = 0; k < std::size(Signals); ++k) {
        struct sigaction now {}, ending {};
        ending.sa_handler = EndGroupsAndDie;
        sigemptyset(&ending.sa_mask);
        sigaction(Signals[k], nullptr, &now);
        // A signal this process ignores stays ignored.
        kept_[k] = now.sa_handler == SIG_DFL && sigaction(Signals[k], &ending, nullptr) == 0;
    }
}

EndGroupsOnSignal::~EndGroupsOnSignal() {
    for (std::size_t k = 0; k < std::size(Signals); ++k)
        if (kept_[k]) ::signal(Signals[k], SIG_DFL);
}

Output RunProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                  const std::string& folder, std::optional<std::chrono::milliseconds> limit) {
    Output result;
    int out[2], err[2];
    if (!Pipe(out)) {
        result.error = std::strerror(errno);
        return result;
    }
    if (!Pipe(err)) {
        result.error = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = Environment(env);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        result.error = std::strerror(spawned);
        close(out[0]);
        close(err[0]);
        return result;
    }
    result.started = true;
    Track(pid);
    std::optional<Clock::time_point> deadline;
    if (limit) deadline = Clock::now() + *limit;
    if (!ReadBoth(out[0], err[0], result, deadline)) {
        // The whole group: the program's own children hold the pipes too.
        kill(-pid, SIGKILL);
        result.timedOut = true;
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Untrack(pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace hc::man
