// The page renderer: the text from PageTop turned into the 22 text rows, and
// the moves of PageTop by a line, to the top (of a section just looked up, too)
// and to the last page.
#include "core/util.h"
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
class TextReader {
public:
    TextReader(const core::WorkView& area, std::uint16_t textEnd) : area_(area), textEnd_(textEnd) {}
    std::uint8_t At(std::uint16_t offset) const {
        if (offset > textEnd_ || offset >= core::work::Size) return Blank;
        return area_.Byte(offset);
    }

private:
    const core::WorkView& area_;
    std::uint16_t textEnd_;
};

static_assert(TextColumns == helpdb::RowCells);

// The palette slot of each look.
constexpr PaletteSlot LookSlot[] = {TextAttr, LinkAttr, AccentAttr};

// Renders one row from p on; returns the offset after the last byte read. In
// MeasureOnly mode it only counts the cells. The cell writer is inlined at
// both its calls: a call with its closure takes more bytes in VELKAR.COM.
std::uint16_t RenderRow(const core::WorkView& area, const State& v, unsigned row, std::uint16_t p) {
    const TextReader text(area, v.textEnd);
    std::uint16_t cell = core::work::Cell(row, FirstTextColumn);
    return helpdb::LayOutRow(
        p, [&](std::uint16_t offset) { return text.At(offset); },
        [&](std::uint8_t c, helpdb::Look look) __attribute__((always_inline)) {
            if (!v.measureOnly)
                area.SetWord(cell, core::MakeWord(v.palette[LookSlot[static_cast<unsigned>(look)]], TranslateChar(v, c)));
            cell = static_cast<std::uint16_t>(cell + 2);
        });
}

// Searching back from `from` to TextStart, the offset just after the
// `count`th line end met; TextStart when fewer lie there.
std::uint16_t AfterLineEnds(int from, unsigned count) {
    const core::WorkView area;
    for (int p = core::Min(from, core::work::Size - 1); p >= core::work::TextStart; --p)
        if (area.Byte(static_cast<std::uint16_t>(p)) == helpdb::MarkLineEnd && --count == 0)
            return static_cast<std::uint16_t>(p + 1);
    return core::work::TextStart;
}

}  // namespace

void RenderPage() {
    State& v = Own();
    core::ClearViewFlag(core::view::EndOnScreen | core::view::TopOnScreen);
    if (v.pageTop == core::work::TextStart) core::SetViewFlag(core::view::TopOnScreen);
    const core::WorkView area;
    std::uint16_t p = v.pageTop;
    for (unsigned row = FirstTextRow; row <= LastTextRow; ++row) p = RenderRow(area, v, row, p);
    if (p > v.textEnd) core::SetViewFlag(core::view::EndOnScreen);
}

void LineDown() {
    State& v = Own();
    const core::WorkView area;
    std::uint16_t p = v.pageTop;
    while (p <= v.textEnd && p < core::work::Size && area.Byte(p) != helpdb::MarkLineEnd) ++p;
    v.pageTop = (p <= v.textEnd && p < core::work::Size) ? static_cast<std::uint16_t>(p + 1)
                                                         : static_cast<std::uint16_t>(v.textEnd + 1);
    RenderPage();
}

void LineUp() {
    State& v = Own();
    // The byte just before PageTop is normally the previous line's end.
    v.pageTop = AfterLineEnds(v.pageTop - 2, 1);
    RenderPage();
}

void ShowFromTop() {
    State& v = Own();
    v.pageTop = core::work::TextStart;
    v.linkSelection = cell::PageStart;
    RenderPage();
}

bool LookUpAndShow() {
    const std::uint16_t end = helpdb::LookUpName(RecordSection);
    if (end == helpdb::NoSection) return false;
    Own().textEnd = end;
    ShowFromTop();
    return true;
}

void ShowLastPage() {
    State& v = Own();
    v.pageTop = AfterLineEnds(v.textEnd, LinesAboveLastPage);
    RenderPage();
}

}  // namespace viewer
