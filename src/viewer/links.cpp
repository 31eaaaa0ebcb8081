// Links as the renderer drew them: runs of cells in the link attribute, found
// over the attribute bytes of rows 2..23, selected, painted and followed.
#include "core/state.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr int CellBytes = 2;
constexpr unsigned PageMoveLines = TextRows - 1;  // one line of the old page stays

// Every search and walk stays within rows 2..23, whatever attributes a
// ScreenDriver supplies.
bool OnTextRows(int offset) { return offset >= cell::SearchLowest && offset <= cell::SearchHighest; }

// The attribute bytes of the text rows, read and painted through one view
// for the length of a search or a walk.
class Attributes {
public:
    [[gnu::always_inline]] Attributes() : link_(Own().palette[LinkAttr]) {}
    std::uint8_t At(int offset) const { return area_.Byte(static_cast<std::uint16_t>(offset)); }
    void Set(int offset, std::uint8_t attribute) const { area_.SetByte(static_cast<std::uint16_t>(offset), attribute); }
    bool IsLink(int offset) const { return At(offset) == link_; }
    std::uint8_t Character(int offset) const { return area_.Byte(static_cast<std::uint16_t>(offset - 1)); }

private:
    const core::WorkView area_;
    const std::uint8_t link_;
};

[[gnu::always_inline]] inline bool LinkSelected() { return core::ViewFlag(core::view::LinkSelected); }

void Select(int offset) {
    Own().linkSelection = static_cast<std::uint16_t>(offset);
    core::SetViewFlag(core::view::LinkSelected);
}

// From the cell after (or before) `from`, the first cell in the frame
// attribute: an end of the row; the bound when none is met.
int RowEnd(int from, int step) {
    const Attributes cells;
    const std::uint8_t frame = Own().palette[FrameAttr];
    int offset = from + step;
    while (OnTextRows(offset + step) && cells.At(offset) != frame) offset += step;
    return offset;
}

// Gives the run of cells from `offset` on whose attribute is `from` the
// attribute `to`; the first cell is recoloured whatever it holds.
void Recolour(int offset, std::uint8_t from, std::uint8_t to) {
    const Attributes cells;
    cells.Set(offset, to);
    for (offset += CellBytes; OnTextRows(offset) && cells.At(offset) == from; offset += CellBytes)
        cells.Set(offset, to);
}

// From a cell of a link, the first cell after the run of link cells.
int AfterLink(int offset) {
    const Attributes cells;
    while (OnTextRows(offset) && cells.IsLink(offset)) offset += CellBytes;
    return offset;
}

// The link's text into the NameBuffer, from its first cell: the characters
// as the cells show them, after translation.
void TakeLinkName(int offset) {
    const Attributes cells;
    while (OnTextRows(offset - CellBytes) && cells.IsLink(offset - CellBytes)) offset -= CellBytes;
    char* name = core::NameBuffer();
    unsigned length = 0;
    for (; length < core::NameLength && OnTextRows(offset) && cells.IsLink(offset); ++length, offset += CellBytes)
        name[length] = static_cast<char>(helpdb::UpperCaseChar(cells.Character(offset)));
    name[length] = 0;
}

}  // namespace

// A start after row 23, column 79 (forward) or before row 2, column 0
// (backward) visits nothing.
void FindLinkForward(int offset) {
    const Attributes cells;
    core::ClearViewFlag(core::view::LinkSelected);
    if (offset < cell::SearchLowest) offset = cell::SearchLowest;
    offset |= 1;  // attribute bytes only
    for (; offset <= cell::SearchHighest; offset += CellBytes) {
        if (cells.IsLink(offset)) {
            Select(offset);
            return;
        }
    }
}

// Selects the first cell of the run it meets.
void FindLinkBackward(int offset) {
    const Attributes cells;
    core::ClearViewFlag(core::view::LinkSelected);
    if (offset > cell::SearchHighest) offset = cell::SearchHighest;
    offset |= 1;
    for (; offset >= cell::SearchLowest; offset -= CellBytes) {
        if (cells.IsLink(offset)) {
            while (OnTextRows(offset - CellBytes) && cells.IsLink(offset - CellBytes)) offset -= CellBytes;
            Select(offset);
            return;
        }
    }
}

void SelectFirstLinkOnPage() { FindLinkForward(cell::PageStart); }
void SelectLastLinkOnPage() { FindLinkBackward(cell::SearchHighest); }

void PaintSelection() {
    const State& v = Own();
    FindLinkForward(v.linkSelection);
    if (LinkSelected()) Recolour(v.linkSelection, v.palette[LinkAttr], v.palette[SelectedAttr]);
}

void UnpaintSelection() {
    const State& v = Own();
    if (LinkSelected() && OnTextRows(v.linkSelection))
        Recolour(v.linkSelection, v.palette[SelectedAttr], v.palette[LinkAttr]);
}

Result Left() {
    FindLinkBackward(Own().linkSelection - CellBytes);
    if (LinkSelected() || core::ViewFlag(core::view::TopOnScreen)) return Result::Continue;
    LineUp();
    FindLinkBackward(cell::TopRowEnd);
    if (!LinkSelected()) SelectFirstLinkOnPage();
    return Result::Continue;
}

Result Right() {
    // After a link that ends at row 23, column 78 this finds nothing.
    FindLinkForward(AfterLink(Own().linkSelection) + CellBytes);
    if (LinkSelected() || core::ViewFlag(core::view::EndOnScreen)) return Result::Continue;
    LineDown();
    FindLinkForward(cell::BottomRowStart);
    if (!LinkSelected()) SelectLastLinkOnPage();
    return Result::Continue;
}

Result Up() {
    if (!LinkSelected()) return Left();
    FindLinkBackward(RowEnd(Own().linkSelection, -CellBytes));
    if (LinkSelected()) return Result::Continue;
    return Left();
}

Result Down() {
    if (!LinkSelected()) return Right();
    FindLinkForward(RowEnd(Own().linkSelection, CellBytes));
    if (LinkSelected()) return Result::Continue;
    return Right();
}

// The moves measure only; the screen is drawn once, at the end.
Result PageDown() {
    State& v = Own();
    if (core::ViewFlag(core::view::EndOnScreen)) {
        RenderPage();
        SelectLastLinkOnPage();
        return Result::Continue;
    }
    for (unsigned i = 0; i < PageMoveLines && !core::ViewFlag(core::view::EndOnScreen); ++i) {
        v.measureOnly = 1;
        LineDown();
        v.measureOnly = 0;
    }
    RenderPage();
    SelectFirstLinkOnPage();
    return Result::Continue;
}

Result PageUp() {
    State& v = Own();
    if (core::ViewFlag(core::view::TopOnScreen)) {
        RenderPage();
        SelectFirstLinkOnPage();
        return Result::Continue;
    }
    for (unsigned i = 0; i < PageMoveLines && !core::ViewFlag(core::view::TopOnScreen); ++i) {
        v.measureOnly = 1;
        LineUp();
        v.measureOnly = 0;
    }
    RenderPage();
    SelectLastLinkOnPage();
    return Result::Continue;
}

Result Home() {
    ShowFromTop();
    return Result::Continue;
}

Result End() {
    if (!core::ViewFlag(core::view::EndOnScreen)) ShowLastPage();
    SelectLastLinkOnPage();
    return Result::Continue;
}

Result FollowLink() {
    if (!LinkSelected()) return Result::Continue;
    PushView();
    TakeLinkName(Own().linkSelection);
    return LookUpAndShow() ? Result::Continue : Result::Leave;
}

}  // namespace viewer
