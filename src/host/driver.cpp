#include "host/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "host/capabilities.h"
#include "host/keys.h"
#include "host/terminal.h"

namespace host {
namespace {

// The PC's timer: 1193182 Hz / 65536.
constexpr auto TickPeriod = std::chrono::microseconds(54925);
// A program that polls this often with nothing happening waits on an off-line
// printer or for a key: from then on each poll may sleep a little, so that
// the wait does not take a whole processor.
constexpr unsigned IdlePollsBeforeSleeping = 2000;
constexpr int IdlePollSleepMs = 5;
// Ticks caught up at once after a pause (a suspend), so that time does not race.
constexpr int MostTicksAtOnce = 4;

void WriteOut(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

TerminalDriver::TerminalDriver(bool noColour) : noColour_(noColour) { keys_.escDelay = EscDelayFromEnvironment(); }

void TerminalDriver::FlushConsole(sim::Machine& m) {
    const std::string& printed = m.Console();
    if (printed.size() < consoleWritten_) consoleWritten_ = 0;  // the console was emptied
    if (terminal::Active() || printed.size() == consoleWritten_) return;
    WriteOut(console_.Feed(std::string_view(printed).substr(consoleWritten_)));
    consoleWritten_ = printed.size();
}

void TerminalDriver::EnterViewer(sim::Machine& m) {
    FlushConsole(m);
    if (!terminal::Available()) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "velkar: the viewer needs a terminal, and standard input or output is not one\n");
        std::exit(1);
    }
    if (!terminal::Start(pending_)) {
        std::fprintf(stderr, "velkar: %s\n", terminal::NotDrivableMessage().c_str());
        std::exit(1);
    }
    if (!screen_) screen_ = std::make_unique<Screen>(*TerminalCapabilities(), noColour_);
    screen_->Invalidate();
    nextTick_ = Clock::now() + TickPeriod;
}

void TerminalDriver::HandleSignals() {
    const unsigned bits = terminal::TakeSignals();
    if (bits & terminal::SuspendAsked) terminal::Suspend();
    if (bits & terminal::Continued) terminal::Resume();
    if (bits & (terminal::Resized | terminal::Continued)) terminal::Resize();
    if (bits) screen_->Invalidate();
}

// One write for each frame, its beep with it.
void TerminalDriver::Show(sim::Machine& m) {
    screen_->Draw(pending_, m.DisplayedPage(), m.VideoMode() == 7, terminal::Rows(), terminal::Columns());
    if (m.Beeps() != beepsHeard_) {
        beepsHeard_ = m.Beeps();
        pending_ += TerminalCapabilities()->bell;
    }
    terminal::Write(pending_);
    pending_.clear();
}

void TerminalDriver::ReadInput(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::WakeFd(), POLLIN, 0}};
    int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
    if (ready <= 0) return;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[256];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            keys_.bytes.append(buffer, static_cast<std::size_t>(n));
            keys_.RestartWait();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal has gone: nobody can press a key any more.
            terminal::Stop();
            std::exit(1);
        }
    }
}

void TerminalDriver::DeliverKey(sim::Machine& m) {
    while (!keys_.bytes.empty() && m.KeyBufferEmpty()) {
        DecodedKey d;
        if (!keys_.Next(d)) return;
        switch (d.kind) {
        case DecodedKey::Kind::Key: m.PressKey(d.key); return;
        case DecodedKey::Kind::Suspend:
            terminal::Suspend();
            screen_->Invalidate();
            Show(m);
            break;
        default: break;
        }
    }
}

void TerminalDriver::DeliverTicks(sim::Machine& m) {
    const auto now = Clock::now();
    for (int i = 0; i < MostTicksAtOnce && now >= nextTick_; ++i) {
        m.Tick();
        nextTick_ += TickPeriod;
    }
    if (now >= nextTick_) nextTick_ = now + TickPeriod;
}

int TerminalDriver::MillisecondsToWait() const {
    return keys_.MillisecondsToWait(nextTick_);
}

void TerminalDriver::WaitForEvent(sim::Machine& m) {
    FlushConsole(m);
    if (!terminal::Active()) EnterViewer(m);
    for (;;) {
        HandleSignals();
        DeliverKey(m);
        Show(m);
        if (!m.KeyBufferEmpty()) {
            idlePolls_ = 0;
            return;
        }
        ReadInput(MillisecondsToWait());
        DeliverTicks(m);
    }
}

void TerminalDriver::Poll(sim::Machine& m) {
    FlushConsole(m);
    if (!terminal::Active()) return;
    HandleSignals();
    const bool idle = ++idlePolls_ > IdlePollsBeforeSleeping;
    ReadInput(idle ? IdlePollSleepMs : 0);
    const bool keyWasWaiting = !m.KeyBufferEmpty();
    DeliverKey(m);
    if (!keyWasWaiting && !m.KeyBufferEmpty()) idlePolls_ = 0;
    DeliverTicks(m);
    Show(m);
}

void TerminalDriver::Finish(sim::Machine& m) {
    terminal::Stop();
    FlushConsole(m);
    WriteOut(console_.Finish());
    if (m.Beeps() != beepsHeard_) {
        beepsHeard_ = m.Beeps();
        terminal::Bell();
    }
}

}  // namespace host
