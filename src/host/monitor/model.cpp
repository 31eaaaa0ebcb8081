/*
 * Keeps a grid of cells in step with the program's output, so that the screen can be drawn again
 * or captured as a PC page. Bytes go from Feed through FeedUtf8, which keeps characters whole, to
 * Take, which writes plain text straight into the grid and leaves the rest to libvterm. Its
 * callbacks change the same grids, pen and flags, so libvterm's cursor must move along with every
 * direct write. CapturePage and Redraw only read the result.
 */
#include "host/monitor/model.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "writer/cp866.h"

namespace host::monitor {

namespace {

// Two default colours are equal whatever values they carry, and a default colour differs from an
// explicit one of the same value.
bool SameColour(const VTermColor& a, const VTermColor& b) {
    constexpr std::uint8_t defaults = VTERM_COLOR_DEFAULT_MASK;
    if ((a.type & defaults) != (b.type & defaults)) return false;
    if (a.type & defaults) return true;
    if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b)) return false;
    if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// SGR 30-37, 90-97 and 38;5;n (or 40.., 100.., 48;5;n), or 38;2;r;g;b.
void AppendColour(std::string& out, const VTermColor& c, int base, int brightBase) {
    // Nothing to add: the 0 that opens PenParameters has already chosen the default.
    if (c.type & VTERM_COLOR_DEFAULT_MASK) return;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        // With bases 30 and 90, index 3 gives 33, index 11 gives 90 + 11 - 8 = 93, and index 200
        // gives 38;5;200.
        const int i = c.indexed.idx;
        if (i < 8)
            out += ";" + std::to_string(base + i);
        else if (i < 16)
            out += ";" + std::to_string(brightBase + i - 8);
        else
            out += ";" + std::to_string(base + 8) + ";5;" + std::to_string(i);
        return;
    }
    out += ";" + std::to_string(base + 8) + ";2;" + std::to_string(c.rgb.red) + ";" + std::to_string(c.rgb.green) +
           ";" + std::to_string(c.rgb.blue);
}

void DropAnswer(const char*, std::size_t, void*) {}

constexpr VTermStateCallbacks StateCallbacks = [] {
    VTermStateCallbacks c{};
    return c;
}();

}  // namespace

bool Pen::operator==(const Pen& o) const {
    return bold == o.bold && italic == o.italic && blink == o.blink && reverse == o.reverse && strike == o.strike &&
           underline == o.underline && SameColour(foreground, o.foreground) && SameColour(background, o.background);
}

std::string PenParameters(const Pen& pen) {
    // The opening 0 resets everything, so the result does not depend on the look before it. Bold,
    // underlined text in colour 1 on the default background gives 0;1;4;31.
    std::string p = "0";
    if (pen.bold) p += ";1";
    if (pen.italic) p += ";3";
    if (pen.underline == 1) p += ";4";
    if (pen.underline == 2) p += ";21";
    if (pen.underline == 3) p += ";4:3";
    if (pen.blink) p += ";5";
    if (pen.reverse) p += ";7";
    if (pen.strike) p += ";9";
    AppendColour(p, pen.foreground, 30, 90);
    AppendColour(p, pen.background, 40, 100);
    return p;
}

ScreenModel::ScreenModel(int rows, int columns, const Charset& charset)
    : charset_(charset), rows_(rows), columns_(columns) {
    // Sized before libvterm is reset, since a hard reset erases the screen through the callbacks
    // and so already writes into the grid.
    ResizeGrid(mainGrid_, rows, columns);
    ResizeGrid(altGrid_, rows, columns);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    // The real terminal answers the program's queries; the model must not.
    vterm_output_set_callback(vt_, DropAnswer, nullptr);
    state_ = vterm_obtain_state(vt_);
    // libvterm keeps the pointer and not a copy, so the table must outlive the state. All models
    // share it; `this`, passed along with it, tells the callbacks which model is meant.
    static VTermStateCallbacks callbacks = StateCallbacks;
    callbacks.putglyph = PutGlyph;
    callbacks.scrollrect = ScrollRect;
    callbacks.moverect = MoveRect;
    callbacks.erase = Erase;
    callbacks.initpen = InitPen;
    callbacks.setpenattr = SetPenAttr;
    callbacks.settermprop = SetTermProp;
    callbacks.resize = OnResize;
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
    // Blank in the default colours that the reset has given the pen.
    ClearGrid(mainGrid_);
    ClearGrid(altGrid_);
}

ScreenModel::~ScreenModel() { vterm_free(vt_); }

void ScreenModel::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (charset_.IsUtf8()) {
        FeedUtf8(bytes);
        return;
    }
    // A single-byte set keeps escape sequences in ASCII, so the bytes can be
    // turned into UTF-8 one by one, across pieces too.
    FeedUtf8(charset_.ToUtf8(bytes));
}

void ScreenModel::FeedUtf8(std::string_view bytes) {
    // A character cut off at the end of the last piece is completed first:
    // libvterm 0.1 reads one cut after ASCII in the same piece as U+FFFD.
    if (heldLength_ > 0 && !bytes.empty()) {
        // If E2 of the character E2 94 80 was held, two more bytes are needed.
        const std::size_t need = Utf8Length(static_cast<unsigned char>(held_[0])) - heldLength_;
        std::size_t taken = 0;
        // Stops at the first byte that does not continue a character, so a broken sequence goes on
        // as it came and does not swallow the text after it.
        while (taken < need && taken < bytes.size() && (static_cast<unsigned char>(bytes[taken]) & 0xC0) == 0x80)
            held_[heldLength_++] = bytes[taken++];
        bytes.remove_prefix(taken);
        if (taken < need && bytes.empty()) return;  // still cut
        Take(std::string_view(held_, heldLength_));
        heldLength_ = 0;
    }
    // Hold back a character this piece cuts off.
    for (std::size_t back = 1; back <= std::min<std::size_t>(bytes.size(), sizeof held_ - 1); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        // The first byte found from the end that is no continuation starts the last character. A
        // piece ending in E2 94 has it 2 bytes back with a length of 3, so both bytes are held;
        // one ending in C3 A9 is complete and nothing is held.
        if (Utf8Length(c) > back) {
            std::memcpy(held_, bytes.data() + bytes.size() - back, back);
            heldLength_ = back;
            bytes.remove_suffix(back);
        }
        break;
    }
    Take(bytes);
}

void ScreenModel::Take(std::string_view bytes) {
    if (parseEverything_) {
        Parse(bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const TextRuns::Run run = runs_.Next(bytes, at);
        if (run.plain) {
            WritePlain(run.bytes);
        } else if (lastOfRun_) {
            // In one piece with what follows, as libvterm would have had it:
            // a combining mark after the last column joins only so.
            joined_.assign(1, lastOfRun_);
            joined_.append(run.bytes);
            lastOfRun_ = 0;
            Parse(joined_);
        } else {
            Parse(run.bytes);
        }
    }
    // A piece that ends in plain text still has its last character waiting. It is parsed now, so
    // that the grid and the cursor are complete when Feed returns.
    if (lastOfRun_) Parse(std::string_view(&lastOfRun_, 1));
    lastOfRun_ = 0;
}

// Writes all but the last character of a run into the grid where it can, and moves libvterm's
// cursor to match. The last one is left in lastOfRun_ for Take, so that libvterm itself has seen
// the character a combining mark may follow.
void ScreenModel::WritePlain(std::string_view text) {
    while (!text.empty()) {
        VTermPos cursor;
        vterm_state_get_cursorpos(state_, &cursor);
        // Left of the last column but one no wrap can be pending, even after a wide character.
        const int room = columns_ - 1 - cursor.col;
        if (text.size() == 1) {
            lastOfRun_ = text[0];
            return;
        }
        // Near the right edge only libvterm knows whether a wrap is pending, so it takes the
        // characters one at a time until the cursor is clear of the edge.
        if (room < 2) {
            Parse(text.substr(0, 1));
            text.remove_prefix(1);
            continue;
        }
        // A double-width line holds fewer characters than columns_ says, so the room worked out
        // above does not apply and libvterm takes the whole text.
        if (vterm_state_get_lineinfo(state_, cursor.row)->doublewidth) {
            Parse(text);
            return;
        }
        // With 80 columns, the cursor at column 0, wrapping on and 100 characters, room is 79 and
        // 79 are written here. Two more go through libvterm, one into the last column and one onto
        // the next line. Of the 19 left, 18 are written here and the last is held.
        const int count = static_cast<int>(std::min<std::size_t>(text.size() - 1, static_cast<std::size_t>(room)));
        Cell* cell = RowStart(cursor.row) + cursor.col;
        constexpr std::uint32_t Space[] = {U' ', 0};
        // The pen stays the same throughout the run, so one cell serves as the pattern and only
        // its character is replaced.
        const Cell glyph = Glyph(Space, 1);
        for (int i = 0; i < count; ++i) {
            cell[i] = glyph;
            cell[i].chars[0] = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        }
        // CUF: libvterm's cursor moves on as if it had written them.
        char move[16] = "\x1b[";
        char* end = std::to_chars(move + 2, move + sizeof move - 1, count).ptr;
        *end++ = 'C';
        Parse(std::string_view(move, static_cast<std::size_t>(end - move)));
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

void ScreenModel::Resize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    // rows_, columns_ and the grids are not touched here: libvterm calls OnResize, which changes
    // them together.
    vterm_set_size(vt_, rows, columns);
}

const Cell& ScreenModel::At(int row, int column) const { return RowStart(row)[column]; }

VTermPos ScreenModel::Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
}

// An erased cell keeps the pen's background but none of its bold, underline or reverse.
Cell ScreenModel::Blank() const {
    Cell blank;
    blank.pen.foreground = pen_.foreground;
    // A blank shows no foreground. Marked as default, blanks erased under different text colours
    // compare equal, and Redraw sends no new look between them.
    blank.pen.foreground.type |= VTERM_COLOR_DEFAULT_FG;
    blank.pen.background = pen_.background;
    return blank;
}

void ScreenModel::ClearGrid(Grid& g) { std::fill(g.cells.begin(), g.cells.end(), Blank()); }

// Keeps the top left part that both sizes share and blanks the rest: from 25 x 80 to 30 x 60, 25
// rows of 60 cells survive and 5 blank rows follow. Rows are read through rowAt, so an order
// turned by scrolling is straight again in the new grid. A grid still empty has no rows to copy,
// and the division by their number is skipped.
void ScreenModel::ResizeGrid(Grid& g, int rows, int columns) {
    Grid fresh;
    fresh.cells.assign(static_cast<std::size_t>(rows) * columns, Blank());
    for (int r = 0; r < rows; ++r) fresh.rowAt.push_back(r);
    const int oldRows = static_cast<int>(g.rowAt.size());
    const int oldColumns = oldRows ? static_cast<int>(g.cells.size() / oldRows) : 0;
    for (int r = 0; r < std::min(rows, oldRows); ++r)
        std::copy_n(&g.cells[static_cast<std::size_t>(g.rowAt[r]) * oldColumns], std::min(columns, oldColumns),
                    &fresh.cells[static_cast<std::size_t>(r) * columns]);
    g = std::move(fresh);
}

Cell ScreenModel::Glyph(const std::uint32_t* chars, int width) const {
    Cell cell;
    for (int i = 0; i < Cell::MaxChars && i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i) cell.chars[i] = chars[i];
    cell.width = static_cast<std::uint8_t>(width);
    cell.pen = pen_;
    return cell;
}

int ScreenModel::PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    // Returning 1 tells libvterm that the callback has done the work.
    if (pos.row < 0 || pos.row >= self->rows_ || pos.col < 0 || pos.col >= self->columns_) return 1;
    Cell* row = self->RowStart(pos.row);
    row[pos.col] = self->Glyph(info->chars, info->width);
    // The right half of a wide character gets a cell of width 0: Redraw passes over it and
    // CapturePage makes it a space.
    if (info->width == 2 && pos.col + 1 < self->columns_) {
        Cell& right = row[pos.col + 1];
        right = Cell{};
        right.width = 0;
        right.pen = self->pen_;
    }
    return 1;
}

int ScreenModel::ScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    // Sideways or partial-width scrolls: libvterm moves and erases cells itself.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != self->columns_) return 0;
    // Only the order of the rows is changed, no cells are copied. Scrolling a region of 25 rows by
    // one puts the first row's storage last and blanks that row alone.
    std::vector<int>& rowAt = self->grid().rowAt;
    const int height = rect.end_row - rect.start_row;
    const Cell blank = self->Blank();
    auto clear = [&](int from, int to) {
        for (int r = from; r < to; ++r) std::fill_n(self->RowStart(r), self->columns_, blank);
    };
    // Limited to the region's height to keep the rotation within it: a scroll by 40 in 10 rows
    // blanks all 10.
    const int n = std::min(std::abs(downward), height);
    auto first = rowAt.begin() + rect.start_row, last = rowAt.begin() + rect.end_row;
    if (downward > 0) {
        std::rotate(first, first + n, last);
        clear(rect.end_row - n, rect.end_row);
    } else if (downward < 0) {
        std::rotate(first, last - n, last);
        clear(rect.start_row, rect.start_row + n);
    }
    return 1;
}

int ScreenModel::MoveRect(VTermRect dest, VTermRect src, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    const int height = src.end_row - src.start_row, width = src.end_col - src.start_col;
    // Source and destination may overlap. Moving up, the top row goes first, and moving down, the
    // bottom row, so that each row is read before it is overwritten; memmove covers an overlap
    // within a row.
    const bool upwards = dest.start_row <= src.start_row;
    for (int i = 0; i < height; ++i) {
        const int k = upwards ? i : height - 1 - i;
        const Cell* from = self->RowStart(src.start_row + k) + src.start_col;
        Cell* to = self->RowStart(dest.start_row + k) + dest.start_col;
        std::memmove(static_cast<void*>(to), from, sizeof(Cell) * static_cast<std::size_t>(width));
    }
    return 1;
}

int ScreenModel::Erase(VTermRect rect, int, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    const Cell blank = self->Blank();
    for (int r = rect.start_row; r < rect.end_row; ++r)
        std::fill(self->RowStart(r) + rect.start_col, self->RowStart(r) + rect.end_col, blank);
    return 1;
}

int ScreenModel::InitPen(void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    self->pen_ = Pen{};
    vterm_state_get_default_colors(self->state_, &self->pen_.foreground, &self->pen_.background);
    return 1;
}

int ScreenModel::SetPenAttr(VTermAttr attr, VTermValue* v, void* user) {
    Pen& pen = static_cast<ScreenModel*>(user)->pen_;
    switch (attr) {
    case VTERM_ATTR_BOLD: pen.bold = v->boolean; break;
    case VTERM_ATTR_UNDERLINE: pen.underline = static_cast<std::uint8_t>(v->number); break;
    case VTERM_ATTR_ITALIC: pen.italic = v->boolean; break;
    case VTERM_ATTR_BLINK: pen.blink = v->boolean; break;
    case VTERM_ATTR_REVERSE: pen.reverse = v->boolean; break;
    case VTERM_ATTR_STRIKE: pen.strike = v->boolean; break;
    case VTERM_ATTR_FOREGROUND: pen.foreground = v->color; break;
    case VTERM_ATTR_BACKGROUND: pen.background = v->color; break;
    default: break;
    }
    return 1;
}

int ScreenModel::SetTermProp(VTermProp prop, VTermValue* v, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN:
        // Only a change counts: a program that asks for the alternate screen again keeps what it
        // has drawn there. The main grid is not cleared on either change, so its contents are
        // there on return.
        if (static_cast<bool>(v->boolean) != self->alt_) {
            self->alt_ = v->boolean;
            if (self->alt_) self->ClearGrid(self->altGrid_);
        }
        break;
    case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = v->boolean; break;
    default: break;
    }
    return 1;
}

int ScreenModel::OnResize(int rows, int columns, VTermPos*, void* user) {
    auto* self = static_cast<ScreenModel*>(user);
    // Both grids are resized, whichever is in use, because the other must fit too when the program
    // switches back to it.
    self->ResizeGrid(self->mainGrid_, rows, columns);
    self->ResizeGrid(self->altGrid_, rows, columns);
    self->rows_ = rows;
    self->columns_ = columns;
    return 1;
}

PcPage ScreenModel::CapturePage() const {
    PcPage page;
    const VTermPos cursor = Cursor();
    // On a page of 25 rows, a cursor in row 40 gives top 16 and stands in the page's last row, 24.
    page.top = cursor.row < PcPage::Rows ? 0 : cursor.row - (PcPage::Rows - 1);
    constexpr int RoomLeftOfCursor = 16;
    // On a page of 80 columns, a cursor in column 100 of 200 gives left 84 and page column 16.
    // With 132 columns left stops at 52, so that the page does not run past the right edge, and
    // the cursor is in page column 48.
    page.left = cursor.col < PcPage::Columns ? 0 : std::max(0, std::min(cursor.col - RoomLeftOfCursor, columns_ - PcPage::Columns));
    page.row = static_cast<std::uint8_t>(cursor.row - page.top);
    page.column = static_cast<std::uint8_t>(cursor.col - page.left);
    for (int r = 0; r < PcPage::Rows && page.top + r < rows_; ++r) {
        const Cell* row = RowStart(page.top + r);
        for (int c = 0; c < PcPage::Columns && page.left + c < columns_; ++c) {
            const Cell& cell = row[page.left + c];
            char byte = ' ';
            if (cell.width != 0 && cell.chars[0] != 0) {
                // Only the cell's first character counts, combining marks are dropped, and one
                // that CP866 lacks becomes a question mark.
                auto pc = cp866::FromUnicode(cell.chars[0]);
                byte = pc ? static_cast<char>(*pc) : '?';
            }
            page.chars[static_cast<std::size_t>(r) * PcPage::Columns + c] = byte;
        }
    }
    return page;
}

std::string ScreenModel::Redraw(const LineDrawing& drawing) const {
    std::string out;
    CellText text(charset_, drawing, CellText::Lacking::Utf8);
    out.reserve(static_cast<std::size_t>(rows_) * columns_ * 2 + 64);
    Pen current;
    bool penKnown = false;
    for (int r = 0; r < rows_; ++r) {
        // Each row is addressed by itself, so a full row need not wrap to reach the next.
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        const Cell* row = RowStart(r);
        for (int c = 0; c < columns_; ++c) {
            const Cell& cell = row[c];
            if (cell.width == 0) continue;
            // The look is sent only where it changes, but always before the first cell, as the
            // terminal's look at that point is not known.
            if (!penKnown || !(cell.pen == current)) {
                out += "\x1b[" + PenParameters(cell.pen) + "m";
                current = cell.pen;
                penKnown = true;
            }
            // An empty cell is sent as a space, which covers what the viewer left there and shows
            // the cell's background.
            text.Append(out, cell.chars[0] ? cell.chars[0] : U' ');
            for (int i = 1; i < Cell::MaxChars && cell.chars[i]; ++i) text.Append(out, cell.chars[i]);
        }
    }
    text.End(out);
    out += "\x1b[0m";
    return out;
}

}  // namespace host::monitor
