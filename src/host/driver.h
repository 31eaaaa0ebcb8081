// Drives the simulated PC from the terminal: keys in, screen, messages and
// beeps out, timer ticks while the program waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/keys.h"
#include "host/pc_clock.h"
#include "host/screen.h"
#include "platform/sim/machine.h"

namespace host {

class TerminalDriver : public sim::EventSource {
public:
    // `noColour`: the monochrome look even where the terminal has colours.
    explicit TerminalDriver(bool noColour);

    // The first wait for a key takes the terminal (or refuses without one,
    // exit status 1); then keys are read until one is delivered.
    void WaitForEvent(sim::Machine& m) override;
    void Poll(sim::Machine& m) override;

    // Something moved on (a byte was printed): polling is not idle.
    void Progress() { clock_.Progress(); }

    // After the run: the terminal given back, the messages not yet shown,
    // the last beep.
    void Finish(sim::Machine& m);
    // Writes the console bytes printed since the last call to standard
    // output; held back while the terminal is taken.
    void FlushConsole(sim::Machine& m);

private:
    void EnterViewer(sim::Machine& m);
    void HandleSignals();
    void Show(sim::Machine& m);
    // Reads what the terminal has sent, waiting at most `timeoutMs` (-1: no limit).
    void ReadInput(int timeoutMs);
    // Presses at most one key, and only into an empty buffer.
    void DeliverKey(sim::Machine& m);
    void DeliverTicks(sim::Machine& m);
    int MillisecondsToWait() const;
    void TakeAnswersDue();

    bool noColour_;
    // Made once the terminal is known to be drivable.
    std::unique_ptr<Screen> screen_;
    std::string pending_;  // for the terminal, written with the next frame
    ConsoleText console_;
    std::size_t consoleWritten_ = 0;
    unsigned beepsHeard_ = 0;
    KeyInput keys_;
    PcClock clock_;
    // Questions were asked of the terminal and the last one's answer is not in.
    bool answersDue_ = false;
    // How long the end waits for them: a terminal over a slow remote line
    // answers in a second or two.
    static constexpr std::chrono::milliseconds AnswersWait{3000};
};

}  // namespace host
