// The PC's time as the simulated PC keeps it: timer ticks as they fall due,
// and the pace of a program that polls with nothing happening.
#pragma once

#include <chrono>

namespace host {

class PcClock {
public:
    using Clock = std::chrono::steady_clock;

    // The PC's timer: 1193182 Hz / 65536.
    static constexpr auto TickPeriod = std::chrono::microseconds(54925);
    // Ticks caught up at once after a pause (a suspend), so that time does not race.
    static constexpr int MostTicksAtOnce = 4;
    // A program that polls this often with nothing happening waits on an
    // off-line printer or for a key: from then on each poll may sleep a
    // little, so that the wait does not take a whole processor.
    static constexpr unsigned IdlePollsBeforeSleeping = 2000;
    static constexpr int IdlePollSleepMs = 5;

    // The first tick falls one period after `now`.
    void Start(Clock::time_point now) { next_ = now + TickPeriod; }
    Clock::time_point NextTick() const { return next_; }

    // Calls `tick` once for each tick due at `now`, at most MostTicksAtOnce;
    // the rest of a longer pause is skipped. The next tick is set before
    // each call, so that a tick which runs an activation, whose wait
    // delivers ticks of its own, never gets the same tick again.
    template <typename Tick>
    void DeliverDue(Clock::time_point now, Tick&& tick) {
        for (int i = 0; i < MostTicksAtOnce && now >= next_; ++i) {
            next_ += TickPeriod;
            tick();
        }
        if (now >= next_) next_ = now + TickPeriod;
    }

    // One poll with nothing happening: how long it may wait for input.
    int IdlePollWaitMs() { return ++idlePolls_ > IdlePollsBeforeSleeping ? IdlePollSleepMs : 0; }
    // Something moved on: polling is busy again.
    void Progress() { idlePolls_ = 0; }

private:
    Clock::time_point next_{};
    unsigned idlePolls_ = 0;
};

}  // namespace host
