// A test's scripted events: keys, ticks and other steps, in order.
#include "platform/sim/internal.h"

namespace sim {

// The new step takes the delay that AfterPolls left and clears it, so the delay holds for one step
// only.
KeyScript& KeyScript::Key(std::uint8_t scan, std::uint8_t character, std::uint8_t shift) {
    steps_.push_back({[=](Machine& m) { m.PressKey({scan, character, shift}); }, pendingDelay_, true});
    pendingDelay_ = 0;
    return *this;
}

KeyScript& KeyScript::Tick(unsigned count) {
    steps_.push_back({[count](Machine& m) {
                          for (unsigned i = 0; i < count; ++i) m.Tick();
                      },
                      pendingDelay_, false});
    pendingDelay_ = 0;
    return *this;
}

// The two delays add up: AfterPolls(3) followed by Do(step, 2) gives 5, so five calls of Poll only
// count and the sixth runs the step.
KeyScript& KeyScript::Do(std::function<void(Machine&)> step, unsigned afterPolls) {
    steps_.push_back({std::move(step), pendingDelay_ + afterPolls, false});
    pendingDelay_ = 0;
    return *this;
}

// A second call before the next step replaces the first delay and does not add to it.
KeyScript& KeyScript::AfterPolls(unsigned polls) {
    pendingDelay_ = polls;
    return *this;
}

void KeyScript::WaitForEvent(Machine& m) {
    // Waiting lets any delay pass at once.
    while (m.KeyBufferEmpty()) {
        // Nothing is left that could fill the buffer, so the loop would never end.
        if (steps_.empty()) throw ScriptExhausted("the program waits for a key and the key script has run dry");
        Step step = std::move(steps_.front());
        steps_.pop_front();  // before running: the step may lead to more waiting
        polled_ = 0;
        idlePolls_ = 0;
        step.run(m);
    }
}

void KeyScript::Poll(Machine& m) {
    if (steps_.empty()) {
        // The count restarts with each step run, so only polls in a row with no steps left reach
        // the limit.
        if (++idlePolls_ > pollLimit)
            throw ScriptExhausted("the program polls without end and the key script has run dry");
        return;
    }
    if (polled_ < steps_.front().afterPolls) {
        ++polled_;
        return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    polled_ = 0;
    idlePolls_ = 0;
    step.run(m);
}

}  // namespace sim
