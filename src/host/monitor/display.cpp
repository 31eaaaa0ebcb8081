#include "host/monitor/display.h"

#include <cstring>
#include <vector>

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
    return std::string(programOnAlt_ ? SaveCursor : EnterAltScreen) + ViewerStart + lines_.enable;
}

std::string ViewerDisplay::DrawTooSmall(int rows, int columns) {
    std::string out = "\x1b[0m\x1b[2J";
    const std::vector<std::u32string> lines = EnlargeRequest(rows, columns);
    const int top = (rows - static_cast<int>(lines.size())) / 2;
    CellText text(LocaleCharset(), lines_);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (top + i < 0 || top + i >= rows) continue;
        const int width = static_cast<int>(lines[i].size());
        const int left = columns > width ? (columns - width) / 2 : 0;
        out += MoveTo(top + i, left);
        for (int k = 0; k < width && left + k < columns; ++k) text.Append(out, lines[i][static_cast<std::size_t>(k)]);
    }
    text.End(out);
    return out;
}

std::string ViewerDisplay::Draw(const std::uint8_t* page, bool monochrome, int rows, int columns) {
    const PagePlace place = PlacePage(rows, columns);
    if (!place.fits) {
        valid_ = false;
        if (requestShown_) return {};
        requestShown_ = true;
        return DrawTooSmall(rows, columns);
    }
    requestShown_ = false;
    if (valid_ && monochrome == shadowMonochrome_ && std::memcmp(shadow_.data(), page, PageBytes) == 0) return {};
    const Look look = monochrome ? Look::MonoAdapter : noColour_ ? Look::Plain : Look::Colour16;
    const bool all = !valid_ || monochrome != shadowMonochrome_;
    std::string out;
    if (all) out += "\x1b[0m\x1b[2J";
    int atRow = -1, atColumn = -1;
    std::string style;
    CellText text(LocaleCharset(), lines_);
    for (int i = 0; i < place.rows * PageColumns; ++i) {
        const std::uint8_t ch = page[2 * i], attr = page[2 * i + 1];
        if (!all && shadow_[2 * i] == ch && shadow_[2 * i + 1] == attr) continue;
        const int row = place.top + i / PageColumns, column = place.left + i % PageColumns;
        if (row != atRow || column != atColumn) out += MoveTo(row, column);
        const CellStyle s = StyleFor(attr, look);
        const std::string wanted = StyleParameters(s);
        if (wanted != style) {
            out += "\x1b[" + wanted + "m";
            style = wanted;
        }
        text.Append(out, s.invisible ? U' ' : cp866::Glyph(ch));
        atRow = row;
        atColumn = column + 1;
    }
    text.End(out);
    std::memcpy(shadow_.data(), page, PageBytes);
    shadowMonochrome_ = monochrome;
    valid_ = true;
    return out;
}

std::string ViewerDisplay::Leave(const ScreenModel& model) {
    std::string out = "\x1b[0m";
    if (programOnAlt_)
        out += model.Redraw(lines_) + RestoreCursor;
    else
        out += LeaveAltScreen;
    out += model.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
    valid_ = false;
    return out;
}

}  // namespace host::monitor
