#include "host/monitor/signals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace host::monitor {

namespace {

int wakeWrite = -1;
volatile sig_atomic_t resized = 0, childChanged = 0, continued = 0, endingSignal = 0;
// Set after a byte is written to the pipe: only then is it worth emptying.
volatile sig_atomic_t written = 0;
const Emergency* emergency = nullptr;

// Signals that end the monitor in order: the loop is woken and ends it.
constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Faults, after which nothing but the handler can still act.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Only calls that are safe in a signal handler.
void GiveBackNow() {
    if (!emergency) return;
    char reset[TerminalModes::MostResetBytes];
    const std::size_t length = emergency->modes->WriteReset(reset, sizeof reset);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(emergency->terminal, reset + done, length - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // At once: a terminal that takes no output must not hold the handler.
    if (emergency->savedTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, emergency->savedTermios);
    emergency->server->RemoveFromSignal();
}

void Wake() {
    const int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &c, 1);
    written = 1;
    errno = saved;
}
void OnWinch(int) { resized = 1; Wake(); }
void OnChild(int) { childChanged = 1; Wake(); }
void OnCont(int) { continued = 1; Wake(); }

// More may follow while the monitor ends (a hang-up sends SIGHUP twice,
// the kernel's and the shell's): the first one says how it ends, and the
// ending is bounded in time however many come.
void OnEnding(int sig) {
    if (endingSignal == 0) endingSignal = sig;
    Wake();
}

void OnFatal(int sig) {
    GiveBackNow();
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it act now.
    ::raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags = SA_RESTART, struct sigaction* previous = nullptr) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, previous);
}

}  // namespace

static_assert(std::size(EndingSignals) + std::size(FatalSignals) == MonitorSignals::Caught);

MonitorSignals::~MonitorSignals() {
    Release();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool MonitorSignals::Open(std::string& error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    wakeWrite = wake_[1];
    return true;
}

void MonitorSignals::CatchEnding(const Emergency* giveBack) {
    emergency = giveBack;
    std::size_t i = 0;
    // Without SA_RESTART: a write that waits for the terminal returns at the signal.
    for (int sig : EndingSignals) Handle(sig, OnEnding, 0, &before_[i++]);
    for (int sig : FatalSignals) Handle(sig, OnFatal, SA_RESETHAND | SA_NODEFER, &before_[i++]);
    caught_ = true;
}

void MonitorSignals::CatchChild() { Handle(SIGCHLD, OnChild); }

void MonitorSignals::CatchTerminal() {
    Handle(SIGWINCH, OnWinch);
    Handle(SIGCONT, OnCont);
    ::signal(SIGPIPE, SIG_IGN);
}

void MonitorSignals::Release() {
    for (int sig : {SIGWINCH, SIGCONT, SIGCHLD}) ::signal(sig, SIG_DFL);
    if (caught_) {
        std::size_t i = 0;
        for (int sig : EndingSignals) ::sigaction(sig, &before_[i++], nullptr);
        for (int sig : FatalSignals) ::sigaction(sig, &before_[i++], nullptr);
        caught_ = false;
    }
    emergency = nullptr;
}

MonitorSignals::Taken MonitorSignals::Take() {
    if (written) {
        written = 0;
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
    }
    Taken taken;
    taken.continued = continued != 0;
    if (taken.continued) continued = 0;
    taken.resized = resized != 0;
    if (taken.resized) resized = 0;
    taken.childChanged = childChanged != 0;
    if (taken.childChanged) childChanged = 0;
    return taken;
}

int MonitorSignals::Ending() { return endingSignal; }

void MonitorSignals::EndBy(int sig) {
    Handle(sig, SIG_DFL, 0);
    ::raise(sig);
}

}  // namespace host::monitor
