// The options that read help without the viewer, for editors, shells and
// scripts: --print NAME (--links) and --names, over the InfoFile's current
// data file or --file FILE.
#pragma once

#include "host/home.h"
#include "host/options.h"

namespace host::query {

// Exit statuses, as a script tells them apart.
constexpr int Found = 0;       // printed
constexpr int NotFound = 1;    // no section has the name: only the default section was found
constexpr int Trouble = 2;     // nothing could be read, or the name cannot be looked up
constexpr int ModelFault = 70; // the simulated PC met something it does not model

// Prints to standard output, says what went wrong on standard error, and
// returns the exit status.
int RunQuery(const Options& options, const Home& home);

}  // namespace host::query
