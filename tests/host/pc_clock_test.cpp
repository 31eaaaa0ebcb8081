// The PC clock: ticks as they fall due, a long pause caught up only in part,
// and polls that sleep once nothing has happened for long.
#include <gtest/gtest.h>

#include "host/pc_clock.h"

namespace {

using host::PcClock;
using namespace std::chrono_literals;

TEST(PcClock, DeliversTheTicksDueAndSkipsTheRestOfALongPause) {
    struct Case {
        const char* name;
        PcClock::Clock::duration after;  // from the start
        int ticks;
        PcClock::Clock::duration nextAfter;
    };
    constexpr auto P = PcClock::TickPeriod;
    const Case cases[] = {
        {"before the first", P - 1us, 0, P},
        {"the first", P, 1, 2 * P},
        {"three at once", 3 * P + 1us, 3, 4 * P},
        {"a pause: four, then one period from now", 100 * P, PcClock::MostTicksAtOnce, 101 * P},
    };
    const PcClock::Clock::time_point start{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcClock clock;
        clock.Start(start);
        int ticks = 0;
        clock.DeliverDue(start + c.after, [&] { ++ticks; });
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(clock.NextTick(), start + c.nextAfter);
    }
}

// A tick that runs an activation delivers ticks from the viewer's wait.
TEST(PcClock, ATickDeliveredFromInsideATickIsTheNextOne) {
    PcClock clock;
    const PcClock::Clock::time_point start{};
    clock.Start(start);
    const auto now = start + 2 * PcClock::TickPeriod;
    int outer = 0, inner = 0;
    clock.DeliverDue(now, [&] {
        ++outer;
        clock.DeliverDue(now, [&] { ++inner; });
    });
    EXPECT_EQ(outer + inner, 2);
    EXPECT_EQ(clock.NextTick(), start + 3 * PcClock::TickPeriod);
}

TEST(PcClock, PollsSleepOnceNothingHasHappenedForLong) {
    PcClock clock;
    for (unsigned i = 0; i < PcClock::IdlePollsBeforeSleeping; ++i) ASSERT_EQ(clock.IdlePollWaitMs(), 0) << i;
    EXPECT_EQ(clock.IdlePollWaitMs(), PcClock::IdlePollSleepMs);
    clock.Progress();
    EXPECT_EQ(clock.IdlePollWaitMs(), 0);
}

}  // namespace
