#include "host/monitor/emergency.h"

#include <cerrno>
#include <unistd.h>

#include "host/terminal.h"

namespace host::monitor {

namespace {

const Emergency* held = nullptr;

// Only calls that are safe in a signal handler.
void GiveBackNow() {
    if (!held) return;
    char reset[TerminalModes::MostResetBytes];
    const std::size_t length = held->modes->WriteReset(reset, sizeof reset);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(held->terminal, reset + done, length - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // At once: a terminal that takes no output must not hold the handler.
    if (held->savedTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, held->savedTermios);
    held->server->RemoveFromSignal();
}

}  // namespace

void HoldForEmergency(const Emergency* emergency) {
    held = emergency;
    if (emergency)
        terminal::EndInOrder(GiveBackNow);
    else
        terminal::Release();
}

}  // namespace host::monitor
