#include "host/monitor/monitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/capabilities.h"
#include "host/keys.h"
#include "host/pc_clock.h"
#include "host/monitor/child.h"
#include "host/monitor/display.h"
#include "host/monitor/feeder.h"
#include "host/monitor/modes.h"
#include "host/monitor/output.h"
#include "host/monitor/presence.h"
#include "host/monitor/router.h"
#include "host/monitor/signals.h"

namespace host::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// Output taken in one pass before keys and ticks are looked at again.
constexpr std::size_t MostOutputPerPass = 4 * ModelFeeder::ReadSize;
// Output read ahead of a slower terminal: past this the program is not read.
constexpr std::size_t MostOutputWaiting = 8 << 20;
// Keys not yet taken by the program: past this the terminal is not read.
constexpr std::size_t MostKeysWaiting = 1 << 20;
constexpr std::uint8_t BiosVideo = 0x10, GetVideoState = 0x0F;

// A terminal that takes nothing while the monitor ends is given up on after this.
constexpr auto ResetPatience = std::chrono::milliseconds(500);

// Thrown out of the loop, and out of an activation, when an ending signal has come.
struct Ended {};

using Deadline = std::optional<Clock::time_point>;

// Waits until `fd` takes more, or the deadline; false when it is past, or
// when an ending signal cuts a wait without one short.
bool WaitToWrite(int fd, const Deadline& deadline) {
    int timeout = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return false;
        timeout = static_cast<int>(left);
    } else if (MonitorSignals::Ending()) {
        return false;
    }
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, timeout);
    return deadline || !MonitorSignals::Ending();
}

bool WriteAll(int fd, std::string_view bytes, const Deadline& deadline = {}) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN) && WaitToWrite(fd, deadline)) continue;
        return false;
    }
    return true;
}

void EnterRawMode(const termios& saved) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

std::string CursorTo(VTermPos at) {
    return "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) + "H";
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
        : m_(m), settings_(settings), display_(settings.noColour, TerminalCapabilities().value()),
          router_(m, residentSegment, [this](std::string_view bytes) { toProgram_.append(bytes); }) {}

    int Run();

    void WaitForEvent(sim::Machine& m) override;
    void Poll(sim::Machine& m) override;

private:
    bool Start(std::string& error);
    void Loop();
    // Gives everything back; `orderly`: once the viewer has gone and the
    // output read is written, else at once (after a signal).
    void Finish(bool orderly);
    void HandleSignals();
    // Reads the program's output for the terminal and the model; returns
    // the number of bytes read.
    std::size_t PassOutput();
    // Writes what may be written of the output read so far: all but the
    // end of a sequence that the next output completes. With `wait`, until
    // that is done; else what the terminal takes now.
    void FlushTerminal(bool wait);
    std::size_t WritableEnd() const;
    bool HasWritable() const { return WritableEnd() > outboundStart_; }
    // Everything else written to the terminal goes through here.
    void WriteTerminal(std::string_view bytes, const Deadline& deadline = {});
    void ReadTerminal(int timeoutMs);
    void ProcessKeys();
    void DeliverTicks();
    void AfterMachineCall();
    void ServeChildren();
    void FlushToProgram();
    // After a stop, when the terminal has been another program's.
    void Repaint();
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
    ChildProcess child_;
    std::unique_ptr<ModelFeeder> model_;
    TerminalModes modes_;
    winsize size_{};
    std::optional<termios> savedTermios_;  // the terminal's modes as velkar found them
    MonitorSignals signals_;
    bool masterOpen_ = false;  // the program's output may still come
    bool terminalGone_ = false;
    Emergency emergency_{};

    KeyInput keys_;                 // what the terminal sent, not yet decoded
    std::string toProgram_;         // keys for the program, not yet written
    int terminalOut_ = STDOUT_FILENO;  // the terminal, opened again to write without blocking
    std::string outbound_;          // output read, from outboundStart_ not yet written
    std::size_t outboundStart_ = 0;
    unsigned heldTicks_ = 0;        // ticks since the last output, while a sequence is unfinished
    bool releaseAll_ = false;
    PcClock clock_;
    bool viewerShown_ = false;
    int viewerWaits_ = 0;  // inside WaitForEvent or Poll: an activation runs
    unsigned beepsHeard_ = 0;
};

bool Monitor::Start(std::string& error) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "/R needs a terminal: standard input or output is not one";
        return false;
    }
    if (!signals_.Open(error)) return false;
    if (termios t; ::tcgetattr(STDIN_FILENO, &t) == 0) savedTermios_ = t;
    // A description of our own, so that not blocking on it changes nothing
    // for the shell that shares standard output.
    if (const char* name = ::ttyname(STDOUT_FILENO)) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) terminalOut_ = fd;
    }
    emergency_ = {&modes_, terminalOut_, savedTermios_ ? &*savedTermios_ : nullptr, &server_};
    signals_.CatchEnding(&emergency_);
    if (!server_.Open(SocketBase(), error)) return false;
    size_ = TerminalSize();
    keys_.escDelay = EscDelayFromEnvironment();

    ::setenv(MonitorVariable, server_.SocketPath().c_str(), 1);
    signals_.CatchChild();
    const bool started = child_.Start(settings_.command, savedTermios_ ? &*savedTermios_ : nullptr, size_, error);
    ::unsetenv(MonitorVariable);
    if (!started) return false;
    masterOpen_ = true;
    model_ = std::make_unique<ModelFeeder>(size_.ws_row, size_.ws_col);

    if (savedTermios_) EnterRawMode(*savedTermios_);
    signals_.CatchTerminal();

    // The activation reads the video state first: the text page is filled then.
    m_.HookVector(BiosVideo, [this](sim::Machine& m) {
        if ((m.cpu().ax >> 8) == GetVideoState) FillPage();
    });
    m_.consoleToScreen = false;
    m_.SetEventSource(this);
    beepsHeard_ = m_.Beeps();
    clock_.Start(Clock::now());
    return true;
}

void Monitor::Finish(bool orderly) {
    m_.SetEventSource(nullptr);
    if (!terminalGone_ && ::isatty(terminalOut_)) {
        if (orderly) {
            if (viewerShown_) LeaveViewer();
            releaseAll_ = true;
            FlushTerminal(true);
        }
        // What the program (or the viewer) left set, as a multiplexer undoes it when a pane dies.
        WriteTerminal(modes_.Reset(), Clock::now() + ResetPatience);
    }
    if (savedTermios_) ::tcsetattr(STDIN_FILENO, orderly ? TCSADRAIN : TCSANOW, &*savedTermios_);
    server_.Close();
    // The terminal goes away for the program too.
    child_.End();
    child_.CloseTerminal();
    model_.reset();
    signals_.Release();
    if (terminalOut_ != STDOUT_FILENO) ::close(terminalOut_);
    terminalOut_ = STDOUT_FILENO;
}

void Monitor::HandleSignals() {
    const MonitorSignals::Taken taken = signals_.Take();
    if (MonitorSignals::Ending()) throw Ended{};
    const bool woken = taken.continued;
    // Whoever had the terminal meanwhile may have changed its modes and its size.
    if (woken && savedTermios_) EnterRawMode(*savedTermios_);
    if (taken.resized || woken) {
        size_ = TerminalSize();
        if (masterOpen_) ::ioctl(child_.Terminal(), TIOCSWINSZ, &size_);  // the program gets SIGWINCH
        model_->Resize(size_.ws_row, size_.ws_col);
        display_.Invalidate();
    }
    if (woken) Repaint();
    if (taken.childChanged) child_.Reap();
}

void Monitor::Repaint() {
    // The program's screen is drawn from the model: what it holds must be on the terminal first.
    FlushTerminal(true);
    std::string out = modes_.Reapply();
    if (!viewerShown_) {  // the viewer draws itself whole on its next pass
        const ScreenModel& model = model_->CaughtUp();
        out += model.Redraw() + CursorTo(model.Cursor());
    }
    WriteTerminal(out);
}

// The hot path: large reads, one write to the terminal, the bytes handed to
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
            ssize_t n = ::read(child_.Terminal(), buffer.data() + filled, buffer.size() - filled);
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
        // Followed before it is written, so that a signal never finds a mode on the terminal that is not known.
        modes_.Follow(buffer);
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
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!wait || !WaitToWrite(terminalOut_, {})) break;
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

void Monitor::WriteTerminal(std::string_view bytes, const Deadline& deadline) {
    if (terminalGone_ || bytes.empty()) return;
    modes_.Follow(bytes);
    if (!WriteAll(terminalOut_, bytes, deadline) && !MonitorSignals::Ending()) terminalGone_ = true;
}

void Monitor::ReadTerminal(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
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
    clock_.DeliverDue(Clock::now(), [this] {
        // Output that ends inside a sequence is held a tick at most.
        if (outboundStart_ < outbound_.size() && router_.State() == Activation::Idle && ++heldTicks_ > 1)
            FlushTerminal(false);
        router_.Tick();
        AfterMachineCall();
    });
}

void Monitor::AfterMachineCall() {
    // Ticks delivered while the viewer waits come back here with it still up.
    if (viewerWaits_ > 0) return;
    if (viewerShown_) LeaveViewer();
    if (m_.Beeps() != beepsHeard_) {
        beepsHeard_ = m_.Beeps();
        FlushTerminal(true);
        WriteTerminal("\a");
    }
}

void Monitor::ServeChildren() {
    for (auto& request : server_.Serve(Clock::now())) {
        // Once a request has removed the copy, later ones are not run: their velkar runs alone.
        if (!server_.IsOpen()) {
            ::close(request.fd);
            continue;
        }
        sim::RunResult result;
        try {
            result = m_.Run(request.tail);
        } catch (const std::exception& e) {
            result.output = std::string("  ") + e.what() + "\r\n";
        }
        PresenceServer::Answer(request, result.exitCode, result.output);
        router_.CheckResident();
        if (router_.State() == Activation::Removed) {
            // Removed: from now on the terminal is only passed through.
            server_.Close();
            FlushTerminal(true);
            m_.SetEventSource(nullptr);
        }
    }
}

void Monitor::FlushToProgram() {
    while (!toProgram_.empty() && masterOpen_) {
        ssize_t n = ::write(child_.Terminal(), toProgram_.data(), toProgram_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        toProgram_.erase(0, static_cast<std::size_t>(n));
    }
    if (!masterOpen_) toProgram_.clear();
}

void Monitor::FillPage() {
    // Everything the program wrote is on the terminal before the viewer comes.
    FlushTerminal(true);
    const PcPage page = model_->CaughtUp().CapturePage();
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
        out = display_.Enter(model_->CaughtUp().AltScreen());
        viewerShown_ = true;
    }
    out += display_.Draw(m_.DisplayedPage(), m_.VideoMode() == 7, size_.ws_row, size_.ws_col);
    if (m_.Beeps() != beepsHeard_) {
        beepsHeard_ = m_.Beeps();
        out += '\a';
    }
    WriteTerminal(out);
}

void Monitor::LeaveViewer() {
    viewerShown_ = false;
    WriteTerminal(display_.Leave(model_->CaughtUp()));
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
    return keys_.MillisecondsToWait(clock_.NextTick());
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
            clock_.Progress();
            return;
        }
        ReadTerminal(MillisecondsToWait());
        DeliverTicks();
    }
}

void Monitor::Poll(sim::Machine& m) {
    ViewerWaits waits(viewerWaits_);
    HandleSignals();
    ReadTerminal(clock_.IdlePollWaitMs());
    if (m.KeyBufferEmpty() && PressViewerKey()) clock_.Progress();
    DeliverTicks();
    ShowViewer();
    if (terminalGone_) throw sim::Fault("the terminal has gone");
}

void Monitor::Loop() {
    while (!terminalGone_) {
        HandleSignals();
        if (child_.Reap()) {
            // What it wrote last; a descendant that goes on writing is not waited for.
            constexpr std::size_t MostAfterExit = 64 << 20;
            for (std::size_t drained = 0; drained < MostAfterExit && !terminalGone_;) {
                FlushTerminal(true);
                const std::size_t n = PassOutput();
                drained += n;
                if (n < MostOutputPerPass) break;
            }
            return;
        }
        const Activation state = router_.State();
        const bool removed = state == Activation::Removed;
        const bool writable = HasWritable();
        pollfd fds[4 + PresenceServer::MostPollFds];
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
        if (masterAt >= 0) fds[count++] = {child_.Terminal(), masterEvents, 0};
        const int outAt = writable ? static_cast<int>(count) : -1;
        if (outAt >= 0) fds[count++] = {terminalOut_, POLLOUT, 0};
        fds[count++] = {signals_.WakeFd(), POLLIN, 0};
        const nfds_t serverAt = count;
        count += server_.PollFds(fds + count);
        int timeout = removed ? -1 : MillisecondsToWait();
        if (state == Activation::Pending && !writable) timeout = 0;
        if (removed && keys_.WaitingForRest()) timeout = 0;
        // A client out of time is dropped even when nothing else happens.
        const int clientDeadline = server_.MillisecondsToDeadline(Clock::now());
        if (clientDeadline >= 0 && (timeout < 0 || clientDeadline < timeout)) timeout = clientDeadline;
        if (::poll(fds, count, timeout) < 0 && errno != EINTR) return;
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
        bool clientReady = server_.MillisecondsToDeadline(Clock::now()) == 0;
        for (nfds_t i = serverAt; i < count; ++i) clientReady = clientReady || fds[i].revents != 0;
        if (clientReady) ServeChildren();
        // With the program's side closed, only its exit (SIGCHLD) is awaited.
    }
}

int Monitor::Run() {
    std::string error;
    if (!Start(error)) {
        Finish(true);
        std::fprintf(stderr, "velkar: %s\n", error.c_str());
        return 1;
    }
    std::string fault;
    try {
        Loop();
    } catch (const Ended&) {
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (const int sig = MonitorSignals::Ending()) {
        // Everything given back at once, then the end the signal asks for.
        Finish(false);
        MonitorSignals::EndBy(sig);
        return 128 + sig;
    }
    // Otherwise the program has exited, or the terminal has gone, when no fault has come first.
    const bool exited = child_.Exited();
    Finish(true);
    if (!fault.empty()) {
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", fault.c_str());
        return 70;
    }
    return exited ? child_.Status() : 1;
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
