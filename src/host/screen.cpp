#include "host/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include "host/charset.h"
#include "writer/cp866.h"

namespace host {
namespace {

// The PC numbers its colours blue = 1 and red = 4; terminals the other way round.
constexpr int PcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How light each PC colour looks, for the plain look's choice of reverse.
constexpr int Lightness[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

CellStyle MonoAdapterStyle(std::uint8_t a) {
    CellStyle s;
    s.foreground = s.background = -1;
    const std::uint8_t shape = a & 0x77;  // without intensity and blink
    if (shape == 0x00) {
        s.invisible = true;
        return s;
    }
    s.bold = (a & 0x08) != 0;
    s.blink = (a & 0x80) != 0;
    if (shape == 0x70)
        s.reverse = true;
    else if ((a & 0x07) == 0x01)
        s.underline = true;
    return s;
}

// Colour attributes without colours: links (brown or yellow) underlined,
// accents (red, magenta) and bright white bold, light backgrounds reversed.
CellStyle PlainStyle(std::uint8_t a) {
    CellStyle s;
    s.foreground = s.background = -1;
    const int fore = a & 0x0F, back = (a >> 4) & 0x07;
    if (fore == back) {
        s.invisible = true;
        return s;
    }
    if (Lightness[back] > Lightness[fore]) {
        s.reverse = true;
        return s;
    }
    const int hue = fore & 0x07;
    s.underline = hue == 1 || hue == 6;
    s.bold = hue == 4 || hue == 5 || fore == 0x0F;
    return s;
}

}  // namespace

PagePlace PlacePage(int terminalRows, int terminalColumns) {
    PagePlace place;
    if (terminalRows < LeastRows || terminalColumns < LeastColumns) return place;
    place.fits = true;
    place.rows = std::min(terminalRows, PageRows);
    place.top = (terminalRows - place.rows) / 2;
    place.left = (terminalColumns - PageColumns) / 2;
    return place;
}

std::vector<std::u32string> EnlargeRequest(int terminalRows, int terminalColumns) {
    auto dimensions = [](int columns, int rows) {
        std::u32string text;
        for (char c : std::to_string(columns) + " x " + std::to_string(rows)) text += static_cast<char32_t>(c);
        return text;
    };
    const std::u32string least = dimensions(LeastColumns, LeastRows), size = dimensions(terminalColumns, terminalRows);
    return {
        U"VELKAR нужен терминал не меньше " + least + U";",
        U"у этого " + size + U": увеличьте его, пожалуйста.",
        U"VELKAR needs a terminal of at least " + least + U";",
        U"this one is " + size + U": please make it larger.",
    };
}

int TerminalColour(int pc) { return PcToTerminal[pc & 7] + (pc & 8); }

CellStyle StyleFor(std::uint8_t a, Look look) {
    CellStyle s;
    switch (look) {
    case Look::MonoAdapter: return MonoAdapterStyle(a);
    case Look::Plain: return PlainStyle(a);
    case Look::Colour16:
        s.foreground = TerminalColour(a & 0x0F);
        s.background = TerminalColour((a >> 4) & 0x07) + ((a & 0x80) ? 8 : 0);
        return s;
    case Look::Colour8:
        s.foreground = TerminalColour(a & 0x07);
        s.background = TerminalColour((a >> 4) & 0x07);
        s.bold = (a & 0x08) != 0;
        return s;
    }
    return s;
}

void Screen::Start(bool noColour) {
    colours_ = !noColour && has_colors();
    if (colours_) {
        start_color();
        colourCount_ = COLORS >= 16 ? 16 : 8;
    }
    pairs_.clear();
    nextPair_ = 1;
    valid_ = false;
}

short Screen::PairFor(int foreground, int background) {
    if (foreground < 0 || !colours_) return 0;
    auto key = std::make_pair(foreground, background);
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default look
    short pair = nextPair_++;
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs_.emplace(key, pair);
    return pair;
}

void Screen::DrawTooSmall() {
    erase();
    const std::vector<std::u32string> lines = EnlargeRequest(LINES, COLS);
    const int top = (LINES - static_cast<int>(lines.size())) / 2;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::wstring text;
        for (char32_t c : lines[i]) text += static_cast<wchar_t>(LocaleCharset().ForCell(c).character);
        const int width = static_cast<int>(text.size());
        const int left = COLS > width ? (COLS - width) / 2 : 0;
        if (top + i >= 0 && top + i < LINES) mvaddnwstr(top + i, left, text.c_str(), COLS - left);
    }
    refresh();
}

void Screen::Draw(const std::uint8_t* page, bool monochrome) {
    const PagePlace place = PlacePage(LINES, COLS);
    if (!place.fits) {
        if (!requestShown_) DrawTooSmall();
        requestShown_ = true;
        valid_ = false;
        return;
    }
    requestShown_ = false;
    if (valid_ && monochrome == shadowMonochrome_ && std::memcmp(shadow_.data(), page, PageBytes) == 0)
        return;
    if (!valid_) erase();
    const Look look = monochrome ? Look::MonoAdapter
                      : !colours_ ? Look::Plain
                      : colourCount_ >= 16 ? Look::Colour16
                                           : Look::Colour8;
    const bool all = !valid_ || monochrome != shadowMonochrome_;
    const Charset& charset = LocaleCharset();
    for (int i = 0; i < place.rows * PageColumns; ++i) {
        const std::uint8_t ch = page[2 * i], attr = page[2 * i + 1];
        if (!all && shadow_[2 * i] == ch && shadow_[2 * i + 1] == attr) continue;
        const CellStyle s = StyleFor(attr, look);
        attr_t a = A_NORMAL;
        if (s.bold) a |= A_BOLD;
        if (s.underline) a |= A_UNDERLINE;
        if (s.reverse) a |= A_REVERSE;
        if (s.blink) a |= A_BLINK;
        const short pair = PairFor(s.foreground, s.background);
        const CellGlyph glyph = charset.ForCell(s.invisible ? U' ' : cp866::Glyph(ch));
        // A line of the alternate set: curses draws it, or its ASCII form
        // where the terminal has none.
        if (glyph.lineDrawing) a |= A_ALTCHARSET;
        wchar_t text[2] = {static_cast<wchar_t>(glyph.lineDrawing ? glyph.lineDrawing : glyph.character), 0};
        cchar_t cell;
        setcchar(&cell, text, a, pair, nullptr);
        mvadd_wch(place.top + i / PageColumns, place.left + i % PageColumns, &cell);
    }
    std::memcpy(shadow_.data(), page, PageBytes);
    shadowMonochrome_ = monochrome;
    valid_ = true;
    refresh();
}

}  // namespace host
