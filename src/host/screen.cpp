#include "host/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "writer/cp866.h"

namespace host {
namespace {

// The PC numbers its colours blue = 1 and red = 4; terminals (ANSI: black,
// red, green, yellow, blue, magenta, cyan, white) the other way round.
constexpr int PcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

namespace {

const CellStyle DefaultLook{-1, -1};

// Looks that show on a blank cell: its background, reverse (which shows the
// foreground) and underline.
bool BlanksLookAlike(const CellStyle& a, const CellStyle& b) {
    return a.background == b.background && a.reverse == b.reverse && a.underline == b.underline &&
           (!a.reverse || a.foreground == b.foreground);
}

bool LooksAlike(const CellStyle& a, const CellStyle& b) {
    return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
           a.underline == b.underline && a.reverse == b.reverse && a.blink == b.blink;
}

// ECMA-48 SGR parameters.
struct SgrLook {
    bool CellStyle::*look;
    int on, off;
};
constexpr SgrLook SgrLooks[] = {
    {&CellStyle::bold, 1, 22},
    {&CellStyle::underline, 4, 24},
    {&CellStyle::blink, 5, 25},
    {&CellStyle::reverse, 7, 27},
};
constexpr int SgrDefaultForeground = 39, SgrDefaultBackground = 49;

void AppendParameter(std::string& p, int n) {
    if (!p.empty()) p += ';';
    p += std::to_string(n);
}

// 30-37 and 90-97 (40-47 and 100-107 for the background); -1 the default.
void AppendColour(std::string& p, int colour, int base, int brightBase, int byDefault) {
    AppendParameter(p, colour < 0 ? byDefault : colour < 8 ? base + colour : brightBase + colour - 8);
}

// The shortest SGR from `from` (when known) to `to`: the looks that change,
// or a reset and every look of `to`.
std::string AnsiSgr(const CellStyle& from, bool known, const CellStyle& to) {
    std::string reset = "0";
    for (const auto& l : SgrLooks)
        if (to.*l.look) AppendParameter(reset, l.on);
    if (to.foreground >= 0) AppendColour(reset, to.foreground, 30, 90, SgrDefaultForeground);
    if (to.background >= 0) AppendColour(reset, to.background, 40, 100, SgrDefaultBackground);
    if (!known) return "\x1b[" + reset + "m";
    std::string change;
    for (const auto& l : SgrLooks)
        if (from.*l.look != to.*l.look) AppendParameter(change, to.*l.look ? l.on : l.off);
    if (from.foreground != to.foreground) AppendColour(change, to.foreground, 30, 90, SgrDefaultForeground);
    if (from.background != to.background) AppendColour(change, to.background, 40, 100, SgrDefaultBackground);
    if (change.empty()) return {};
    return "\x1b[" + (change.size() <= reset.size() ? change : reset) + "m";
}

// Bytes appended k times.
std::string Times(const std::string& s, int k) {
    std::string out;
    for (int i = 0; i < k; ++i) out += s;
    return out;
}

// The shortest of the candidates that are given (non-empty ones), or empty.
const std::string& Shortest(std::initializer_list<const std::string*> candidates) {
    static const std::string none;
    const std::string* best = nullptr;
    for (const std::string* c : candidates)
        if (!c->empty() && (!best || c->size() < best->size())) best = c;
    return best ? *best : none;
}

// Rewriting this many unchanged cells at most, in place of a cursor move.
constexpr int MostCellsRewritten = 4;

}  // namespace

// One frame's bytes, from a state of the terminal that it brings along.
class Screen::Frame {
public:
    Frame(const Screen& screen, State& state, std::string& out, const PagePlace& place, int rows, int columns)
        : s_(screen), t_(screen.terminal_), state_(state), out_(out), place_(place), rows_(rows),
          columns_(columns) {}

    // The screen cleared, blank in the look of the attribute `fill` (-1:
    // the default), the cursor home.
    void Clear(int fill);
    void DrawRow(const std::uint8_t* page, int row);
    // Moves the page's rows as `move` says with the terminal's scrolling,
    // within its columns; false when the terminal has no way to.
    bool Scroll(const Move& move);
    void EndLines() {
        if (state_.inLines) out_ += t_.lines.leave;
        state_.inLines = false;
    }

private:
    bool PenFits(const Cell& c) const;
    void SetPen(int attr);
    void Put(int index, const Cell& c);
    std::string RightBy(int n) const;
    std::string Rewrite(const std::uint8_t* page, int row, int from, int to) const;
    void MoveTo(const std::uint8_t* page, int row, int column);
    // At the first changed cell of a run of blanks: erases what of the run
    // needs it, when that is shorter than writing blanks; false otherwise.
    // `end` is past the run's last changed cell either way.
    bool EraseRun(const std::uint8_t* page, int row, int column, int& end);
    void Moved(int terminalColumn);

    const Screen& s_;
    const Capabilities& t_;
    State& state_;
    std::string& out_;
    const PagePlace& place_;
    int rows_, columns_;
};

const CellStyle& Screen::LookOf(int attr) const {
    return attr < 0 ? DefaultLook : styles_[static_cast<std::size_t>(attr)];
}

bool Screen::Same(const Cell& shown, const Cell& wanted) const {
    if (shown.kind == Cell::Unknown) return false;
    if (shown.kind == wanted.kind && shown.ch == wanted.ch && shown.attr == wanted.attr) return true;
    const bool blank = IsBlank(wanted);
    if (IsBlank(shown) != blank) return false;
    if (blank) return BlanksLookAlike(LookOf(shown), LookOf(wanted));
    return glyphs_[shown.ch].bytes == glyphs_[wanted.ch].bytes &&
           glyphs_[shown.ch].line == glyphs_[wanted.ch].line && LooksAlike(LookOf(shown), LookOf(wanted));
}

// The pen draws the cell as it should look without a change.
bool Screen::Frame::PenFits(const Cell& c) const {
    if (!state_.penKnown) return false;
    const CellStyle& pen = s_.LookOf(state_.pen);
    return s_.IsBlank(c) ? BlanksLookAlike(pen, s_.LookOf(c.attr)) : LooksAlike(pen, s_.LookOf(c.attr));
}

void Screen::Frame::SetPen(int attr) {
    const CellStyle& to = s_.LookOf(attr);
    if (t_.ansiLooks) {
        out_ += AnsiSgr(s_.LookOf(state_.pen), state_.penKnown, to);
    } else {
        CellStyle from = s_.LookOf(state_.pen);
        bool fresh = !state_.penKnown;
        for (const auto& l : SgrLooks) fresh = fresh || (from.*l.look && !(to.*l.look));
        fresh = fresh || (from.foreground >= 0 && to.foreground < 0) || (from.background >= 0 && to.background < 0);
        if (fresh) {
            EndLines();  // a reset may take the alternate set away too
            out_ += t_.reset;
            from = DefaultLook;
        }
        if (to.bold && !from.bold) out_ += t_.bold;
        if (to.underline && !from.underline) out_ += t_.underline;
        if (to.blink && !from.blink) out_ += t_.blink;
        if (to.reverse && !from.reverse) out_ += t_.reverse;
        if (to.foreground >= 0 && to.foreground != from.foreground)
            out_ += t_.foreground[static_cast<std::size_t>(to.foreground & 15)];
        if (to.background >= 0 && to.background != from.background)
            out_ += t_.background[static_cast<std::size_t>(to.background & 15)];
    }
    state_.pen = attr;
    state_.penKnown = true;
}

void Screen::Frame::Moved(int terminalColumn) {
    if (terminalColumn + 1 < columns_) {
        state_.column = terminalColumn + 1;
        return;
    }
    // The last column: the cursor waits there for the next character, or
    // has gone to the next row already.
    state_.columnKnown = false;
    if (!t_.lateWrap) state_.rowKnown = false;
}

void Screen::Frame::Put(int index, const Cell& c) {
    const int row = place_.top + index / PageColumns, column = place_.left + index % PageColumns;
    Cell& shown = state_.cells[static_cast<std::size_t>(index)];
    // A terminal that scrolls once its last cell is written keeps that cell as it is.
    if (t_.autoWrap && !t_.lateWrap && row == rows_ - 1 && column == columns_ - 1) {
        shown = c;
        return;
    }
    if (!PenFits(c)) SetPen(c.attr);
    const Glyph& g = s_.glyphs_[c.ch];
    if (s_.IsBlank(c)) {
        EndLines();
        out_ += ' ';
    } else if (g.line) {
        if (!state_.inLines) out_ += t_.lines.enter;
        state_.inLines = true;
        out_ += g.bytes;
    } else {
        EndLines();
        out_ += g.bytes;
    }
    shown = c;
    Moved(column);
}

std::string Screen::Frame::RightBy(int n) const {
    if (n <= 0) return {};
    std::string by = t_.rightBy.empty() ? std::string() : s_.rightBy_(n);
    std::string steps = t_.right.empty() || n > MostCellsRewritten ? std::string() : Times(t_.right, n);
    return Shortest({&by, &steps});
}

// The unchanged cells [from, to) of a row written again, when the pen and
// the character set draw them as they are; else empty.
std::string Screen::Frame::Rewrite(const std::uint8_t* page, int row, int from, int to) const {
    if (to - from > MostCellsRewritten) return {};
    std::string bytes;
    for (int c = from; c < to; ++c) {
        const Cell cell = s_.Wanted(page, row * PageColumns + c);
        const Glyph& g = s_.glyphs_[cell.ch];
        const bool blank = s_.IsBlank(cell);
        if (!PenFits(cell) || (!blank && g.line != state_.inLines) || (blank && state_.inLines)) return {};
        bytes += blank ? std::string(" ") : g.bytes;
    }
    return bytes;
}

void Screen::Frame::MoveTo(const std::uint8_t* page, int row, int column) {
    const int terminalRow = place_.top + row, terminalColumn = place_.left + column;
    if (state_.rowKnown && state_.columnKnown && state_.row == terminalRow && state_.column == terminalColumn) return;
    // One cell written again, the blank between two words most often: no
    // move is shorter, and a frame has hundreds of them.
    if (state_.rowKnown && state_.columnKnown && state_.row == terminalRow && terminalColumn == state_.column + 1 &&
        state_.column >= place_.left) {
        if (const std::string one = Rewrite(page, row, column - 1, column); one.size() == 1) {
            out_ += one;
            state_.column = terminalColumn;
            return;
        }
    }
    std::string along, back, down, inColumn;
    const std::string toColumn = t_.toColumn.empty() ? std::string() : s_.toColumn_(terminalColumn);
    if (state_.rowKnown && state_.row == terminalRow) {
        if (state_.columnKnown && terminalColumn > state_.column) {
            const int from = state_.column - place_.left;
            std::string rewrite = from >= 0 ? Rewrite(page, row, from, column) : std::string();
            std::string right = RightBy(terminalColumn - state_.column);
            along = Shortest({&rewrite, &right});
        }
        back = "\r" + RightBy(terminalColumn);
        if (terminalColumn > 0 && back.size() == 1) back.clear();
        inColumn = toColumn;
    } else if (state_.rowKnown && state_.row + 1 == terminalRow && t_.lineFeedMovesDown && terminalRow < rows_) {
        if (state_.columnKnown && state_.column == terminalColumn)
            down = "\n";
        else if (std::string right = RightBy(terminalColumn); terminalColumn == 0 || !right.empty())
            down = "\r\n" + right;
        // Not after the last column, where the cursor may wait to wrap.
        if (state_.columnKnown && !toColumn.empty()) inColumn = "\n" + toColumn;
    }
    const std::string& relative = Shortest({&along, &back, &down, &inColumn});
    // No address is shorter than 3 bytes, and few than 6.
    constexpr std::size_t ShortAddress = 6;
    if (!relative.empty() && relative.size() < ShortAddress) {
        out_ += relative;
    } else {
        const std::string& address = s_.moveTo_(terminalRow, terminalColumn);
        out_ += Shortest({&address, &relative});
    }
    state_.row = terminalRow;
    state_.column = terminalColumn;
    state_.rowKnown = state_.columnKnown = true;
}

bool Screen::Frame::EraseRun(const std::uint8_t* page, int row, int column, int& end) {
    const int first = row * PageColumns;
    const Cell start = s_.Wanted(page, first + column);
    if (!s_.IsBlank(start)) return false;
    const CellStyle& look = s_.LookOf(start.attr);
    // Without back-colour erase the terminal erases to its default look.
    const int pen = t_.backColourErase ? start.attr : -1;
    if (look.underline || look.reverse || !BlanksLookAlike(s_.LookOf(pen), look)) return false;
    int last = column;  // the run's last cell that changes
    int e = column;
    for (; e < PageColumns; ++e) {
        const Cell c = s_.Wanted(page, first + e);
        if (!s_.IsBlank(c) || !BlanksLookAlike(s_.LookOf(c.attr), look)) break;
        if (!s_.Same(state_.cells[static_cast<std::size_t>(first + e)], c)) last = e;
    }
    const int count = last - column + 1;
    end = last + 1;
    // An erase leaves the cursor where it is: a move follows, some 4 bytes,
    // and the shortest erase takes 3.
    constexpr int MoveAfter = 4, LeastErase = 3;
    if (count <= MoveAfter + LeastErase) return false;
    const bool toEnd = e == PageColumns && place_.left + PageColumns == columns_ && !t_.eraseToEnd.empty();
    const std::string erase = toEnd ? t_.eraseToEnd
                              : t_.eraseCharacters.empty() ? std::string()
                                                           : s_.eraseCharacters_(count);
    if (erase.empty() || static_cast<int>(erase.size()) + MoveAfter >= count) return false;
    MoveTo(page, row, column);
    const bool penFits = state_.penKnown && !s_.LookOf(state_.pen).reverse &&
                         BlanksLookAlike(s_.LookOf(t_.backColourErase ? state_.pen : -1), look);
    if (!penFits) SetPen(pen);
    EndLines();
    out_ += erase;
    const int erased = toEnd ? PageColumns - column : count;
    for (int c = column; c < column + erased; ++c)
        state_.cells[static_cast<std::size_t>(first + c)] =
            t_.backColourErase && state_.pen >= 0 ? Cell{' ', static_cast<std::uint8_t>(state_.pen), Cell::Drawn}
                                                  : Cell{' ', 0, Cell::Plain};
    end = column + erased;
    return true;
}

void Screen::Frame::Clear(int fill) {
    EndLines();
    out_ += t_.reset;
    state_.pen = -1;
    state_.penKnown = true;
    if (fill >= 0) SetPen(fill);
    out_ += t_.clear;
    const bool cleared = !t_.clear.empty();
    state_.cells.fill(!cleared     ? Cell{' ', 0, Cell::Unknown}
                      : fill >= 0 ? Cell{' ', static_cast<std::uint8_t>(fill), Cell::Drawn}
                                  : Cell{' ', 0, Cell::Plain});
    state_.row = state_.column = 0;
    state_.rowKnown = state_.columnKnown = cleared;
}

void Screen::Frame::DrawRow(const std::uint8_t* page, int row) {
    const int first = row * PageColumns;
    for (int c = 0; c < PageColumns; ++c) {
        const Cell wanted = s_.Wanted(page, first + c);
        if (s_.Same(state_.cells[static_cast<std::size_t>(first + c)], wanted)) continue;
        int end = c + 1;
        if (EraseRun(page, row, c, end)) {
            c = end - 1;
            continue;
        }
        // Not erased: the run's blanks are written, the unchanged among them too.
        MoveTo(page, row, c);
        for (; c < end; ++c) Put(first + c, Wanted(page, first + c));
        --c;
    }
}

bool Screen::Frame::Scroll(const Move& move) {
    const int top = move.top, bottom = move.bottom, k = move.rows;
    const int n = k > 0 ? k : -k;
    const int first = place_.top + top, last = place_.top + bottom;
    // Columns kept out of the move need the terminal's side margins.
    const bool narrow = move.left > 0 || move.right < PageColumns - 1;
    if (narrow && (!s_.sideMargins_ || t_.sideMargins.empty() || t_.clearMargins.empty())) return false;
    auto repeat = [&](const std::string& one, const std::string& by) {
        std::string many = by.empty() ? std::string() : Expand(by, n);
        std::string steps = one.empty() ? std::string() : Times(one, n);
        return Shortest({&many, &steps});
    };
    // A scroll region: the lines scroll at its bottom (or top) row.
    std::string region;
    if (!t_.scrollRegion.empty()) {
        const std::string lines = k > 0 ? repeat(t_.scrollForward, t_.scrollForwardBy)
                                        : repeat(t_.scrollReverse, t_.scrollReverseBy);
        const int column = narrow ? place_.left + move.left : 0;
        if (!lines.empty())
            region = (narrow ? Expand(t_.sideMargins, column, place_.left + move.right) : std::string()) +
                     Expand(t_.scrollRegion, first, last) + Expand(t_.moveTo, k > 0 ? last : first, column) + lines +
                     (narrow ? t_.clearMargins : std::string()) + Expand(t_.scrollRegion, 0, rows_ - 1);
    }
    // Lines deleted above and inserted below (or the other way round).
    std::string lines;
    const std::string deleted = repeat(t_.deleteLine, t_.deleteLines), inserted = repeat(t_.insertLine, t_.insertLines);
    if (!narrow && !deleted.empty() && !inserted.empty())
        lines = k > 0 ? Expand(t_.moveTo, first, 0) + deleted + Expand(t_.moveTo, last - n + 1, 0) + inserted
                      : Expand(t_.moveTo, last - n + 1, 0) + deleted + Expand(t_.moveTo, first, 0) + inserted;
    const std::string& bytes = Shortest({&region, &lines});
    if (bytes.empty()) return false;
    // What comes in is blank in the pen's background; outside a page as
    // wide as the terminal that must be the default.
    const bool wide = place_.left == 0 && columns_ == PageColumns;
    if (!t_.backColourErase || !wide || !state_.penKnown || s_.LookOf(state_.pen).reverse) {
        if (!(state_.penKnown && state_.pen < 0)) SetPen(-1);
    }
    EndLines();
    out_ += bytes;
    const Cell blank = state_.pen >= 0 ? Cell{' ', static_cast<std::uint8_t>(state_.pen), Cell::Drawn} : Cell{' ', 0, Cell::Plain};
    const int width = move.right - move.left + 1;
    auto span = [&](int r) { return state_.cells.begin() + r * PageColumns + move.left; };
    if (k > 0) {
        for (int r = top; r + n <= bottom; ++r) std::copy_n(span(r + n), width, span(r));
        for (int r = bottom - n + 1; r <= bottom; ++r) std::fill_n(span(r), width, blank);
    } else {
        for (int r = bottom; r - n >= top; --r) std::copy_n(span(r - n), width, span(r));
        for (int r = top; r < top + n; ++r) std::fill_n(span(r), width, blank);
    }
    state_.rowKnown = state_.columnKnown = false;
    return true;
}

bool Screen::RowShows(const std::uint8_t* page, int wanted, int shown, int left, int right) const {
    for (int c = left; c <= right; ++c)
        if (!Same(state_.cells[static_cast<std::size_t>(shown * PageColumns + c)], Wanted(page, wanted * PageColumns + c)))
            return false;
    return true;
}

// The move of the page's rows that spares drawing the most cells: k rows
// up (down when negative), over the rows [top, bottom] that it takes.
// `withinChanges`: of the columns that change only, the others kept still.
Screen::Move Screen::FindMove(const std::uint8_t* page, int rows, bool withinChanges) const {
    int first = -1, last = -1;
    for (int r = 0; r < rows; ++r)
        if (!RowShows(page, r, r)) {
            if (first < 0) first = r;
            last = r;
        }
    int left = 0, right = PageColumns - 1;
    if (withinChanges && first >= 0) {
        left = PageColumns;
        right = -1;
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < PageColumns; ++c)
                if (!Same(state_.cells[static_cast<std::size_t>(r * PageColumns + c)], Wanted(page, r * PageColumns + c))) {
                    left = std::min(left, c);
                    right = std::max(right, c);
                }
        if (left == 0 && right == PageColumns - 1) return {};
    }
    // The characters of a row that it shows otherwise: those a move to it
    // spares writing (blanks are erased in a few bytes).
    auto changing = [&](int r) {
        int n = 0;
        for (int c = left; c <= right; ++c) {
            const Cell wanted = Wanted(page, r * PageColumns + c);
            n += !IsBlank(wanted) && !Same(state_.cells[static_cast<std::size_t>(r * PageColumns + c)], wanted);
        }
        return n;
    };
    Move best;
    int bestSpared = 0;
    for (int k = 1; first >= 0 && k <= last - first; ++k) {
        for (int sign : {1, -1}) {
            int spared = 0, top = rows, bottom = -1;
            for (int r = first; r <= last; ++r) {
                const int from = r + sign * k;
                if (from < first || from > last || !RowShows(page, r, from, left, right)) continue;
                spared += changing(r);
                top = std::min(top, std::min(r, from));
                bottom = std::max(bottom, std::max(r, from));
            }
            if (spared > bestSpared) {
                bestSpared = spared;
                best = {top, bottom, sign * k, left, right};
            }
        }
    }
    return best;
}

// The attribute of most of the page's blanks that an erase can give; -1 when none.
int Screen::CommonestBlank(const std::uint8_t* page, int rows) const {
    std::array<int, 256> count{};
    for (int i = 0; i < rows * PageColumns; ++i)
        if (const Cell c = Wanted(page, i); IsBlank(c)) ++count[c.attr];
    int best = -1;
    for (int a = 0; a < 256; ++a) {
        const CellStyle& look = LookOf(a);
        if (count[static_cast<std::size_t>(a)] > 0 && !look.reverse && !look.underline &&
            (best < 0 || count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(best)]))
            best = a;
    }
    return best;
}

const std::string& Screen::Expansions::operator()(int p1, int p2) const {
    const long long key = static_cast<long long>(p1) << 32 | static_cast<unsigned>(p2);
    auto at = made_.find(key);
    if (at == made_.end()) at = made_.emplace(key, Expand(parameterized_, p1, p2)).first;
    return at->second;
}

Screen::Screen(const Capabilities& terminal, bool noColour, const Charset& set)
    : terminal_(terminal), noColour_(noColour), set_(set) {
    for (int b = 0; b < 256; ++b) {
        CellBytes cell = ForCell(set_, terminal_.lines, cp866::Glyph(static_cast<std::uint8_t>(b)));
        Glyph& g = glyphs_[static_cast<std::size_t>(b)];
        g.line = cell.lineDrawing;
        g.blank = !g.line && cell.bytes == " ";
        g.bytes = std::move(cell.bytes);
    }
    UseLook(LookFor(false));
}

Look Screen::LookFor(bool monochrome) const {
    if (monochrome) return Look::MonoAdapter;
    if (noColour_ || terminal_.colours < 8 || terminal_.foreground[7].empty() || terminal_.background[7].empty())
        return Look::Plain;
    return terminal_.colours >= 16 ? Look::Colour16 : Look::Colour8;
}

void Screen::UseLook(Look look) {
    look_ = look;
    for (int a = 0; a < 256; ++a) styles_[static_cast<std::size_t>(a)] = StyleFor(static_cast<std::uint8_t>(a), look);
}

void Screen::DrawRequest(std::string& out, int rows, int columns) {
    out += terminal_.reset + terminal_.clear;
    const std::vector<std::u32string> lines = EnlargeRequest(rows, columns);
    const int top = (rows - static_cast<int>(lines.size())) / 2;
    CellText text(set_, terminal_.lines);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (top + i < 0 || top + i >= rows) continue;
        const int width = static_cast<int>(lines[i].size());
        const int left = columns > width ? (columns - width) / 2 : 0;
        out += Expand(terminal_.moveTo, top + i, left);
        for (int k = 0; k < width && left + k < columns; ++k) text.Append(out, lines[i][static_cast<std::size_t>(k)]);
    }
    text.End(out);
}

void Screen::Draw(std::string& out, const std::uint8_t* page, bool monochrome, int rows, int columns) {
    const PagePlace place = PlacePage(rows, columns);
    if (!place.fits) {
        if (!requestShown_) {
            Frame(*this, state_, out, place, rows, columns).EndLines();
            DrawRequest(out, rows, columns);
        }
        requestShown_ = true;
        valid_ = false;
        return;
    }
    requestShown_ = false;
    if (valid_ && rows == shownRows_ && columns == shownColumns_ && monochrome == shownMonochrome_ &&
        std::memcmp(shownPage_.data(), page, PageBytes) == 0)
        return;
    // Another look gives every cell shown another meaning.
    if (LookFor(monochrome) != look_) {
        UseLook(LookFor(monochrome));
        valid_ = false;
    }
    if (!valid_ || rows != shownRows_ || columns != shownColumns_) {
        // A page that covers the terminal is cleared to its commonest blank,
        // where clearing takes the pen's background.
        const bool covers = terminal_.backColourErase && place.left == 0 && columns == PageColumns && place.rows == rows;
        Frame(*this, state_, out, place, rows, columns).Clear(covers ? CommonestBlank(page, place.rows) : -1);
    }
    // Drawn as it stands, and with the rows that moved scrolled first: the shorter goes.
    std::string drawn;
    drawn.reserve(2 * PageRows * PageColumns);  // a whole frame of text, without growing
    State direct = state_;
    {
        Frame frame(*this, direct, drawn, place, rows, columns);
        for (int r = 0; r < place.rows; ++r) frame.DrawRow(page, r);
        frame.EndLines();
    }
    if (valid_) {
        // The rows moved whole, and within the columns that change, the
        // frame's sides kept still by the terminal's margins.
        for (bool withinChanges : {false, true}) {
            if (withinChanges && (!sideMargins_ || terminal_.sideMargins.empty())) continue;
            const Move move = FindMove(page, place.rows, withinChanges);
            if (move.rows == 0) continue;
            std::string scrolled;
            State moved = state_;
            Frame frame(*this, moved, scrolled, place, rows, columns);
            if (frame.Scroll(move) && [&] {
                    for (int r = 0; r < place.rows; ++r) frame.DrawRow(page, r);
                    frame.EndLines();
                    return scrolled.size() < drawn.size();
                }()) {
                drawn.swap(scrolled);
                direct = moved;
            }
        }
    }
    out += drawn;
    state_ = direct;
    std::memcpy(shownPage_.data(), page, PageBytes);
    shownMonochrome_ = monochrome;
    shownRows_ = rows;
    shownColumns_ = columns;
    valid_ = true;
}

}  // namespace host
