// The monitored program: started in a pseudo-terminal of its own, reaped
// without waiting, and ended as a terminal that goes away ends it, but
// within a bounded time even when it ignores the hang-up.
#pragma once

#include <chrono>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace host::monitor {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { CloseTerminal(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs `command` (searched in PATH) on a new pseudo-terminal with these
    // modes (none: the defaults) and this size.
    bool Start(const std::vector<std::string>& command, const termios* modes, const winsize& size,
               std::string& error);
    // Our side of the program's terminal, non-blocking; -1 once closed.
    int Terminal() const { return master_; }
    void CloseTerminal();
    // Until every holder of the program's side has closed it (a read gives
    // EIO): then no more output comes, and no key is taken.
    bool SideOpen() const { return master_ >= 0 && !sideClosed_; }
    void MarkSideClosed() { sideClosed_ = true; }

    // True once the program has exited; does not wait.
    bool Reap();
    bool Exited() const { return exited_; }
    // The exit status as a shell reports it: its own, or 128 and the signal.
    int Status() const { return status_; }

    // The terminal goes away: the program's terminal is closed, and its
    // process group and the terminal's foreground group get SIGHUP, after
    // HangUpGrace SIGTERM, after TerminateGrace SIGKILL. Returns once the
    // program is reaped, or KillWait after SIGKILL at the latest.
    void End();
    static constexpr auto HangUpGrace = std::chrono::milliseconds(1000);
    static constexpr auto TerminateGrace = std::chrono::milliseconds(1000);
    static constexpr auto KillWait = std::chrono::milliseconds(1000);

private:
    bool WaitForExit(std::chrono::milliseconds patience);

    pid_t pid_ = -1;
    int master_ = -1;
    bool sideClosed_ = false;
    bool exited_ = false;
    int status_ = 0;
};

}  // namespace host::monitor
