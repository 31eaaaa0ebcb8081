// Running another program and taking what it writes.
#pragma once

#include <chrono>
#include <csignal>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hc::man {

struct Output {
    bool started = false;
    int status = -1;    // the exit status; -1 when it ended by a signal
    bool timedOut = false;  // ended for running past its limit
    std::string text;   // its standard output
    std::string error;  // its standard error, or why it did not start
};

// Runs `args` (found through PATH) with the environment changed by `env`
// (name, value), standard input empty, in `folder` (empty: this one), and
// waits for its end. It runs in a process group of its own, which is killed
// whole, with every program it started, when it runs past `limit`.
Output RunProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                  const std::string& folder = {},
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);

// While one lives, a signal that would end this process (Ctrl+C, a hang-up,
// kill) first ends the process groups RunProgram has running.
class EndGroupsOnSignal {
public:
    EndGroupsOnSignal();
    ~EndGroupsOnSignal();
    EndGroupsOnSignal(const EndGroupsOnSignal&) = delete;
    EndGroupsOnSignal& operator=(const EndGroupsOnSignal&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool kept_[std::size(Signals)] = {};
};

}  // namespace hc::man
