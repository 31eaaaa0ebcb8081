// The monitored program's screen, kept from its output with libvterm's
// parser and state, in a grid of our own (scrolling moves row indices, not
// cells, so a flood of output costs little beyond the parsing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "host/charset.h"
#include "host/monitor/text_runs.h"

namespace host::monitor {

// The look a cell was written with.
struct Pen {
    bool bold = false, italic = false, blink = false, reverse = false, strike = false;
    std::uint8_t underline = 0;  // 0 none, 1 single, 2 double, 3 curly
    VTermColor foreground{}, background{};
    bool operator==(const Pen& other) const;
};

struct Cell {
    static constexpr int MaxChars = 3;  // a character and two combining marks
    char32_t chars[MaxChars] = {};      // chars[0] == 0: blank
    std::uint8_t width = 1;             // 2: a wide character; 0: its right half
    Pen pen;
};

// The 80 x 25 piece that the simulated PC's text page shows at activation.
struct PcPage {
    static constexpr int Rows = 25, Columns = 80;
    int top = 0, left = 0;          // where it lies on the program's screen
    std::uint8_t row = 0, column = 0;  // the cursor within it
    std::string chars = std::string(Rows * Columns, ' ');  // code page 866
};

class ScreenModel {
public:
    // `charset`: the set the program writes in (the locale's), which the
    // model reads as Unicode.
    ScreenModel(int rows, int columns, const Charset& charset = LocaleCharset());
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    void Feed(std::string_view bytes);
    // Every byte through libvterm, plain text too: the model as it would be
    // without writing plain text itself, to hold the two together.
    void ParseEverything() { parseEverything_ = true; }
    void Resize(int rows, int columns);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    const Cell& At(int row, int column) const;
    VTermPos Cursor() const;
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreen() const { return alt_; }

    // The 80 x 25 part that holds the cursor: from the top row while the
    // cursor is on the first 25 rows, else ending at the cursor's row; from
    // the first column while the cursor is in the first 80, else 16 columns
    // left of it, so that a word under the cursor fits.
    PcPage CapturePage() const;

    // Bytes that paint every cell of the screen as the model holds it, in
    // the cells' looks and in the program's set (lines the set lacks through
    // `drawing`, other characters it lacks in the UTF-8 they came in), and
    // end with the default look.
    std::string Redraw(const LineDrawing& drawing = {}) const;

private:
    // Runs of plain text are written into the cells here, all but their
    // last character and the last column, which libvterm writes (so that
    // it knows where a combining mark or a line wrap goes); libvterm's
    // cursor is moved past the rest.
    void FeedUtf8(std::string_view bytes);
    void Take(std::string_view bytes);
    void WritePlain(std::string_view text);
    void Parse(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // A cell of these characters in the pen in force.
    Cell Glyph(const std::uint32_t* chars, int width) const;

    struct Grid {
        std::vector<Cell> cells;
        std::vector<int> rowAt;  // screen row -> row in `cells`
    };
    static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    static int ScrollRect(VTermRect rect, int downward, int rightward, void* user);
    static int MoveRect(VTermRect dest, VTermRect src, void* user);
    static int Erase(VTermRect rect, int selective, void* user);
    static int InitPen(void* user);
    static int SetPenAttr(VTermAttr attr, VTermValue* value, void* user);
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user);
    static int OnResize(int rows, int columns, VTermPos* delta, void* user);

    Cell* RowStart(int row) { return &grid().cells[static_cast<std::size_t>(grid().rowAt[row]) * columns_]; }
    const Cell* RowStart(int row) const {
        return &grid().cells[static_cast<std::size_t>(grid().rowAt[row]) * columns_];
    }
    Grid& grid() { return alt_ ? altGrid_ : mainGrid_; }
    const Grid& grid() const { return alt_ ? altGrid_ : mainGrid_; }
    Cell Blank() const;
    void ClearGrid(Grid& g);
    void ResizeGrid(Grid& g, int rows, int columns);

    const Charset& charset_;
    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    int rows_, columns_;
    Grid mainGrid_, altGrid_;
    bool alt_ = false;
    bool cursorVisible_ = true;
    Pen pen_;
    TextRuns runs_;
    bool parseEverything_ = false;
    char lastOfRun_ = 0;  // for libvterm with the bytes that follow
    std::string joined_;
    char held_[6] = {};  // a UTF-8 character that the last piece cut off
    std::size_t heldLength_ = 0;
};

// SGR parameters that set `pen` from the default look ("0;1;31").
std::string PenParameters(const Pen& pen);

}  // namespace host::monitor
