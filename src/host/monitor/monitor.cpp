#include "host/monitor/monitor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/capabilities.h"
#include "host/exit_status.h"
#include "host/keys.h"
#include "host/pump.h"
#include "host/terminal.h"
#include "host/monitor/child.h"
#include "host/monitor/display.h"
#include "host/monitor/emergency.h"
#include "host/monitor/model.h"
#include "host/monitor/modes.h"
#include "host/monitor/presence.h"
#include "host/monitor/relay.h"
#include "host/monitor/router.h"

namespace host::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// Keys not yet taken by the program: past this the terminal is not read.
constexpr std::size_t MostKeysWaiting = 1 << 20;
constexpr std::uint8_t BiosVideo = 0x10, GetVideoState = 0x0F;

// A terminal that takes nothing while the monitor ends is given up on after this.
constexpr auto ResetPatience = std::chrono::milliseconds(500);

// Thrown out of the loop, and out of an activation, when an ending signal has come.
struct Ended {};

winsize TerminalSize() {
    terminal::Resize();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(terminal::Rows());
    ws.ws_col = static_cast<unsigned short>(terminal::Columns());
    return ws;
}

// The viewer waits for a key as the direct one does: the program stands
// still meanwhile, as under DOS, since its output is not read until the
// activation is over.
class Monitor : public EventPump {
public:
    Monitor(sim::Machine& m, const Settings& settings, std::uint16_t residentSegment)
        : m_(m), settings_(settings), display_(settings.noColour, TerminalCapabilities().value()),
          router_(m, residentSegment, [this](std::string_view bytes) { toProgram_.append(bytes); }), relay_(modes_) {}

    int Run();

private:
    bool Ready(sim::Machine&, bool) override { return true; }
    void HandleSignals() override;
    // What the viewer reads, and the program's answers passed on.
    void DeliverKey(sim::Machine& m) override;
    void Show(sim::Machine& m) override;
    void Tick(sim::Machine& m) override;
    void TerminalGone() override { relay_.MarkGone(); }

    bool Start(std::string& error);
    void Loop();
    void DrainAfterExit();
    // What the loop waits for on the program's side, and how long a pass may wait.
    short ProgramEvents(Activation state) const;
    int PassTimeout(Activation state, bool writable) const;
    // Gives everything back; `orderly`: once the viewer has gone and the
    // output read is written, else at once (after a signal).
    void Finish(bool orderly);
    void ProcessKeys();
    // The terminal's answer to a question of the program's, which goes to
    // the program whether the viewer is up or not.
    bool AnswerForProgram(DecodedKey& key, std::string_view bytes);
    // Outside an activation, while the copy is there.
    void PassTicks();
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

    sim::Machine& m_;
    const Settings& settings_;
    ViewerDisplay display_;
    KeyRouter router_;
    PresenceServer server_;
    ChildProcess child_;
    std::unique_ptr<ScreenModel> model_;
    TerminalModes modes_;
    OutputRelay relay_;
    winsize size_{};
    Emergency emergency_{};

    std::string toProgram_;         // keys for the program, not yet written
    bool viewerShown_ = false;
};

bool Monitor::Start(std::string& error) {
    if (!terminal::Available()) {
        error = "/R needs a terminal: standard input or output is not one";
        return false;
    }
    if (terminal::WakeFd() < 0) {
        error = "no pipe to wake the loop";
        return false;
    }
    relay_.Open();
    emergency_ = {&modes_, relay_.Terminal(), terminal::SavedModes(), &server_};
    HoldForEmergency(&emergency_);
    if (!server_.Open(SocketBase(), error)) return false;
    size_ = TerminalSize();

    ::setenv(MonitorVariable, server_.SocketPath().c_str(), 1);
    terminal::CatchChild();
    const bool started = child_.Start(settings_.command, terminal::SavedModes(), size_, error);
    ::unsetenv(MonitorVariable);
    if (!started) return false;
    model_ = std::make_unique<ScreenModel>(size_.ws_row, size_.ws_col);

    terminal::EnterRawMode();
    terminal::CatchTerminalSignals();
    relay_.Write(modes_.TakeAltKeys());

    // The activation reads the video state first: the text page is filled then.
    m_.HookVector(BiosVideo, [this](sim::Machine& m) {
        if ((m.cpu().ax >> 8) == GetVideoState) FillPage();
    });
    m_.consoleToScreen = false;
    m_.SetEventSource(this);
    HearBeeps(m_);
    clock_.Start(Clock::now());
    return true;
}

void Monitor::Finish(bool orderly) {
    m_.SetEventSource(nullptr);
    if (!relay_.Gone() && ::isatty(relay_.Terminal())) {
        if (orderly) {
            if (viewerShown_) LeaveViewer();
            relay_.ReleaseAll();
            relay_.Flush(true);
        }
        // What the program (or the viewer) left set, as a multiplexer undoes it when a pane dies.
        // Turning origin mode off moves the cursor, which on the program's
        // screen the model knows.
        const VTermPos at = model_ ? model_->Cursor() : VTermPos{0, 0};
        const ScreenPosition cursor{at.row, at.col};
        const bool known = model_ && !modes_.AltScreen();
        relay_.Write(modes_.Reset(known ? &cursor : nullptr), Clock::now() + ResetPatience);
    }
    terminal::RestoreModes(!orderly);
    server_.Close();
    // The terminal goes away for the program too.
    child_.End();
    child_.CloseTerminal();
    model_.reset();
    HoldForEmergency(nullptr);
    relay_.Close();
}

void Monitor::HandleSignals() {
    const unsigned taken = terminal::TakeSignals();
    if (terminal::Ending()) throw Ended{};
    const bool woken = (taken & terminal::Continued) != 0;
    // Whoever had the terminal meanwhile may have changed its modes and its size.
    if (woken) terminal::EnterRawMode();
    if ((taken & terminal::Resized) || woken) {
        size_ = TerminalSize();
        if (child_.SideOpen()) ::ioctl(child_.Terminal(), TIOCSWINSZ, &size_);  // the program gets SIGWINCH
        model_->Resize(size_.ws_row, size_.ws_col);
        display_.Invalidate();
    }
    if (woken) Repaint();
    if (taken & terminal::ChildChanged) child_.Reap();
}

void Monitor::Repaint() {
    // The program's screen is drawn from the model: what it holds must be on the terminal first.
    relay_.Flush(true);
    // The screen is drawn in the usual drawing modes, the program's set again after.
    std::string out = modes_.Reapply() + std::string(TerminalModes::UsualDrawing());
    if (!viewerShown_) {  // the viewer draws itself whole on its next pass
        const ScreenModel& model = *model_;
        const ScreenPosition cursor{model.Cursor().row, model.Cursor().col};
        out += model.Redraw() + modes_.Drawing(&cursor);
    }
    relay_.Write(out);
}

void Monitor::ProcessKeys() {
    while (!keys_.bytes.empty()) {
        if (router_.State() == Activation::Removed) {
            toProgram_ += keys_.bytes;
            keys_.bytes.clear();
            return;
        }
        DecodedKey d;
        std::string bytes;
        if (!keys_.Next(d, &bytes)) return;
        if (AnswerForProgram(d, bytes)) {
            toProgram_ += bytes;
            continue;
        }
        router_.Press(d, bytes);
        AfterMachineCall();
    }
}

bool Monitor::AnswerForProgram(DecodedKey& d, std::string_view bytes) {
    const bool position = bytes.size() > 2 && bytes[1] == '[' && bytes.back() == 'R';
    if (position && (d.IsAnswer() || MayBePositionReport(bytes)) && modes_.TakePositionAnswer())
        d.kind = DecodedKey::Kind::Answer;
    return d.IsAnswer();
}

void Monitor::PassTicks() {
    if (router_.State() != Activation::Removed) DeliverTicks(m_);
}

void Monitor::Tick(sim::Machine&) {
    // Output that ends inside a sequence is held a tick at most.
    if (router_.State() == Activation::Idle) relay_.TickPassed();
    router_.Tick();
    AfterMachineCall();
}

void Monitor::AfterMachineCall() {
    // Ticks delivered while the viewer waits come back here with it still up.
    if (Waiting()) return;
    if (viewerShown_) LeaveViewer();
    if (NewBeep(m_)) {
        relay_.Flush(true);
        relay_.Write("\a");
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
            relay_.ReleaseAll();
            relay_.Flush(true);
            m_.SetEventSource(nullptr);
        }
    }
}

void Monitor::FlushToProgram() {
    while (!toProgram_.empty() && child_.SideOpen()) {
        ssize_t n = ::write(child_.Terminal(), toProgram_.data(), toProgram_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        toProgram_.erase(0, static_cast<std::size_t>(n));
    }
    if (!child_.SideOpen()) toProgram_.clear();
}

void Monitor::FillPage() {
    // Everything the program wrote is on the terminal before the viewer comes.
    relay_.Flush(true);
    const PcPage page = model_->CapturePage();
    for (int r = 0; r < PcPage::Rows; ++r)
        m_.PutText(0, static_cast<unsigned>(r), 0,
                   std::string_view(page.chars).substr(static_cast<std::size_t>(r) * PcPage::Columns, PcPage::Columns));
    m_.SetActivePage(0);
    m_.SetCursor(0, page.row, page.column);
}

void Monitor::ShowViewer() {
    relay_.Flush(true);
    std::string out;
    if (!viewerShown_) {
        out = display_.Enter(*model_, modes_);
        viewerShown_ = true;
    }
    out += display_.Draw(m_.DisplayedPage(), m_.VideoMode() == 7, size_.ws_row, size_.ws_col);
    if (NewBeep(m_)) out += '\a';
    relay_.Write(out);
}

void Monitor::LeaveViewer() {
    viewerShown_ = false;
    relay_.Write(display_.Leave(*model_));
    if (settings_.viewerClosed) settings_.viewerClosed();
}

bool Monitor::PressViewerKey() {
    while (!keys_.bytes.empty() && router_.BufferedKeys() == 0) {
        DecodedKey d;
        std::string bytes;
        if (!keys_.Next(d, &bytes)) return false;
        if (AnswerForProgram(d, bytes))
            toProgram_ += bytes;
        else if (router_.PressForViewer(d, bytes))
            return true;
    }
    return false;
}

void Monitor::DeliverKey(sim::Machine& m) {
    if (m.KeyBufferEmpty()) PressViewerKey();
    FlushToProgram();
}

void Monitor::Show(sim::Machine&) {
    ShowViewer();
    if (relay_.Gone()) throw sim::Fault("the terminal has gone");
}

// What it wrote last; a descendant that goes on writing is not waited for.
void Monitor::DrainAfterExit() {
    constexpr std::size_t MostAfterExit = 64 << 20;
    for (std::size_t drained = 0; drained < MostAfterExit && !relay_.Gone();) {
        relay_.Flush(true);
        const std::size_t n = relay_.Pass(child_, *model_);
        drained += n;
        // Until nothing more is there: a pass also ends at a short read.
        if (n == 0) break;
    }
}

short Monitor::ProgramEvents(Activation state) const {
    short events = 0;
    // While an activation is pending no more output is taken, so that once
    // the output read is written a pass has nothing to pass on and makes
    // the idle call.
    if (state != Activation::Pending && !relay_.Full()) events |= POLLIN;
    if (!toProgram_.empty()) events |= POLLOUT;
    return events;
}

int Monitor::PassTimeout(Activation state, bool writable) const {
    const bool removed = state == Activation::Removed;
    int timeout = removed ? -1 : MillisecondsToWait();
    if (state == Activation::Pending && !writable) timeout = 0;
    if (removed && keys_.WaitingForRest()) timeout = 0;
    // A client out of time is dropped even when nothing else happens.
    const int clientDeadline = server_.MillisecondsToDeadline(Clock::now());
    if (clientDeadline >= 0 && (timeout < 0 || clientDeadline < timeout)) timeout = clientDeadline;
    return timeout;
}

void Monitor::Loop() {
    // Where each descriptor stands in a pass's poll set; one not wanted in
    // a pass is -1 there, which poll passes over.
    enum Slot : std::size_t { Keys, Program, TerminalOut, WakeUp, FirstClient };
    constexpr short ReadyToRead = POLLIN | POLLHUP | POLLERR;
    while (!relay_.Gone()) {
        HandleSignals();
        // Reaped at SIGCHLD.
        if (child_.Exited()) {
            DrainAfterExit();
            return;
        }
        const Activation state = router_.State();
        const bool writable = relay_.HasWritable();
        pollfd fds[FirstClient + PresenceServer::MostPollFds];
        fds[Keys] = {toProgram_.size() < MostKeysWaiting ? STDIN_FILENO : -1, POLLIN, 0};
        fds[Program] = {child_.SideOpen() ? child_.Terminal() : -1, ProgramEvents(state), 0};
        fds[TerminalOut] = {writable ? relay_.Terminal() : -1, POLLOUT, 0};
        fds[WakeUp] = {terminal::WakeFd(), POLLIN, 0};
        const nfds_t count = FirstClient + server_.PollFds(fds + FirstClient);
        if (::poll(fds, count, PassTimeout(state, writable)) < 0 && errno != EINTR) return;
        HandleSignals();
        auto ready = [&](Slot slot, short events) { return (fds[slot].revents & events) != 0; };

        std::size_t read = 0;
        if ((fds[Program].events & POLLIN) && ready(Program, ReadyToRead)) read = relay_.Pass(child_, *model_);
        if (ready(TerminalOut, POLLOUT | POLLERR | POLLHUP)) relay_.Flush(false);
        // InDOS is set while the program's output is being written to the
        // terminal: keys and ticks that come meanwhile find DOS busy.
        m_.InDos() = relay_.HasWritable() ? 1 : 0;
        if (ready(Keys, ReadyToRead)) TakeInput();
        ProcessKeys();
        // The keys go out before anything else is done, on the way to their echo.
        if (!toProgram_.empty()) FlushToProgram();
        PassTicks();
        m_.InDos() = 0;
        if (read == 0 && !relay_.HasWritable() && state != Activation::Removed) {
            router_.IdleCall();
            AfterMachineCall();
            ProcessKeys();
        }
        if (ready(Program, POLLOUT) || !toProgram_.empty()) FlushToProgram();
        bool clientReady = server_.MillisecondsToDeadline(Clock::now()) == 0;
        for (nfds_t i = FirstClient; i < count; ++i) clientReady = clientReady || fds[i].revents != 0;
        if (clientReady) ServeChildren();
        // With the program's side closed, only its exit (SIGCHLD) is awaited.
    }
}

int Monitor::Run() {
    std::string error;
    if (!Start(error)) {
        Finish(true);
        std::fprintf(stderr, "velkar: %s\n", error.c_str());
        return exit_status::Refused;
    }
    std::string fault;
    try {
        Loop();
    } catch (const Ended&) {
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (const int sig = terminal::Ending()) {
        // Everything given back at once, then the end the signal asks for.
        Finish(false);
        terminal::EndBy(sig);
        return 128 + sig;
    }
    // Otherwise the program has exited, or the terminal has gone, when no fault has come first.
    const bool exited = child_.Exited();
    Finish(true);
    if (!fault.empty()) {
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", fault.c_str());
        return exit_status::ModelFault;
    }
    return exited ? child_.Status() : exit_status::Refused;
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
        return exit_status::Refused;
    }
    Monitor monitor(machine, settings, copy->segment);
    return monitor.Run();
}

}  // namespace host::monitor
