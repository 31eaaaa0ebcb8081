/*
 * Starts a program on a pseudo-terminal, polls for its exit and ends it with ever stronger
 * signals. Start forks and leaves the parent the master side. Reap is the one place that collects
 * the exit status; WaitForExit repeats it until a deadline, and End goes through both, so the
 * status is taken once and kept.
 */
#include "host/monitor/child.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::monitor {

namespace {

// Dispositions and a mask that the program must not inherit.
constexpr int SignalsSetToDefault[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGTSTP, SIGCONT};
constexpr auto ReapInterval = std::chrono::milliseconds(10);

// An exit with 3 gives 3, an end by signal 15 gives 128 + 15 = 143. The status must be one of an
// ended program, which Reap checks first.
int ShellStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& command, const termios* modes, const winsize& size,
                         std::string& error) {
    pid_ = ::forkpty(&master_, nullptr, modes, &size);
    if (pid_ < 0) {
        error = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        for (int sig : SignalsSetToDefault) ::signal(sig, SIG_DFL);
        // A blocked signal stays blocked across exec, so the mask is emptied as well as the
        // dispositions.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> argv;
        for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "velkar: cannot run %s: %s\r\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // True says only that the fork worked: a command that cannot be executed ends with status 127,
    // which Reap finds later.
    return true;
}

void ChildProcess::CloseTerminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

bool ChildProcess::Reap() {
    // Once reaped, the process number may be given to another process, so it is not waited for
    // again.
    if (exited_ || pid_ <= 0) return exited_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
        exited_ = true;
        status_ = ShellStatus(status);
    }
    return exited_;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!Reap()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(ReapInterval);
    }
    return true;
}

void ChildProcess::End() {
    if (pid_ <= 0 || Reap()) return;
    // Asked before the terminal is closed: the job that has it now.
    const pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
    CloseTerminal();
    // A negative number addresses a process group. The child leads its own session, so its group
    // is pid_; a job that a shell has put in the foreground has another group and is told
    // separately.
    auto tell = [&](int sig) {
        ::kill(-pid_, sig);
        if (foreground > 0 && foreground != pid_) ::kill(-foreground, sig);
    };
    struct Step {
        int signal;
        std::chrono::milliseconds patience;
    };
    static constexpr Step Steps[] = {{SIGHUP, HangUpGrace}, {SIGTERM, TerminateGrace}, {SIGKILL, KillWait}};
    for (const Step& step : Steps) {
        tell(step.signal);
        // As a hang-up does: a stopped job must wake to see the signal.
        if (step.signal != SIGKILL) tell(SIGCONT);
        if (WaitForExit(step.patience)) return;
    }
}

}  // namespace host::monitor
