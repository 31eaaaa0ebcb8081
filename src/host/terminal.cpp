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

#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <term.h>

namespace host::terminal {
namespace {

termios savedModes;
bool haveSavedModes = false;
volatile sig_atomic_t cursesOn = 0;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pendingSignals = 0;

// What leaves curses mode, kept ready for signal handlers, which may only
// write and set modes.
char leaveSequence[256];
std::size_t leaveLength = 0;

void Append(const char* capability) {
    if (!capability || capability == reinterpret_cast<char*>(-1)) return;
    std::size_t n = std::strlen(capability);
    if (leaveLength + n < sizeof leaveSequence) {
        std::memcpy(leaveSequence + leaveLength, capability, n);
        leaveLength += n;
    }
}

void RestoreFromSignal() {
    if (cursesOn) {
        std::size_t done = 0;
        while (done < leaveLength) {
            ssize_t n = ::write(STDOUT_FILENO, leaveSequence + done, leaveLength - done);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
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
    if (cursesOn) Stop();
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

bool ReadTerminfo(const std::function<void()>& read) {
    TERMINAL* before = cur_term;
    int error = 0;
    const bool found = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
    if (found) {
        read();
        del_curterm(cur_term);
    }
    set_curterm(before);
    return found;
}

bool Drivable() {
    bool addressable = false;
    return ReadTerminfo([&] { addressable = cursor_address != nullptr; }) && addressable;
}

std::string NotDrivableMessage() {
    const char* term = std::getenv("TERM");
    return std::string("the viewer cannot drive this terminal (TERM=") + (term ? term : "") + ")";
}

bool Active() { return cursesOn != 0; }

int WakeFd() { return wakePipe[0]; }

unsigned TakeSignals() {
    char drain[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], drain, sizeof drain) > 0) {
    }
    return TakeSignal(Resized | Continued | SuspendAsked);
}

bool Start() {
    if (cursesOn) return true;
    std::fflush(stdout);
    // Ours before curses starts, so that it installs none of its own.
    Handle(SIGWINCH, OnWinch, SA_RESTART);
    Handle(SIGCONT, OnCont, SA_RESTART);
    Handle(SIGTSTP, OnTstp, SA_RESTART);
    if (!Drivable()) {
        Handle(SIGTSTP, SIG_DFL, 0);
        Handle(SIGCONT, SIG_DFL, 0);
        Handle(SIGWINCH, SIG_DFL, 0);
        return false;
    }
    if (!newterm(nullptr, stdout, stdin)) return false;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);  // keys are read by us; curses must not look at them
    curs_set(0);
    leaveLength = 0;
    Append(exit_attribute_mode);
    Append(cursor_normal);
    Append(exit_ca_mode);
    cursesOn = 1;
    return true;
}

void Stop() {
    if (!cursesOn) return;
    curs_set(1);
    endwin();
    cursesOn = 0;
    std::fflush(stdout);
    Handle(SIGTSTP, SIG_DFL, 0);
    Handle(SIGCONT, SIG_DFL, 0);
    Handle(SIGWINCH, SIG_DFL, 0);
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

void Suspend() {
    if (!cursesOn) return;
    curs_set(1);
    endwin();
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
    Handle(SIGTSTP, SIG_DFL, 0);
    ::raise(SIGTSTP);
    // Here again after SIGCONT, which this resume has answered.
    Handle(SIGTSTP, OnTstp, SA_RESTART);
    reset_prog_mode();
    Resize();
    curs_set(0);
    clearok(curscr, TRUE);
    refresh();
    TakeSignal(Continued);
}

void Resume() {
    if (!cursesOn) return;
    // Stopped from outside, curses was never left: the shell has had the
    // terminal since, in its own modes, and has written over the screen.
    reset_prog_mode();
    if (cursor_invisible) putp(cursor_invisible);
    clearok(curscr, TRUE);
}

void Resize() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
}

void Bell() {
    if (cursesOn) {
        beep();
        return;
    }
    int fd = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    if (fd >= 0) {
        std::fflush(stdout);
        [[maybe_unused]] ssize_t n = ::write(fd, "\a", 1);
    }
}

}  // namespace host::terminal
