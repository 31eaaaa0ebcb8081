// Drawing the PC's displayed page in the terminal through ncurses.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace host {

// How attributes become terminal looks.
enum class Look {
    Colour16,     // 16 colours: bright backgrounds for the blink bit
    Colour8,      // 8 colours: bright foregrounds as bold, no bright backgrounds
    MonoAdapter,  // video mode 7: the monochrome adapter's underline, intensity, reverse
    Plain,        // no colours (NO_COLOR, or a terminal without): bold, underline, reverse
};

struct CellStyle {
    int foreground = 7;  // terminal colour numbers (ANSI order, 8..15 bright); -1 the default
    int background = 0;
    bool bold = false, underline = false, reverse = false, blink = false, invisible = false;
    bool operator==(const CellStyle&) const = default;
};

// PC colour (0..15: black, blue, green, cyan, red, magenta, brown, grey and
// their bright forms) to the terminal's number for it.
int TerminalColour(int pcColour);
CellStyle StyleFor(std::uint8_t attribute, Look look);

constexpr int PageRows = 25, PageColumns = 80;
constexpr int PageBytes = PageRows * PageColumns * 2;

// Keeps the last drawn page so that only changed cells are drawn again.
// Used between initscr and endwin only.
class Screen {
public:
    // After initscr: colours as the terminal has them, or none when `noColour`.
    void Start(bool noColour);
    // Draws the page (4000 bytes) and refreshes; `monochrome` is video mode 7.
    // A terminal smaller than the page shows a request to enlarge it instead.
    void Draw(const std::uint8_t* page, bool monochrome);
    // The terminal's contents are unknown (resize, resume): draw everything next time.
    void Invalidate() {
        valid_ = false;
        requestShown_ = false;
    }

private:
    short PairFor(int foreground, int background);
    void DrawTooSmall();

    std::array<std::uint8_t, PageBytes> shadow_{};
    bool valid_ = false;
    bool requestShown_ = false;
    bool shadowMonochrome_ = false;
    bool colours_ = false;
    int colourCount_ = 8;
    std::map<std::pair<int, int>, short> pairs_;
    short nextPair_ = 1;
};

}  // namespace host
