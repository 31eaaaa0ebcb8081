// Drives the simulated PC from the terminal: keys in, screen, messages and
// beeps out, timer ticks while the program waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/keys.h"
#include "host/pump.h"
#include "host/screen.h"
#include "platform/sim/machine.h"

namespace host {

// The first wait for a key takes the terminal (or refuses without one,
// exit status 1); then keys are read until one is delivered.
class TerminalDriver : public EventPump {
public:
    // `noColour`: the monochrome look even where the terminal has colours.
    explicit TerminalDriver(bool noColour);

    // Something moved on (a byte was printed): polling is not idle.
    void Progress() { clock_.Progress(); }

    // After the run: the terminal given back, the messages not yet shown,
    // the last beep.
    void Finish(sim::Machine& m);
    // Writes the console bytes printed since the last call to standard
    // output; held back while the terminal is taken.
    void FlushConsole(sim::Machine& m);

private:
    bool Ready(sim::Machine& m, bool forKey) override;
    void HandleSignals() override;
    void DeliverKey(sim::Machine& m) override;
    void Show(sim::Machine& m) override;
    void Tick(sim::Machine& m) override { m.Tick(); }
    void TerminalGone() override;

    void EnterViewer(sim::Machine& m);
    void TakeAnswersDue();

    bool noColour_;
    // Made once the terminal is known to be drivable.
    std::unique_ptr<Screen> screen_;
    std::string pending_;  // for the terminal, written with the next frame
    ConsoleText console_;
    std::size_t consoleWritten_ = 0;
    // Questions were asked of the terminal and the last one's answer is not in.
    bool answersDue_ = false;
    // How long the end waits for them: a terminal over a slow remote line
    // answers in a second or two.
    static constexpr std::chrono::milliseconds AnswersWait{3000};
};

}  // namespace host
