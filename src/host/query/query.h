// The options that read help without the viewer, for editors, shells and
// scripts: --print NAME (--links), --names and --search TEXT (--open), over
// every data file of the InfoFile, the current one first, or --file FILE.
#pragma once

#include <optional>
#include <string>

#include "host/home.h"
#include "host/options.h"

namespace host::query {

// Exit statuses, as a script tells them apart.
constexpr int Found = 0;       // printed
constexpr int NotFound = 1;    // no data file has a section of the name (only default sections were found), or one that holds the text
constexpr int Trouble = 2;     // nothing could be read, or the name cannot be looked up
constexpr int ModelFault = 70; // the simulated PC met something it does not model

// Prints to standard output, says what went wrong on standard error, and
// returns the exit status.
int RunQuery(const Options& options, const Home& home);

// The same for --search. With --open and a section found, nothing is
// printed: the outcome is the command tail (code page 866) that opens the
// viewer on the best of them, whose data file has been made current.
struct SearchOutcome {
    int status = Found;
    std::optional<std::string> viewerTail;
};
SearchOutcome RunSearch(const Options& options, const Home& home);

}  // namespace host::query
