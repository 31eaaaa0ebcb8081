#include "host/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/capabilities.h"

namespace host::terminal {
namespace {

termios savedModes;
bool haveSavedModes = false;
volatile sig_atomic_t taken = 0;
int rows = 25, columns = 80;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pendingSignals = 0;

// What gives the terminal back, kept ready for signal handlers, which may
// only write and set modes.
char leaveSequence[256];
std::size_t leaveLength = 0;

void Append(const std::string& capability) {
    if (leaveLength + capability.size() < sizeof leaveSequence) {
        std::memcpy(leaveSequence + leaveLength, capability.data(), capability.size());
        leaveLength += capability.size();
    }
}

// Only calls that are safe in a signal handler.
void WriteOut(const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(STDOUT_FILENO, bytes + done, length - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
}

void RestoreFromSignal() {
    if (taken) WriteOut(leaveSequence, leaveLength);
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

const Capabilities& Described() { return *TerminalCapabilities(); }

std::string EnterSequence() {
    return Described().enterScreen + Described().hideCursor + Described().lines.enable;
}

void OnEndingSignal(int sig) {
    const int saved = errno;
    RestoreFromSignal();
    errno = saved;
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it act now.
    ::raise(sig);
}

void Wake(unsigned bit) {
    pendingSignals = pendingSignals | static_cast<sig_atomic_t>(bit);
    const int saved = errno;
    if (wakePipe[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &c, 1);
    }
    errno = saved;
}

// Clears and returns those of `bits` that have come; the handlers are held
// off meanwhile, so that a signal between the read and the clear is not lost.
unsigned TakeSignal(unsigned bits) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGWINCH);
    sigaddset(&block, SIGCONT);
    sigaddset(&block, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const unsigned taken = static_cast<unsigned>(pendingSignals) & bits;
    pendingSignals = static_cast<sig_atomic_t>(static_cast<unsigned>(pendingSignals) & ~bits);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return taken;
}

void OnWinch(int) { Wake(Resized); }
void OnCont(int) { Wake(Continued); }
void OnTstp(int) { Wake(SuspendAsked); }

void Handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void AtExit() {
    if (taken) Stop();
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

}  // namespace

void Prepare() {
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &savedModes) == 0) haveSavedModes = true;
    if (::pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : EndingSignals) Handle(sig, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
    // A printer command that has gone away must not end the viewer.
    Handle(SIGPIPE, SIG_IGN, 0);
    std::atexit(AtExit);
}

bool Available() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

bool Drivable() {
    const auto& capabilities = TerminalCapabilities();
    return capabilities && capabilities->CanMoveCursor();
}

std::string NotDrivableMessage() {
    const char* term = std::getenv("TERM");
    return std::string("the viewer cannot drive this terminal (TERM=") + (term ? term : "") + ")";
}

bool Active() { return taken != 0; }

const termios* SavedModes() { return haveSavedModes ? &savedModes : nullptr; }

// Every key reaches the program, and every byte written reaches the terminal as it is.
void EnterRawMode() {
    if (!haveSavedModes) return;
    termios raw = savedModes;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void RestoreModes(bool now) {
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, now ? TCSANOW : TCSADRAIN, &savedModes);
}

int WakeFd() { return wakePipe[0]; }

unsigned TakeSignals() {
    char drain[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], drain, sizeof drain) > 0) {
    }
    return TakeSignal(Resized | Continued | SuspendAsked);
}

bool Start(std::string& out) {
    if (taken) return true;
    std::fflush(stdout);
    Handle(SIGWINCH, OnWinch, SA_RESTART);
    Handle(SIGCONT, OnCont, SA_RESTART);
    Handle(SIGTSTP, OnTstp, SA_RESTART);
    if (!Drivable()) {
        Handle(SIGTSTP, SIG_DFL, 0);
        Handle(SIGCONT, SIG_DFL, 0);
        Handle(SIGWINCH, SIG_DFL, 0);
        return false;
    }
    leaveLength = 0;
    Append(Described().reset);
    Append(Described().showCursor);
    Append(Described().leaveScreen);
    EnterRawMode();
    Resize();
    out += EnterSequence();
    taken = 1;
    return true;
}

void Stop() {
    if (!taken) return;
    WriteOut(leaveSequence, leaveLength);
    taken = 0;
    Handle(SIGTSTP, SIG_DFL, 0);
    Handle(SIGCONT, SIG_DFL, 0);
    Handle(SIGWINCH, SIG_DFL, 0);
    RestoreModes();
}

void Suspend() {
    if (!taken) return;
    WriteOut(leaveSequence, leaveLength);
    RestoreModes();
    Handle(SIGTSTP, SIG_DFL, 0);
    ::raise(SIGTSTP);
    // Here again after SIGCONT, which this resume has answered.
    Handle(SIGTSTP, OnTstp, SA_RESTART);
    EnterRawMode();
    Resize();
    const std::string enter = EnterSequence();
    WriteOut(enter.data(), enter.size());
    TakeSignal(Continued);
}

void Resume() {
    if (!taken) return;
    // Stopped from outside, the terminal was never given back: the shell
    // has had it since, in its own modes, and has written over the screen.
    EnterRawMode();
    WriteOut(Described().hideCursor.data(), Described().hideCursor.size());
}

void Resize() {
    winsize ws{};
    if ((::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 || ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) &&
        ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        columns = ws.ws_col;
    }
}

int Rows() { return rows; }
int Columns() { return columns; }

void Write(std::string_view bytes) {
    if (!bytes.empty()) WriteOut(bytes.data(), bytes.size());
}

void Bell() {
    if (taken) {
        Write(Described().bell);
        return;
    }
    int fd = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    if (fd >= 0) {
        std::fflush(stdout);
        [[maybe_unused]] ssize_t n = ::write(fd, "\a", 1);
    }
}

}  // namespace host::terminal
