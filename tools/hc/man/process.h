// Running another program and taking what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hc::man {

struct Output {
    bool started = false;
    int status = -1;    // the exit status; -1 when it ended by a signal
    std::string text;   // its standard output
    std::string error;  // its standard error, or why it did not start
};

// Runs `args` (found through PATH) with the environment changed by `env`
// (name, value), standard input empty, in `folder` (empty: this one), and
// waits for its end.
Output RunProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                  const std::string& folder = {});

}  // namespace hc::man
