// velkar /R on Linux: the program runs in a pseudo-terminal over this
// terminal while the resident copy waits on the simulated PC for its hot key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/machine.h"

namespace host::monitor {

struct Settings {
    std::vector<std::string> command;  // the program and its arguments
    bool noColour = false;
    std::function<void()> viewerClosed;  // after each activation's viewer has gone
};

// The program to run: `--command CMD` through /bin/sh, else $SHELL, else /bin/sh.
std::vector<std::string> ProgramToRun(const char* commandOption, const char* shell);

// Runs the program until it exits, with the copy resident on `machine`;
// returns the status to exit with (the program's, or 128 + its signal).
// Refuses (status 1, a message on standard error) without a terminal.
// SIGTERM, SIGINT, SIGHUP or SIGQUIT ends the program too, and then
// velkar by that signal, once the terminal has been given back.
int RunMonitor(sim::Machine& machine, const Settings& settings);

}  // namespace host::monitor
