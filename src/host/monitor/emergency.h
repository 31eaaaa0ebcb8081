// What a fault gives back while the monitor holds the terminal, from its
// signal handler, after which nothing else can act: the reset of the modes
// in force, the terminal's modes as found, the socket's folder removed.
#pragma once

#include <termios.h>

#include "host/monitor/modes.h"
#include "host/monitor/presence.h"

namespace host::monitor {

struct Emergency {
    const TerminalModes* modes = nullptr;
    int terminal = -1;
    const termios* savedTermios = nullptr;  // null when the terminal's modes were not read
    const PresenceServer* server = nullptr;
};

// From now on ending signals end the monitor's loop in its order, and a
// fault gives back what `emergency` names (it must outlive the hold);
// null: nothing more of the monitor's is given back.
void HoldForEmergency(const Emergency* emergency);

}  // namespace host::monitor
