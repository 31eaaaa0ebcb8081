// The terminal itself: curses on and off, raw mode, signals, and giving the
// terminal back exactly as it was found on every way out.
#pragma once

#include <functional>
#include <string>

namespace host::terminal {

// Once at start: remembers the terminal's modes and installs the handlers
// that restore them on SIGINT, SIGTERM, SIGHUP and fatal signals (which are
// then raised again, so the program ends as the signal says).
void Prepare();

// Standard input and output are both terminals.
bool Available();
// Runs `read` with the terminfo entry of $TERM current, for tigetstr and
// the capabilities' names, and puts back the one in use; false when there
// is no entry.
bool ReadTerminfo(const std::function<void()>& read);
// curses knows the terminal type, and the terminal can move its cursor
// (TERM=dumb cannot).
bool Drivable();
// The refusal when it is not, naming $TERM.
std::string NotDrivableMessage();

// Curses on: the alternate screen, raw mode (Ctrl+C is a key), no echo, no
// cursor. Handles SIGTSTP, SIGCONT and SIGWINCH through WakeFd while on.
// False, with nothing changed, when the terminal is not Drivable.
bool Start();
// Curses off: the terminal as it was before Start.
void Stop();
bool Active();

// Signals noticed while curses is on, as bits.
constexpr unsigned Resized = 1, Continued = 2, SuspendAsked = 4;
int WakeFd();          // readable when a signal has come
unsigned TakeSignals();

// Stops the program as the shell's job control does and comes back in
// curses mode; the caller redraws everything.
void Suspend();
// After SIGCONT from a stop that Suspend did not make: raw mode and the
// hidden cursor again, and everything drawn anew at the next refresh.
void Resume();
// Takes the new size after SIGWINCH.
void Resize();
// The terminal bell, in curses or on whichever of standard output and error
// is a terminal.
void Bell();

}  // namespace host::terminal
