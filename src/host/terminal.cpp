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

// Everything the owner keeps, in one place: the signal handlers read it.
struct Owner {
    termios savedModes{};
    bool haveSavedModes = false;
    volatile sig_atomic_t taken = 0;  // by the viewer, between Start and Stop
    int rows = 25, columns = 80;
    int wakePipe[2] = {-1, -1};
    volatile sig_atomic_t pendingSignals = 0;
    // Set once a byte is in the pipe: only then is it worth emptying.
    volatile sig_atomic_t woken = 0;
    // The first ending signal while they end in order, 0 while none has come.
    volatile sig_atomic_t ending = 0;
    // What a fault gives back while someone other than the viewer holds the terminal.
    void (*volatile giveBack)() = nullptr;
    // What gives the terminal back from the viewer, kept ready for signal
    // handlers, which may only write and set modes.
    char leaveSequence[256] = {};
    std::size_t leaveLength = 0;
};
Owner owner;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void Append(const std::string& capability) {
    if (owner.leaveLength + capability.size() < sizeof owner.leaveSequence) {
        std::memcpy(owner.leaveSequence + owner.leaveLength, capability.data(), capability.size());
        owner.leaveLength += capability.size();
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

void GiveBackFromSignal() {
    if (owner.giveBack) {
        owner.giveBack();
        return;
    }
    if (owner.taken) WriteOut(owner.leaveSequence, owner.leaveLength);
    if (owner.haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &owner.savedModes);
}

const Capabilities& Described() { return *TerminalCapabilities(); }

std::string EnterSequence() {
    return Described().enterScreen + Described().hideCursor + Described().lines.enable;
}

// A fault, or an ending signal while they end at once: the terminal given
// back, then the end the signal asks for (SA_RESETHAND has put the default
// action back; SA_NODEFER lets it act now).
void OnEndingSignal(int sig) {
    const int saved = errno;
    GiveBackFromSignal();
    errno = saved;
    ::raise(sig);
}

void Wake(unsigned bit) {
    owner.pendingSignals = owner.pendingSignals | static_cast<sig_atomic_t>(bit);
    const int saved = errno;
    if (owner.wakePipe[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(owner.wakePipe[1], &c, 1);
    }
    owner.woken = 1;
    errno = saved;
}

// More may follow while the loop ends (a hang-up sends SIGHUP twice, the
// kernel's and the shell's): the first one says how it ends.
void OnEndingInOrder(int sig) {
    if (owner.ending == 0) owner.ending = sig;
    Wake(0);
}

// Clears and returns those of `bits` that have come; the handlers are held
// off meanwhile, so that a signal between the read and the clear is not lost.
unsigned TakeSignal(unsigned bits) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGCHLD}) sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const unsigned taken = static_cast<unsigned>(owner.pendingSignals) & bits;
    owner.pendingSignals = static_cast<sig_atomic_t>(static_cast<unsigned>(owner.pendingSignals) & ~bits);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return taken;
}

void OnWinch(int) { Wake(Resized); }
void OnCont(int) { Wake(Continued); }
void OnTstp(int) { Wake(SuspendAsked); }
void OnChild(int) { Wake(ChildChanged); }

void Handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void EndAtOnce() {
    for (int sig : EndingSignals) Handle(sig, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
}

void AtExit() {
    if (owner.taken) Stop();
    RestoreModes();
}

}  // namespace

void Prepare() {
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &owner.savedModes) == 0) owner.haveSavedModes = true;
    if (::pipe2(owner.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) owner.wakePipe[0] = owner.wakePipe[1] = -1;
    EndAtOnce();
    for (int sig : FatalSignals) Handle(sig, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
    // A printer command or a terminal that has gone away must not end velkar.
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
    return std::string("the viewer cannot drive this terminal (TERM=") + (term ? term : "") + ")" + PrintInstead;
}

bool Active() { return owner.taken != 0; }

const termios* SavedModes() { return owner.haveSavedModes ? &owner.savedModes : nullptr; }

// Every key reaches the program, and every byte written reaches the terminal as it is.
void EnterRawMode() {
    if (!owner.haveSavedModes) return;
    termios raw = owner.savedModes;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void RestoreModes(bool now) {
    if (owner.haveSavedModes) ::tcsetattr(STDIN_FILENO, now ? TCSANOW : TCSADRAIN, &owner.savedModes);
}

int WakeFd() { return owner.wakePipe[0]; }

unsigned TakeSignals() {
    if (owner.woken) {
        owner.woken = 0;
        char drain[64];
        while (::read(owner.wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    return TakeSignal(Resized | Continued | SuspendAsked | ChildChanged);
}

void CatchTerminalSignals() {
    Handle(SIGWINCH, OnWinch, SA_RESTART);
    Handle(SIGCONT, OnCont, SA_RESTART);
}

void CatchChild() { Handle(SIGCHLD, OnChild, SA_RESTART); }

void EndInOrder(void (*giveBack)()) {
    owner.giveBack = giveBack;
    // Without SA_RESTART: a write that waits for the terminal returns at the signal.
    for (int sig : EndingSignals) Handle(sig, OnEndingInOrder, 0);
}

void Release() {
    for (int sig : {SIGWINCH, SIGCONT, SIGCHLD}) Handle(sig, SIG_DFL, 0);
    EndAtOnce();
    owner.giveBack = nullptr;
}

int Ending() { return owner.ending; }

void EndBy(int sig) {
    Handle(sig, SIG_DFL, 0);
    ::raise(sig);
}

bool Start(std::string& out) {
    if (owner.taken) return true;
    std::fflush(stdout);
    CatchTerminalSignals();
    Handle(SIGTSTP, OnTstp, SA_RESTART);
    if (!Drivable()) {
        Handle(SIGTSTP, SIG_DFL, 0);
        Handle(SIGCONT, SIG_DFL, 0);
        Handle(SIGWINCH, SIG_DFL, 0);
        return false;
    }
    owner.leaveLength = 0;
    Append(Described().reset);
    Append(Described().showCursor);
    Append(Described().leaveScreen);
    EnterRawMode();
    Resize();
    out += EnterSequence();
    owner.taken = 1;
    return true;
}

void Stop() {
    if (!owner.taken) return;
    WriteOut(owner.leaveSequence, owner.leaveLength);
    owner.taken = 0;
    Handle(SIGTSTP, SIG_DFL, 0);
    Handle(SIGCONT, SIG_DFL, 0);
    Handle(SIGWINCH, SIG_DFL, 0);
    RestoreModes();
}

void Suspend() {
    if (!owner.taken) return;
    WriteOut(owner.leaveSequence, owner.leaveLength);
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
    if (!owner.taken) return;
    // Stopped from outside, the terminal was never given back: the shell
    // has had it since, in its own modes, and has written over the screen.
    EnterRawMode();
    WriteOut(Described().hideCursor.data(), Described().hideCursor.size());
}

void Resize() {
    winsize ws{};
    if ((::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 || ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) &&
        ws.ws_row > 0 && ws.ws_col > 0) {
        owner.rows = ws.ws_row;
        owner.columns = ws.ws_col;
    }
}

int Rows() { return owner.rows; }
int Columns() { return owner.columns; }

void Write(std::string_view bytes) {
    if (!bytes.empty()) WriteOut(bytes.data(), bytes.size());
}

void Bell() {
    if (owner.taken) {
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
