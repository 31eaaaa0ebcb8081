// The simulated PC's waits for a key, as the viewer in the terminal and the
// viewer under the monitor both have them: what the terminal sends is read
// and decoded, keys are delivered, timer ticks fall due at the PC's pace,
// the page is shown, and signals are answered in between.
#pragma once

#include "host/keys.h"
#include "host/pc_clock.h"
#include "platform/sim/machine.h"

namespace host {

class EventPump : public sim::EventSource {
public:
    // Until a key is in the buffer.
    void WaitForEvent(sim::Machine& m) final;
    // A moment: what has come is delivered, and a program that polls with
    // nothing happening sleeps a little once it has done so for long.
    void Poll(sim::Machine& m) final;

protected:
    EventPump();

    // Reads what the terminal has sent, waiting at most `timeoutMs` (-1: no
    // limit) for it or for a signal.
    void ReadInput(int timeoutMs);
    // What the terminal has sent, which it has said is there.
    void TakeInput();
    void DeliverTicks(sim::Machine& m);
    // How long a wait may last: to the next tick, or the end of the wait
    // for a sequence's rest.
    int MillisecondsToWait() const { return keys_.MillisecondsToWait(clock_.NextTick()); }
    // Inside WaitForEvent or Poll: the program on the PC waits.
    bool Waiting() const { return waits_ > 0; }
    // The PC has beeped since the last time asked (or since HearBeeps).
    bool NewBeep(const sim::Machine& m);
    void HearBeeps(const sim::Machine& m) { beepsHeard_ = m.Beeps(); }

    // Before a wait (`forKey`) or a poll: false when the poll has nothing to do.
    virtual bool Ready(sim::Machine& m, bool forKey) = 0;
    virtual void HandleSignals() = 0;
    // Delivers what the terminal sent: at most one key, into an empty buffer.
    virtual void DeliverKey(sim::Machine& m) = 0;
    virtual void Show(sim::Machine& m) = 0;
    virtual void Tick(sim::Machine& m) = 0;
    // The terminal has ended: nobody can type any more.
    virtual void TerminalGone() = 0;

    KeyInput keys_;
    PcClock clock_;

private:
    int waits_ = 0;
    unsigned beepsHeard_ = 0;
};

}  // namespace host
