// The modes in force on the terminal, followed from every byte on its way
// there (the program's output and the viewer's), before it is written, so
// that a signal never meets a mode that is not known: undone when the
// monitor ends, however it ends, as a multiplexer does when a pane dies,
// and put back after the terminal has been another program's while velkar
// was stopped.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace host::monitor {

// The DEC private modes followed, and the state a terminal starts in.
struct DecMode {
    int number;
    bool usual;
};
constexpr DecMode FollowedDecModes[] = {
    {1, false},     // cursor keys send application sequences
    {25, true},     // cursor visible
    {1004, false},  // focus reports
    {1005, false}, {1006, false}, {1015, false}, {1016, false},  // mouse report encodings
    {9, false}, {1000, false}, {1001, false}, {1002, false}, {1003, false},  // mouse reports
    {2004, false},  // bracketed paste
};
constexpr std::size_t FollowedDecModeCount = sizeof FollowedDecModes / sizeof FollowedDecModes[0];

// The modes that decide where and how characters land, beside insert mode
// and the scroll region: the program's own while it runs, the usual ones
// while the viewer draws.
constexpr DecMode DrawingDecModes[] = {
    {5, false},  // reverse video
    {6, false},  // origin mode: rows counted from the scroll region's top
    {7, true},   // autowrap
};
constexpr std::size_t DrawingDecModeCount = sizeof DrawingDecModes / sizeof DrawingDecModes[0];

// A cell of the screen, from 0.
struct ScreenPosition {
    int row = 0, column = 0;
};

class TerminalModes {
public:
    TerminalModes();

    void Follow(std::string_view bytes);

    // Bytes that end any sequence left unfinished, leave the alternate
    // screen, and put every followed mode, the scroll region, the
    // character sets and the look back to a terminal's usual ones. Turning
    // origin mode off moves the cursor: to `cursor` when it is given, else
    // to the top left.
    std::string Reset(const ScreenPosition* cursor = nullptr) const;
    // The same into `into` without allocating, for a signal handler; the
    // length written (at most MostResetBytes).
    std::size_t WriteReset(char* into, std::size_t room, const ScreenPosition* cursor = nullptr) const;
    static constexpr std::size_t MostResetBytes = 320;

    // Bytes that set again the modes that differ from the usual ones (the
    // screen, alternate or main, is left as it is; so are the drawing modes).
    std::string Reapply() const;

    // Bytes that put the drawing modes (insert, reverse video, origin,
    // autowrap, the scroll region) as a terminal starts with them, whatever
    // they are now; they move the cursor.
    static std::string_view UsualDrawing();
    // Bytes that set the drawing modes, from the usual ones, to those in
    // force here, then put the cursor at `cursor` (a cell of the whole
    // screen) when it is given.
    std::string Drawing(const ScreenPosition* cursor = nullptr) const;

    // Bytes that make the terminal send Alt (Meta) with a key as ESC and
    // the key, its own setting saved first, so that the hot key arrives
    // as the other Alt keys do; Reset gives the setting back, Reapply sets
    // it again.
    std::string TakeAltKeys();

    // True once for each question of the program's for the cursor's
    // position: the report that comes is its answer. A position on the
    // first row reads like F3 with a modifier, which the keys alone cannot
    // tell from it.
    bool TakePositionAnswer();

    bool AltScreen() const { return altMode_ != 0; }
    // Origin mode is on: the cursor cannot be put outside the scroll region.
    bool Origin() const;
    bool CursorVisible() const;

private:
    void Take(char c);
    void Apply(std::string_view sequence);
    void SetDecMode(int number, bool on);
    void Usual();
    std::size_t WriteDrawing(char* into, std::size_t room, const ScreenPosition* cursor) const;

    std::array<bool, FollowedDecModeCount> on_{};
    std::array<bool, DrawingDecModeCount> drawing_{};
    bool insert_ = false;   // characters written push the rest of the row right
    int top_ = 0, bottom_ = 0;  // the scroll region's rows from 1 (0: the default, the screen's edge)
    int altMode_ = 0;       // the mode that took the alternate screen (47, 1047 or 1049), 0 on the main one
    bool keypad_ = false;   // the keypad sends application sequences
    bool margins_ = false;  // a scroll region is set
    bool altKeysTaken_ = false;
    int positionsAsked_ = 0;  // questions for the cursor's position not yet answered
    // A sequence that the bytes written so far leave unfinished, from its ESC.
    static constexpr std::size_t LongestFollowed = 32;
    std::array<char, LongestFollowed> pending_{};
    std::size_t pendingLength_ = 0;
};

}  // namespace host::monitor
