// The page renderer: the text from PageTop turned into the 22 text rows, and
// the moves of PageTop by a line, to the top (of a section just looked up, too)
// and to the last page.
#include "core/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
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

// One hexadecimal digit: 0..9, A..F and a..f.
std::uint8_t HexValue(std::uint8_t digit) {
    std::int8_t value = static_cast<std::int8_t>(helpdb::UpperCaseChar(digit) - 0x30);
    if (value > 9) value = static_cast<std::int8_t>(value - 7);
    return static_cast<std::uint8_t>(value);
}

class RowWriter {
public:
    explicit RowWriter(unsigned row) : row_(row) {}
    void Put(std::uint8_t character, std::uint8_t attribute) {
        if (!core::Self().viewer.measureOnly) {
            const unsigned column = FirstTextColumn + written_;
            core::SetWorkByte(core::work::Cell(row_, column), TranslateChar(character));
            core::SetWorkByte(core::work::Attr(row_, column), attribute);
        }
        ++written_;
    }
    bool Full() const { return written_ == TextColumns; }

private:
    unsigned row_;
    unsigned written_ = 0;
};

// Renders one row from p on; returns the offset after the last byte read.
std::uint16_t RenderRow(unsigned row, std::uint16_t p) {
    const std::uint8_t* palette = core::Self().viewer.palette;
    RowWriter out(row);
    std::uint8_t attribute = palette[TextAttr];
    for (;;) {
        std::uint8_t c = TextByte(p++);
        switch (c) {
        case helpdb::MarkText:
        case helpdb::MarkTextAlt: attribute = palette[TextAttr]; continue;
        case helpdb::MarkLink: attribute = palette[LinkAttr]; continue;
        case helpdb::MarkAccent: attribute = palette[AccentAttr]; continue;
        case helpdb::MarkLineEnd:
            while (!out.Full()) out.Put(Blank, palette[TextAttr]);
            return p;
        case helpdb::MarkHex: {
            const std::uint8_t high = HexValue(TextByte(p++));
            const std::uint8_t low = HexValue(TextByte(p++));
            c = static_cast<std::uint8_t>(high * 16 + low);
            break;
        }
        default: break;
        }
        // The 78th character of a row is lost and ends the row.
        if (out.Full()) return p;
        out.Put(c, attribute);
    }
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
