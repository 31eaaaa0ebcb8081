/*
 * Drives the PC's key waits through the hooks a derived class supplies. A blocking wait repeats
 * signals, key, screen, input and ticks until the key buffer holds something; a poll makes one
 * such pass, reading input first. Both share the decoder, the clock and the wait depth.
 */
#include "host/pump.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "host/terminal.h"

namespace host {

namespace {

// Counts the waits in progress: a tick delivered while one waits may run
// code that waits again.
class Inside {
public:
    explicit Inside(int& depth) : depth_(depth) { ++depth_; }
    ~Inside() { --depth_; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    // A count, not a flag: when a nested wait ends, the outer one still counts as waiting.
    int& depth_;
};

}  // namespace

EventPump::EventPump() { keys_.escDelay = EscDelayFromEnvironment(); }

void EventPump::WaitForEvent(sim::Machine& m) {
    const Inside inside(waits_);
    Ready(m, true);
    for (;;) {
        HandleSignals();
        DeliverKey(m);
        Show(m);
        if (!m.KeyBufferEmpty()) {
            clock_.Progress();
            return;
        }
        ReadInput(MillisecondsToWait());
        DeliverTicks(m);
    }
}

void EventPump::Poll(sim::Machine& m) {
    const Inside inside(waits_);
    if (!Ready(m, false)) return;
    HandleSignals();
    ReadInput(clock_.IdlePollWaitMs());
    // Only a key put into an empty buffer is progress; one the program leaves unread is not.
    const bool keyWasWaiting = !m.KeyBufferEmpty();
    DeliverKey(m);
    if (!keyWasWaiting && !m.KeyBufferEmpty()) clock_.Progress();
    DeliverTicks(m);
    Show(m);
}

void EventPump::ReadInput(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::WakeFd(), POLLIN, 0}};
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs) <= 0) return;
    // A hangup or error is read too, so that read's end of input or failure reaches TerminalGone.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) TakeInput();
}

void EventPump::TakeInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        keys_.bytes.append(buffer, static_cast<std::size_t>(n));
        keys_.RestartWait();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        TerminalGone();
    }
}

bool EventPump::NewBeep(const sim::Machine& m) {
    // Several beeps since the last call are reported as one.
    if (m.Beeps() == beepsHeard_) return false;
    beepsHeard_ = m.Beeps();
    return true;
}

void EventPump::DeliverTicks(sim::Machine& m) {
    clock_.DeliverDue(PcClock::Clock::now(), [&] { Tick(m); });
}

}  // namespace host
