// A copy of the program loaded on a Pc and given what its start-up gives it.
#pragma once

#include "core/copy.h"
#include "support/pc.h"

namespace test {

// Loads a fresh copy of the program, which becomes the running one, and sets
// what start-up would: the InfoFile C:\VELKAR.INI, `programDirectory`
// with its append position, the history on the stack as in the direct mode,
// and the copy's own Ctrl-Break and critical-error handlers in their slots.
core::Copy& LoadStartedCopy(Pc& pc, const char* programDirectory = "C:\\");

}  // namespace test
