// The page renderer: the text from PageTop turned into the 22 text rows, and
// the moves of PageTop by a line, to the top (of a section just looked up, too)
// and to the last page.
#include "core/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "helpdb/text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr unsigned LinesAboveLastPage = TextRows + 1;  // 23rd line end from the end

// Nothing past the text shows through, and nothing outside the WorkArea is
// read: every byte after TextEnd reads as a blank.
std::uint8_t TextByte(std::uint16_t offset) {
    if (offset > core::Self().viewer.textEnd || offset >= core::work::Size) return Blank;
    return core::WorkByte(offset);
}

static_assert(TextColumns == helpdb::RowCells);

// The palette slot of each look.
constexpr PaletteSlot LookSlot[] = {TextAttr, LinkAttr, AccentAttr};

// Renders one row from p on; returns the offset after the last byte read.
std::uint16_t RenderRow(unsigned row, std::uint16_t p) {
    std::uint16_t cell = core::work::Cell(row, FirstTextColumn);
    return helpdb::LayOutRow(p, TextByte, [&](std::uint8_t c, helpdb::Look look) {
        const State& v = core::Self().viewer;
        if (!v.measureOnly) {
            core::SetWorkByte(cell, TranslateChar(c));
            core::SetWorkByte(cell + 1, v.palette[LookSlot[static_cast<unsigned>(look)]]);
        }
        cell += 2;
    });
}

}  // namespace

void RenderPage() {
    State& v = core::Self().viewer;
    core::ClearViewFlag(core::view::EndOnScreen | core::view::TopOnScreen);
    if (v.pageTop == core::work::TextStart) core::SetViewFlag(core::view::TopOnScreen);
    std::uint16_t p = v.pageTop;
    for (unsigned row = FirstTextRow; row <= LastTextRow; ++row) p = RenderRow(row, p);
    if (p > v.textEnd) core::SetViewFlag(core::view::EndOnScreen);
}

void LineDown() {
    State& v = core::Self().viewer;
    std::uint16_t p = v.pageTop;
    while (p <= v.textEnd && p < core::work::Size && core::WorkByte(p) != helpdb::MarkLineEnd) ++p;
    v.pageTop = (p <= v.textEnd && p < core::work::Size) ? static_cast<std::uint16_t>(p + 1)
                                                         : static_cast<std::uint16_t>(v.textEnd + 1);
    RenderPage();
}

void LineUp() {
    State& v = core::Self().viewer;
    std::uint16_t top = core::work::TextStart;
    // The byte just before PageTop is normally the previous line's end.
    for (int p = static_cast<int>(v.pageTop) - 2; p >= static_cast<int>(core::work::TextStart); --p) {
        if (p < core::work::Size && core::WorkByte(static_cast<std::uint16_t>(p)) == helpdb::MarkLineEnd) {
            top = static_cast<std::uint16_t>(p + 1);
            break;
        }
    }
    v.pageTop = top;
    RenderPage();
}

void ShowFromTop() {
    State& v = core::Self().viewer;
    v.pageTop = core::work::TextStart;
    v.linkSelection = cell::PageStart;
    RenderPage();
}

bool LookUpAndShow() {
    if (!helpdb::LookUpName(RecordSection)) return false;
    ShowFromTop();
    return true;
}

void ShowLastPage() {
    State& v = core::Self().viewer;
    std::uint16_t top = core::work::TextStart;
    unsigned lineEnds = 0;
    for (int p = static_cast<int>(v.textEnd); p >= static_cast<int>(core::work::TextStart); --p) {
        if (p < core::work::Size && core::WorkByte(static_cast<std::uint16_t>(p)) == helpdb::MarkLineEnd &&
            ++lineEnds == LinesAboveLastPage) {
            top = static_cast<std::uint16_t>(p + 1);
            break;
        }
    }
    v.pageTop = top;
    RenderPage();
}

}  // namespace viewer
