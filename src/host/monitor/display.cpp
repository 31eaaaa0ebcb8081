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

std::string ViewerDisplay::Enter(bool programOnAltScreen) {
    programOnAlt_ = programOnAltScreen;
    screen_.Invalidate();
    return std::string(programOnAlt_ ? SaveCursor : EnterAltScreen) + ViewerStart + lines_.enable;
}

std::string ViewerDisplay::Draw(const std::uint8_t* page, bool monochrome, int rows, int columns) {
    std::string out;
    screen_.Draw(out, page, monochrome, rows, columns);
    return out;
}

std::string ViewerDisplay::Leave(const ScreenModel& model) {
    std::string out = "\x1b[0m";
    if (programOnAlt_)
        out += model.Redraw(lines_) + RestoreCursor;
    else
        out += LeaveAltScreen;
    out += model.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    screen_.Invalidate();
    return out;
}

}  // namespace host::monitor
