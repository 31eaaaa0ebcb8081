// A command started for the printer: its standard input a pipe that never
// blocks the program, its standard output and error kept (the first few
// kilobytes) to be told on standard error once the viewer has ended.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

class Command {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t OutputKept = 4096;

    Command() = default;
    // Closes the pipes; a command still running is left to run.
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // `argv[0]` is looked for on PATH; `environment` holds NAME=value
    // settings on top of this program's. With `input` the command reads a
    // pipe whose write end, non-blocking, is handed to `inputFd` (the
    // caller's to close), else /dev/null. False with `error` when it cannot
    // start. No other descriptor of this program reaches the command.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool input,
               int& inputFd, std::string& error);

    // Takes in what the command has written so far, without waiting.
    void Collect();
    // Whether it has ended, without waiting; then `WaitStatus` is its status.
    bool Ended();
    // Collects until the command has ended and closed its output, or the
    // deadline has passed; true when it has ended.
    bool WaitUntil(Clock::time_point deadline);
    // Ends it (SIGKILL) and waits for it: for commands of our own, as the
    // spooler lookup, never for the user's.
    void Kill();

    int WaitStatus() const { return status_; }
    pid_t Pid() const { return pid_; }
    // Its output, the first `OutputKept` bytes, with a note when there was more.
    std::string Output() const;

private:
    pid_t pid_ = -1;
    int output_ = -1;  // read end of its standard output and error
    bool ended_ = false;
    int status_ = 0;
    std::string kept_;
    bool cut_ = false;
};

// A wait status in words: "exit status 1", "signal 9 (Killed)".
std::string DescribeWaitStatus(int status);

}  // namespace host
