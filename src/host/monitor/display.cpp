#include "host/monitor/display.h"

#include <algorithm>
#include <cstring>

#include "writer/cp866.h"

namespace host::monitor {

namespace {

constexpr const char* SaveCursor = "\x1b" "7";
constexpr const char* RestoreCursor = "\x1b" "8";
constexpr const char* EnterAltScreen = "\x1b[?1049h";
constexpr const char* LeaveAltScreen = "\x1b[?1049l";
// Cursor hidden, ASCII in G0 shifted in, default look, screen cleared.
constexpr const char* ViewerStart = "\x1b[?25l\x1b(B\x0f\x1b[0m\x1b[2J";

std::string MoveTo(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void AppendColour(std::string& p, int colour, int base, int brightBase) {
    if (colour < 0) return;
    p += ";" + std::to_string(colour < 8 ? base + colour : brightBase + colour - 8);
}

}  // namespace

std::string StyleParameters(const CellStyle& s) {
    std::string p = "0";
    if (s.bold) p += ";1";
    if (s.underline) p += ";4";
    if (s.blink) p += ";5";
    if (s.reverse) p += ";7";
    AppendColour(p, s.foreground, 30, 90);
    AppendColour(p, s.background, 40, 100);
    return p;
}

std::string ViewerDisplay::Enter(bool programOnAltScreen) {
    programOnAlt_ = programOnAltScreen;
    valid_ = false;
    return std::string(programOnAlt_ ? SaveCursor : EnterAltScreen) + ViewerStart;
}

std::string ViewerDisplay::Draw(const std::uint8_t* page, bool monochrome, int rows, int columns) {
    if (valid_ && monochrome == shadowMonochrome_ && std::memcmp(shadow_.data(), page, PageBytes) == 0) return {};
    const Look look = monochrome ? Look::MonoAdapter : noColour_ ? Look::Plain : Look::Colour16;
    const bool all = !valid_ || monochrome != shadowMonochrome_;
    const int top = std::max(0, (rows - PageRows) / 2), left = std::max(0, (columns - PageColumns) / 2);
    std::string out;
    if (all) out += "\x1b[0m\x1b[2J";
    int atRow = -1, atColumn = -1;
    std::string style;
    for (int i = 0; i < PageRows * PageColumns; ++i) {
        const std::uint8_t ch = page[2 * i], attr = page[2 * i + 1];
        if (!all && shadow_[2 * i] == ch && shadow_[2 * i + 1] == attr) continue;
        const int row = top + i / PageColumns, column = left + i % PageColumns;
        if (row >= rows || column >= columns) continue;
        if (row != atRow || column != atColumn) out += MoveTo(row, column);
        const CellStyle s = StyleFor(attr, look);
        const std::string wanted = StyleParameters(s);
        if (wanted != style) {
            out += "\x1b[" + wanted + "m";
            style = wanted;
        }
        char32_t glyph = s.invisible ? U' ' : cp866::Glyph(ch);
        if (glyph == 0x00A0) glyph = U' ';
        cp866::AppendUtf8(out, glyph);
        atRow = row;
        atColumn = column + 1;
    }
    std::memcpy(shadow_.data(), page, PageBytes);
    shadowMonochrome_ = monochrome;
    valid_ = true;
    return out;
}

std::string ViewerDisplay::Leave(const ScreenModel& model) {
    std::string out = "\x1b[0m";
    if (programOnAlt_)
        out += model.Redraw() + RestoreCursor;
    else
        out += LeaveAltScreen;
    out += model.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    valid_ = false;
    return out;
}

}  // namespace host::monitor
