// Drawing the PC's displayed page in the terminal: attributes as looks, the
// page placed in the terminal, and the bytes that draw it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/capabilities.h"
#include "host/charset.h"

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

// What the terminal shows of the page, kept so that each frame sends only
// what changed: looks carried from cell to cell and set with as few
// parameters as will do, runs of blanks erased, the cursor moved the
// shortest way, and rows that the page moved scrolled by the terminal
// where that takes fewer bytes than drawing them.
class Screen {
public:
    // `noColour`: the plain look even where the terminal has colours.
    Screen(const Capabilities& terminal, bool noColour, const Charset& set = LocaleCharset());

    // Appends to `out` what brings the terminal to the page (4000 bytes) as
    // PlacePage places it in a terminal of `rows` x `columns`, or to the
    // request to enlarge the terminal; nothing when it shows that already.
    // `monochrome`: video mode 7. Ends outside the alternate character set.
    void Draw(std::string& out, const std::uint8_t* page, bool monochrome, int rows, int columns);
    // The terminal's contents are unknown (resize, resume, another screen
    // drawn over it): the next Draw clears it and draws everything.
    void Invalidate() { valid_ = requestShown_ = false; }
    // Rows may be scrolled within left and right margins, the frame's sides
    // kept still, once the terminal has said that it knows them: many that
    // do not go by the description of one that does.
    void UseSideMargins(bool known) { sideMargins_ = known; }

private:
    // A cell as the terminal shows it: a PC character and attribute, or
    // blank in the terminal's default look, or not known.
    struct Cell {
        enum Kind : std::uint8_t { Drawn, Plain, Unknown };
        std::uint8_t ch = ' ', attr = 0;
        Kind kind = Unknown;
    };
    // Everything the bytes sent so far have made of the terminal.
    struct State {
        std::array<Cell, PageRows * PageColumns> cells;
        int pen = -1;            // the look: a PC attribute's, -1 the default
        bool penKnown = false;
        int row = 0, column = 0;  // the cursor
        bool rowKnown = false, columnKnown = false;
        bool inLines = false;  // in the alternate character set
    };
    // A PC character as written: its bytes, in the alternate set or not.
    struct Glyph {
        std::string bytes;
        bool line = false, blank = false;
    };
    class Frame;
    // One of the terminal's parameterized strings, each expansion made
    // once: a frame asks for the same few moves again and again.
    class Expansions {
    public:
        explicit Expansions(const std::string& parameterized) : parameterized_(parameterized) {}
        const std::string& operator()(int p1, int p2 = 0) const;

    private:
        std::string parameterized_;
        mutable std::unordered_map<long long, std::string> made_;
    };
    // The rows [top, bottom] moved `rows` rows up (down when negative),
    // within the columns [left, right].
    struct Move {
        int top = 0, bottom = 0, rows = 0;
        int left = 0, right = PageColumns - 1;
    };

    static Cell Wanted(const std::uint8_t* page, int index) {
        return {page[2 * index], page[2 * index + 1], Cell::Drawn};
    }
    const CellStyle& LookOf(int attr) const;
    const CellStyle& LookOf(const Cell& c) const { return c.kind == Cell::Plain ? LookOf(-1) : LookOf(c.attr); }
    bool IsBlank(const Cell& c) const {
        return c.kind == Cell::Plain || glyphs_[c.ch].blank || LookOf(c.attr).invisible;
    }
    // The terminal shows `shown` as `wanted` looks.
    bool Same(const Cell& shown, const Cell& wanted) const;
    bool RowShows(const std::uint8_t* page, int wanted, int shown, int left = 0, int right = PageColumns - 1) const;
    Move FindMove(const std::uint8_t* page, int rows, bool withinChanges) const;
    int CommonestBlank(const std::uint8_t* page, int rows) const;

    void UseLook(Look look);
    Look LookFor(bool monochrome) const;
    void DrawRequest(std::string& out, int rows, int columns);

    Capabilities terminal_;
    Expansions moveTo_{terminal_.moveTo}, rightBy_{terminal_.rightBy}, toColumn_{terminal_.toColumn},
        eraseCharacters_{terminal_.eraseCharacters};
    bool noColour_;
    const Charset set_;
    std::array<Glyph, 256> glyphs_;
    Look look_ = Look::Plain;
    std::array<CellStyle, 256> styles_;
    State state_;
    bool valid_ = false, requestShown_ = false;
    bool sideMargins_ = false;
    bool shownMonochrome_ = false;
    int shownRows_ = 0, shownColumns_ = 0;
    std::array<std::uint8_t, PageBytes> shownPage_{};
};

}  // namespace host
