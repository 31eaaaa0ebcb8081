#include "host/monitor/monitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/keys.h"
#include "host/monitor/display.h"
#include "host/monitor/feeder.h"
#include "host/monitor/output.h"
#include "host/monitor/presence.h"
#include "host/monitor/router.h"

namespace host::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// The PC's timer: 1193182 Hz / 65536.
constexpr auto TickPeriod = std::chrono::microseconds(54925);
constexpr int MostTicksAtOnce = 4;
// Output taken in one pass before keys and ticks are looked at again.
constexpr std::size_t MostOutputPerPass = 4 * ModelFeeder::ReadSize;
// Output read ahead of a slower terminal: past this the program is not read.
constexpr std::size_t MostOutputWaiting = 8 << 20;
// Keys not yet taken by the program: past this the terminal is not read.
constexpr std::size_t MostKeysWaiting = 1 << 20;
constexpr unsigned IdlePollsBeforeSleeping = 2000;
constexpr int IdlePollSleepMs = 5;
constexpr std::uint8_t BiosVideo = 0x10, GetVideoState = 0x0F;

int wakeWrite = -1;
volatile sig_atomic_t resized = 0, childChanged = 0, continued = 0;

void Wake() {
    const int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &c, 1);
    errno = saved;
}
void OnWinch(int) { resized = 1; Wake(); }
void OnChild(int) { childChanged = 1; Wake(); }
void OnCont(int) { continued = 1; Wake(); }

void Handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool WriteAll(int fd, const iovec* parts, int count) {
    std::vector<iovec> v(parts, parts + count);
    std::size_t at = 0;
    while (at < v.size()) {
        ssize_t n = ::writev(fd, &v[at], static_cast<int>(v.size() - at));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return false;
        }
        auto left = static_cast<std::size_t>(n);
        while (at < v.size() && left >= v[at].iov_len) left -= v[at++].iov_len;
        if (at < v.size()) {
            v[at].iov_base = static_cast<char*>(v[at].iov_base) + left;
            v[at].iov_len -= left;
        }
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    return bytes.empty() || WriteAll(fd, &part, 1);
}

winsize TerminalSize() {
    winsize ws{};
    if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = 25;
        ws.ws_col = 80;
    }
    return ws;
}

struct ViewerWaits {
    explicit ViewerWaits(int& depth) : depth_(depth) { ++depth_; }
    ~ViewerWaits() { --depth_; }
    ViewerWaits(const ViewerWaits&) = delete;
    ViewerWaits& operator=(const ViewerWaits&) = delete;
    int& depth_;
};

class Monitor : public sim::EventSource {
public:
    Monitor(sim::Machine& m, const Settings& settings, std::uint16_t residentSegment)
        : m_(m), settings_(settings), display_(settings.noColour),
          router_(m, residentSegment, [this](std::string_view bytes) { toProgram_.append(bytes); }) {}

    int Run();

    void WaitForEvent(sim::Machine& m) override;
    void Poll(sim::Machine& m) override;

private:
    bool Start(std::string& error);
    void Finish();
    void HandleSignals();
    void Reap();
    // Reads the program's output for the terminal and the model; returns
    // the number of bytes read.
    std::size_t PassOutput();
    // Writes what may be written of the output read so far: all but the
    // end of a sequence that the next output completes. With `wait`, until
    // that is done; else what the terminal takes now.
    void FlushTerminal(bool wait);
    std::size_t WritableEnd() const;
    bool HasWritable() const { return WritableEnd() > outboundStart_; }
    void ReadTerminal(int timeoutMs);
    void ProcessKeys();
    void DeliverTicks();
    void AfterMachineCall();
    void ServeChild();
    void FlushToProgram();
    // The activation's view of the program's screen.
    void FillPage();
    void ShowViewer();
    bool PressViewerKey();
    void LeaveViewer();
    int MillisecondsToWait() const;

    sim::Machine& m_;
    const Settings& settings_;
    ViewerDisplay display_;
    KeyRouter router_;
    PresenceServer server_;
    std::unique_ptr<ModelFeeder> model_;
    winsize size_{};
    termios found_{};
    bool haveFound_ = false;
    int wake_[2] = {-1, -1};
    int master_ = -1;
    bool masterOpen_ = false;
    pid_t child_ = -1;
    bool childExited_ = false;
    int status_ = 0;
    bool terminalGone_ = false;

    KeyInput keys_;                 // what the terminal sent, not yet decoded
    std::string toProgram_;         // keys for the program, not yet written
    int terminalOut_ = STDOUT_FILENO;  // the terminal, opened again to write without blocking
    std::string outbound_;          // output read, from outboundStart_ not yet written
    std::size_t outboundStart_ = 0;
    unsigned heldTicks_ = 0;        // ticks since the last output, while a sequence is unfinished
    bool releaseAll_ = false;
    Clock::time_point nextTick_;
    bool viewerShown_ = false;
    int viewerWaits_ = 0;  // inside WaitForEvent or Poll: an activation runs
    unsigned beepsHeard_ = 0;
    unsigned idlePolls_ = 0;
};

bool Monitor::Start(std::string& error) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "/R needs a terminal: standard input or output is not one";
        return false;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    wakeWrite = wake_[1];
    if (!server_.Open(SocketBase(), error)) return false;
    haveFound_ = ::tcgetattr(STDIN_FILENO, &found_) == 0;
    // A description of our own, so that not blocking on it changes nothing
    // for the shell that shares standard output.
    if (const char* name = ::ttyname(STDOUT_FILENO)) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) terminalOut_ = fd;
    }
    size_ = TerminalSize();
    keys_.escDelay = EscDelayFromEnvironment();

    ::setenv(MonitorVariable, server_.SocketPath().c_str(), 1);
    Handle(SIGCHLD, OnChild);
    child_ = ::forkpty(&master_, nullptr, haveFound_ ? &found_ : nullptr, &size_);
    if (child_ < 0) {
        error = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    if (child_ == 0) {
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGTSTP, SIGCONT})
            ::signal(sig, SIG_DFL);
        std::vector<char*> argv;
        for (const auto& a : settings_.command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "velkar: cannot run %s: %s\r\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::unsetenv(MonitorVariable);
    masterOpen_ = true;
    SetNonBlocking(master_);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    model_ = std::make_unique<ModelFeeder>(size_.ws_row, size_.ws_col);

    if (haveFound_) {
        termios raw = found_;
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    }
    Handle(SIGWINCH, OnWinch);
    Handle(SIGCONT, OnCont);
    ::signal(SIGPIPE, SIG_IGN);

    // The activation reads the video state first: the text page is filled then.
    m_.HookVector(BiosVideo, [this](sim::Machine& m) {
        if ((m.cpu().ax >> 8) == GetVideoState) FillPage();
    });
    m_.consoleToScreen = false;
    m_.SetEventSource(this);
    beepsHeard_ = m_.Beeps();
    nextTick_ = Clock::now() + TickPeriod;
    return true;
}

void Monitor::Finish() {
    m_.SetEventSource(nullptr);
    if (viewerShown_) LeaveViewer();
    releaseAll_ = true;
    if (!terminalGone_) FlushTerminal(true);
    if (terminalOut_ != STDOUT_FILENO) ::close(terminalOut_);
    terminalOut_ = STDOUT_FILENO;
    std::string reset = "\x1b[0m";
    if (model_) {
        const ScreenModel& model = model_->Caught();
        if (model.AltScreen()) reset += "\x1b[?1049l";
        if (!model.CursorVisible()) reset += "\x1b[?25h";
    }
    if (!terminalGone_ && ::isatty(STDOUT_FILENO)) WriteAll(STDOUT_FILENO, reset);
    if (haveFound_) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_);
    model_.reset();
    server_.Close();
    if (master_ >= 0) ::close(master_);
    for (int sig : {SIGWINCH, SIGCONT, SIGCHLD}) ::signal(sig, SIG_DFL);
}

void Monitor::HandleSignals() {
    char drain[64];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    if (continued) {
        continued = 0;
        if (haveFound_) {
            termios raw = found_;
            ::cfmakeraw(&raw);
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
        }
    }
    if (resized) {
        resized = 0;
        size_ = TerminalSize();
        if (masterOpen_) ::ioctl(master_, TIOCSWINSZ, &size_);  // the program gets SIGWINCH
        model_->Resize(size_.ws_row, size_.ws_col);
        display_.Invalidate();
    }
    if (childChanged) {
        childChanged = 0;
        Reap();
    }
}

void Monitor::Reap() {
    if (childExited_) return;
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) == child_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
        childExited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

// The hot path: large reads, one writev to the terminal, the bytes handed to
// the model's thread as they are.
std::size_t Monitor::PassOutput() {
    std::size_t passed = 0;
    while (masterOpen_ && passed < MostOutputPerPass && outbound_.size() - outboundStart_ < MostOutputWaiting) {
        // Reads until the buffer is full or nothing more is there, so that
        // the terminal and the model get large pieces.
        std::string buffer = model_->Buffer();
        buffer.resize(ModelFeeder::ReadSize);
        std::size_t filled = 0;
        bool more = true;
        while (filled < buffer.size()) {
            ssize_t n = ::read(master_, buffer.data() + filled, buffer.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                more = false;
                break;
            }
            if (n <= 0) {  // EIO: every holder of the program's side has closed it
                masterOpen_ = false;
                more = false;
                break;
            }
            filled += static_cast<std::size_t>(n);
        }
        buffer.resize(filled);
        if (filled == 0) break;
        passed += filled;
        if (outboundStart_ == outbound_.size()) {
            outbound_.clear();
            outboundStart_ = 0;
        }
        outbound_.append(buffer);
        heldTicks_ = 0;
        model_->Feed(std::move(buffer));
        FlushTerminal(false);
        if (!more) break;
    }
    return passed;
}

std::size_t Monitor::WritableEnd() const {
    // With no copy left, or held long enough, nothing more is kept back.
    if (releaseAll_ || heldTicks_ > 1 || router_.State() == Activation::Removed) return outbound_.size();
    return outboundStart_ + CompleteLength(std::string_view(outbound_).substr(outboundStart_));
}

void Monitor::FlushTerminal(bool wait) {
    const std::size_t end = WritableEnd();
    while (outboundStart_ < end && !terminalGone_) {
        ssize_t n = ::write(terminalOut_, outbound_.data() + outboundStart_, end - outboundStart_);
        if (n > 0) {
            outboundStart_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (!wait) break;
            pollfd p{terminalOut_, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        terminalGone_ = true;
    }
    constexpr std::size_t CompactAfter = 1 << 20;
    if (outboundStart_ == outbound_.size()) {
        outbound_.clear();
        outboundStart_ = 0;
    } else if (outboundStart_ > CompactAfter && outboundStart_ * 2 > outbound_.size()) {
        outbound_.erase(0, outboundStart_);
        outboundStart_ = 0;
    }
}

void Monitor::ReadTerminal(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            keys_.bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            terminalGone_ = true;
    }
}

void Monitor::ProcessKeys() {
    while (!keys_.bytes.empty()) {
        if (router_.State() == Activation::Removed) {
            toProgram_ += keys_.bytes;
            keys_.bytes.clear();
            return;
        }
        // Keys typed after the hot key are the viewer's: they wait for it.
        if (router_.State() != Activation::Idle) return;
        DecodedKey d;
        std::string bytes;
        if (!keys_.Next(d, &bytes)) return;
        router_.Press(d, bytes);
        AfterMachineCall();
    }
}

void Monitor::DeliverTicks() {
    if (router_.State() == Activation::Removed) return;
    const auto now = Clock::now();
    for (int i = 0; i < MostTicksAtOnce && now >= nextTick_; ++i) {
        nextTick_ += TickPeriod;
        // Output that ends inside a sequence is held a tick at most.
        if (outboundStart_ < outbound_.size() && router_.State() == Activation::Idle && ++heldTicks_ > 1)
            FlushTerminal(false);
        router_.Tick();
        AfterMachineCall();
    }
    if (now >= nextTick_) nextTick_ = now + TickPeriod;
}

void Monitor::AfterMachineCall() {
    // Ticks delivered while the viewer waits come back here with it still up.
    if (viewerWaits_ > 0) return;
    if (viewerShown_) LeaveViewer();
    if (m_.Beeps() != beepsHeard_) {
        beepsHeard_ = m_.Beeps();
        FlushTerminal(true);
        WriteAll(STDOUT_FILENO, "\a");
    }
}

void Monitor::ServeChild() {
    auto request = server_.Accept();
    if (!request) return;
    sim::RunResult result;
    try {
        result = m_.Run(request->tail);
    } catch (const std::exception& e) {
        result.output = std::string("  ") + e.what() + "\r\n";
    }
    PresenceServer::Answer(*request, result.exitCode, result.output);
    router_.CheckResident();
    if (router_.State() == Activation::Removed) {
        // Removed: from now on the terminal is only passed through.
        server_.Close();
        FlushTerminal(true);
        m_.SetEventSource(nullptr);
    }
}

void Monitor::FlushToProgram() {
    while (!toProgram_.empty() && masterOpen_) {
        ssize_t n = ::write(master_, toProgram_.data(), toProgram_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        toProgram_.erase(0, static_cast<std::size_t>(n));
    }
    if (!masterOpen_) toProgram_.clear();
}

void Monitor::FillPage() {
    // Everything the program wrote is on the terminal before the viewer comes.
    FlushTerminal(true);
    const PcPage page = model_->Caught().CapturePage();
    for (int r = 0; r < PcPage::Rows; ++r)
        m_.PutText(0, static_cast<unsigned>(r), 0,
                   std::string_view(page.chars).substr(static_cast<std::size_t>(r) * PcPage::Columns, PcPage::Columns));
    m_.SetActivePage(0);
    m_.SetCursor(0, page.row, page.column);
}

void Monitor::ShowViewer() {
    FlushTerminal(true);
    std::string out;
    if (!viewerShown_) {
        out = display_.Enter(model_->Caught().AltScreen());
        viewerShown_ = true;
    }
    out += display_.Draw(m_.DisplayedPage(), m_.VideoMode() == 7, size_.ws_row, size_.ws_col);
    if (m_.Beeps() != beepsHeard_) {
        beepsHeard_ = m_.Beeps();
        out += '\a';
    }
    if (!terminalGone_ && !WriteAll(STDOUT_FILENO, out)) terminalGone_ = true;
}

void Monitor::LeaveViewer() {
    viewerShown_ = false;
    WriteAll(STDOUT_FILENO, display_.Leave(model_->Caught()));
}

bool Monitor::PressViewerKey() {
    while (!keys_.bytes.empty() && router_.BufferedKeys() == 0) {
        DecodedKey d;
        std::string bytes;
        if (!keys_.Next(d, &bytes)) return false;
        if (router_.PressForViewer(d, bytes)) return true;
    }
    return false;
}

int Monitor::MillisecondsToWait() const {
    return keys_.MillisecondsToWait(nextTick_);
}

// The viewer waits for a key: the program stands still meanwhile, as under
// DOS, since its output is not read until the activation is over.
void Monitor::WaitForEvent(sim::Machine& m) {
    ViewerWaits waits(viewerWaits_);
    for (;;) {
        HandleSignals();
        ShowViewer();
        if (terminalGone_) throw sim::Fault("the terminal has gone");
        if (PressViewerKey() || !m.KeyBufferEmpty()) {
            idlePolls_ = 0;
            return;
        }
        ReadTerminal(MillisecondsToWait());
        DeliverTicks();
    }
}

void Monitor::Poll(sim::Machine& m) {
    ViewerWaits waits(viewerWaits_);
    HandleSignals();
    const bool idle = ++idlePolls_ > IdlePollsBeforeSleeping;
    ReadTerminal(idle ? IdlePollSleepMs : 0);
    if (m.KeyBufferEmpty() && PressViewerKey()) idlePolls_ = 0;
    DeliverTicks();
    ShowViewer();
    if (terminalGone_) throw sim::Fault("the terminal has gone");
}

int Monitor::Run() {
    std::string error;
    if (!Start(error)) {
        Finish();
        std::fprintf(stderr, "velkar: %s\n", error.c_str());
        return 1;
    }
    try {
        while (!terminalGone_) {
            HandleSignals();
            Reap();
            if (childExited_) {
                // What it wrote last; a descendant that goes on writing is not waited for.
                constexpr std::size_t MostAfterExit = 64 << 20;
                for (std::size_t drained = 0; drained < MostAfterExit && !terminalGone_;) {
                    FlushTerminal(true);
                    const std::size_t n = PassOutput();
                    drained += n;
                    if (n < MostOutputPerPass) break;
                }
                break;
            }
            const Activation state = router_.State();
            const bool removed = state == Activation::Removed;
            const bool writable = HasWritable();
            pollfd fds[6];
            nfds_t count = 0;
            const int terminalAt = toProgram_.size() < MostKeysWaiting ? static_cast<int>(count) : -1;
            if (terminalAt >= 0) fds[count++] = {STDIN_FILENO, POLLIN, 0};
            const int masterAt = masterOpen_ ? static_cast<int>(count) : -1;
            short masterEvents = 0;
            // While an activation is pending no more output is taken, so that
            // once the output read is written a pass has nothing to pass on
            // and makes the idle call.
            if (state != Activation::Pending && outbound_.size() - outboundStart_ < MostOutputWaiting)
                masterEvents |= POLLIN;
            if (!toProgram_.empty()) masterEvents |= POLLOUT;
            if (masterAt >= 0) fds[count++] = {master_, masterEvents, 0};
            const int outAt = writable ? static_cast<int>(count) : -1;
            if (outAt >= 0) fds[count++] = {terminalOut_, POLLOUT, 0};
            fds[count++] = {wake_[0], POLLIN, 0};
            const int serverAt = server_.IsOpen() ? static_cast<int>(count) : -1;
            if (serverAt >= 0) fds[count++] = {server_.Fd(), POLLIN, 0};
            int timeout = removed ? -1 : MillisecondsToWait();
            if (state == Activation::Pending && !writable) timeout = 0;
            if (removed && keys_.WaitingForRest()) timeout = 0;
            if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
            HandleSignals();

            std::size_t read = 0;
            if (masterAt >= 0 && (masterEvents & POLLIN) && (fds[masterAt].revents & (POLLIN | POLLHUP | POLLERR)))
                read = PassOutput();
            if (outAt >= 0 && (fds[outAt].revents & (POLLOUT | POLLERR | POLLHUP))) FlushTerminal(false);
            // InDOS is set while the program's output is being written to the
            // terminal: keys and ticks that come meanwhile find DOS busy.
            m_.InDos() = HasWritable() ? 1 : 0;
            if (terminalAt >= 0 && (fds[terminalAt].revents & (POLLIN | POLLHUP | POLLERR))) ReadTerminal(0);
            ProcessKeys();
            DeliverTicks();
            m_.InDos() = 0;
            if (read == 0 && !HasWritable() && !removed) {
                router_.IdleCall();
                AfterMachineCall();
                ProcessKeys();
            }
            if (masterAt >= 0 && (fds[masterAt].revents & POLLOUT)) FlushToProgram();
            if (!toProgram_.empty()) FlushToProgram();
            if (serverAt >= 0 && (fds[serverAt].revents & POLLIN)) ServeChild();
            if (!masterOpen_ && !childExited_) {
                // The program's side is closed: only its exit is awaited.
                int status = 0;
                if (::waitpid(child_, &status, 0) == child_) {
                    childExited_ = true;
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
            }
        }
    } catch (const std::exception& e) {
        Finish();
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", e.what());
        if (!childExited_) ::kill(child_, SIGHUP);
        return 70;
    }
    if (!childExited_) {
        // The terminal has gone: the program is told as a terminal would tell it.
        ::kill(child_, SIGHUP);
        ::waitpid(child_, nullptr, 0);
        status_ = 1;
    }
    Finish();
    return status_;
}

}  // namespace

std::vector<std::string> ProgramToRun(const char* commandOption, const char* shell) {
    if (commandOption) return {"/bin/sh", "-c", commandOption};
    if (shell && *shell) return {shell};
    return {"/bin/sh"};
}

int RunMonitor(sim::Machine& machine, const Settings& settings) {
    auto copy = FindResidentCopy(machine);
    if (!copy) {
        std::fprintf(stderr, "velkar: no resident copy answers on the simulated PC\n");
        return 1;
    }
    Monitor monitor(machine, settings, copy->segment);
    return monitor.Run();
}

}  // namespace host::monitor
