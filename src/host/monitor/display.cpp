/*
 * Builds the output that puts the viewer on the terminal and takes it off again; the strings are
 * returned for the caller to write. Enter notes which screen the program was on and its modes, and
 * Leave relies on both, so each Leave belongs to the Enter before it.
 */
#include "host/monitor/display.h"

namespace host::monitor {

namespace {

constexpr const char* SaveCursor = "\x1b" "7";
constexpr const char* RestoreCursor = "\x1b" "8";
constexpr const char* EnterAltScreen = "\x1b[?1049h";
constexpr const char* LeaveAltScreen = "\x1b[?1049l";
// Cursor hidden, ASCII in G0 shifted in, default look.
constexpr const char* ViewerStart = "\x1b[?25l\x1b(B\x0f\x1b[0m";

}  // namespace

std::string ViewerDisplay::Enter(const ScreenModel& model, const TerminalModes& program) {
    programOnAlt_ = model.AltScreen();
    program_ = program;
    screen_.Invalidate();
    return std::string(programOnAlt_ ? SaveCursor : EnterAltScreen) + std::string(TerminalModes::UsualDrawing()) +
           ViewerStart + lines_.enable;
}

std::string ViewerDisplay::Draw(const std::uint8_t* page, bool monochrome, int rows, int columns) {
    std::string out;
    screen_.Draw(out, page, monochrome, rows, columns);
    return out;
}

std::string ViewerDisplay::Leave(const ScreenModel& model) {
    std::string out = "\x1b[0m";
    // The program's drawing modes move the cursor: it is put back after them.
    const VTermPos at = model.Cursor();
    const ScreenPosition cursor{at.row, at.col};
    // The redraw moves the cursor and changes the look, so the restore comes last. On the main
    // screen, leaving the alternate one brings back both contents and cursor.
    if (programOnAlt_)
        out += model.Redraw(lines_) + program_.Drawing() + RestoreCursor;
    else
        out += LeaveAltScreen + (program_.Drawing().empty() ? std::string() : program_.Drawing(&cursor));
    out += model.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    screen_.Invalidate();
    return out;
}

}  // namespace host::monitor
