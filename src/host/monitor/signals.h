// The signals the monitor answers. Each one only sets a flag and wakes the
// loop through a pipe, which then acts on it in order; a fault, after which
// nothing else can act, gives the terminal back from its handler.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <termios.h>

#include "host/monitor/modes.h"
#include "host/monitor/presence.h"

namespace host::monitor {

// What a fault's handler gives back; only what is safe in a signal handler.
struct Emergency {
    const TerminalModes* modes = nullptr;
    int terminal = -1;
    const termios* savedTermios = nullptr;  // null when the terminal's modes were not read
    const PresenceServer* server = nullptr;
};

class MonitorSignals {
public:
    MonitorSignals() = default;
    ~MonitorSignals();
    MonitorSignals(const MonitorSignals&) = delete;
    MonitorSignals& operator=(const MonitorSignals&) = delete;

    bool Open(std::string& error);
    // Readable when a signal has come.
    int WakeFd() const { return wake_[0]; }

    // From now on SIGTERM, SIGINT, SIGHUP and SIGQUIT end the loop, and a
    // fault gives back what `emergency` names (it must outlive the catch).
    void CatchEnding(const Emergency* emergency);
    void CatchChild();
    // A change of the terminal's size, and a continue after a stop.
    void CatchTerminal();
    // Everything as it was before the catches.
    void Release();

    struct Taken {
        bool resized = false, childChanged = false, continued = false;
    };
    // Takes the flags that are set, and empties the pipe when a signal has written to it.
    Taken Take();
    // The first ending signal that has come, 0 while none has.
    static int Ending();
    // Ends the process by the ending signal, as its default action does.
    static void EndBy(int signal);

    // The ending signals and the faults.
    static constexpr std::size_t Caught = 11;

private:
    int wake_[2] = {-1, -1};
    // The dispositions they had before.
    struct sigaction before_[Caught] = {};
    bool caught_ = false;
};

}  // namespace host::monitor
