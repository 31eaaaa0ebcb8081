// The terminal's one owner, for the viewer and for the monitor alike: its
// modes as found, raw mode, its size, the signals that concern it, and the
// terminal given back exactly as it was found on every way out.
#pragma once

#include <string>
#include <string_view>
#include <termios.h>

namespace host::terminal {

// Once at start: remembers the terminal's modes and installs the handlers
// that restore them on SIGINT, SIGTERM, SIGHUP, SIGQUIT and fatal signals
// (which are then raised again, so the program ends as the signal says).
void Prepare();

// Standard input and output are both terminals.
bool Available();
// terminfo knows the terminal type, and the terminal can move its cursor
// (TERM=dumb cannot).
bool Drivable();
// The refusal when it is not, naming $TERM.
std::string NotDrivableMessage();
// What every refusal for want of a terminal ends with: the help without one.
constexpr const char* PrintInstead = "; velkar --print NAME writes a section as plain text instead";

// Takes the terminal: raw mode (Ctrl+C is a key, no echo, no output
// processing) now, and in `out` the bytes to write first, for the alternate
// screen without a cursor. Handles SIGTSTP, SIGCONT and SIGWINCH through
// WakeFd while taken. False, with nothing changed, when the terminal is not
// Drivable.
bool Start(std::string& out);
// The terminal as it was before Start.
void Stop();
bool Active();

// Signals noticed, as bits: the window's new size and a continue after a
// stop (while caught), a stop asked for (while the viewer has the
// terminal), a child that has changed (once CatchChild).
constexpr unsigned Resized = 1, Continued = 2, SuspendAsked = 4, ChildChanged = 8;
int WakeFd();  // readable when a signal has come; -1 when no pipe could be had
unsigned TakeSignals();

// For whoever shows the terminal (Start does it for the viewer): SIGWINCH
// and SIGCONT noticed.
void CatchTerminalSignals();
void CatchChild();
// From now on an ending signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) only
// wakes the loop, which ends in its own order once it sees Ending(), and a
// fault's handler calls `giveBack` (only what is safe in a signal handler)
// in place of the viewer's way back.
void EndInOrder(void (*giveBack)());
// Back to the ending signals ending at once, and the size, continue and
// child signals to their defaults.
void Release();
// The first ending signal since EndInOrder, 0 while none has come.
int Ending();
// Ends velkar by that signal, as its default action does.
void EndBy(int signal);

// Stops the program as the shell's job control does and takes the terminal
// again; the caller draws everything anew.
void Suspend();
// After SIGCONT from a stop that Suspend did not make: raw mode and the
// hidden cursor again; the caller draws everything anew.
void Resume();
// Takes the new size after SIGWINCH (Start takes the first); 25 x 80
// when the terminal gives none.
void Resize();
int Rows();
int Columns();

// The terminal's modes as Prepare found them; null when standard input is no terminal.
const termios* SavedModes();
// Raw mode (no line editing, echo, signals from keys or output
// processing), from the modes found; those modes again, once what was
// written has gone out or `now`.
void EnterRawMode();
void RestoreModes(bool now = false);
// Writes all of `bytes` to the terminal, in as few write calls as it takes.
void Write(std::string_view bytes);
// The terminal bell, while taken or on whichever of standard output and
// error is a terminal.
void Bell();

}  // namespace host::terminal
