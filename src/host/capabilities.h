// What the terminal can do, as its terminfo entry says: the sequences that
// take the terminal and give it back, and those the screen is drawn with.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "host/charset.h"

namespace host {

struct Capabilities {
    // Taking the terminal and giving it back: the alternate screen, the cursor.
    std::string enterScreen, leaveScreen, hideCursor, showCursor;
    std::string bell = "\a";

    // The screen blank in the default look, the cursor at its top left.
    std::string clear;
    // The default look, and each look turned on.
    std::string reset, bold, underline, blink, reverse;
    // Colours 0 to 15 as foreground and background; empty where not given.
    std::array<std::string, 16> foreground, background;
    int colours = 0;
    // Looks are ECMA-48 SGR parameters: several in one sequence, and 22,
    // 24, 25, 27, 39 and 49 turn single ones off.
    bool ansiLooks = false;

    // Parameterized strings, given to Expand: the cursor to (row, column),
    // n columns right, the cursor to a column of its row, n characters
    // erased, the scroll region (top, bottom), n lines scrolled or inserted
    // or deleted.
    std::string moveTo, right, rightBy, toColumn, eraseCharacters, eraseToEnd;
    std::string scrollRegion, scrollForward, scrollForwardBy, scrollReverse, scrollReverseBy;
    // Left and right margins (left, right) that scrolling keeps within, and
    // their clearing.
    std::string sideMargins, clearMargins;
    std::string insertLine, insertLines, deleteLine, deleteLines;
    // A line feed moves the cursor down one row (and scrolls at the bottom).
    bool lineFeedMovesDown = false;
    // Erasing and scrolling fill with the current background colour.
    bool backColourErase = false;
    // Writing the last column leaves the cursor there; without it a write
    // into the bottom right cell would scroll the screen.
    bool lateWrap = false, autoWrap = false;

    LineDrawing lines;

    bool CanMoveCursor() const { return !moveTo.empty(); }
    // Without scrolling, insert or delete of lines or line feeds: for a
    // screen whose scroll region belongs to another program.
    Capabilities WithoutScrolling() const;

    // From $TERM's entry (or `term`'s); nullopt when there is none.
    static std::optional<Capabilities> FromTerminfo(const char* term = nullptr);
    // From strings, booleans and numbers named by their terminfo names.
    struct Source {
        const char* (*string)(const char* name);
        bool (*flag)(const char* name);
        int (*number)(const char* name);
    };
    static Capabilities From(const Source& source);
};

// $TERM's capabilities, read once; nullopt when it has no terminfo entry.
const std::optional<Capabilities>& TerminalCapabilities();

// A parameterized string with its parameters: %-escapes done, padding
// ($<...>) dropped.
std::string Expand(std::string_view parameterized, int p1 = 0, int p2 = 0);

}  // namespace host
