// Drawing the PC's displayed page in the terminal through ncurses.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Where the page lies in a terminal of the given size: its rows 0 to
// rows - 1 from the terminal's row `top` and column `left`, centred. The
// default 80 x 24 of terminals leaves off the page's last row, the bottom
// line of the frame, and keeps every text row; a smaller terminal shows no
// page (`fits` false) but a request to enlarge it.
struct PagePlace {
    bool fits = false;
    int top = 0, left = 0, rows = 0;
};
constexpr int LeastRows = PageRows - 1, LeastColumns = PageColumns;
PagePlace PlacePage(int terminalRows, int terminalColumns);
// That request, in Russian and English, a line of text each.
std::vector<std::u32string> EnlargeRequest(int terminalRows, int terminalColumns);

// Keeps the last drawn page so that only changed cells are drawn again.
// Used between initscr and endwin only.
class Screen {
public:
    // After initscr: colours as the terminal has them, or none when `noColour`.
    void Start(bool noColour);
    // Draws the page (4000 bytes) as PlacePage places it, or the request to
    // enlarge the terminal, and refreshes; `monochrome` is video mode 7.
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
