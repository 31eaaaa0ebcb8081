// velkar's exit statuses of its own, beside those of the program it runs.
#pragma once

namespace host::exit_status {

// No terminal, or none that can be driven, or nothing that could be shown.
constexpr int Refused = 1;
// Bad host options, before the simulated PC starts.
constexpr int Usage = 2;
// The simulated PC met something it does not model.
constexpr int ModelFault = 70;

}  // namespace host::exit_status
