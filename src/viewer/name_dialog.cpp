// The section-name dialog behind F8: a one-line entry box over the page whose
// keys go through its own NameDialogKeyTable; Enter looks the typed name up.
#include "core/state.h"
#include "core/cp866.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t FirstTypedChar = 0x20;  // below it: function keys, Tab, Ctrl and Alt

// Geometry: the box covers rows 11..13, columns 6..73; its shadow falls one
// row down and two columns right.
constexpr unsigned TopRow = 11, FieldRow = 12, BottomRow = 13;
constexpr unsigned LeftColumn = 6, RightColumn = 73;
constexpr unsigned ShadowTop = 12, ShadowBottom = 14, ShadowLeft = 8, ShadowRight = 75;
constexpr unsigned TitleColumn = 25;
constexpr auto TitleUtf8Sized = core::Cp866(u8" Введите нужное имя раздела ");
constexpr auto Title = core::Fit<TitleUtf8Sized.length>(TitleUtf8Sized);
static_assert(Title.length == 28);
// The name lives in columns 8..71, as many cells as the NameBuffer holds;
// columns 7 and 72 belong to the field and stay blank.
constexpr unsigned FieldStart = 7, FieldEnd = 72;
constexpr unsigned FirstNameColumn = 8, LastNameColumn = 71;
static_assert(LastNameColumn - FirstNameColumn + 1 == core::NameLength);

enum class Step : std::uint8_t { Edit, Closed, NameLookedUp, LookUpFailed };

// What an action works on: the key read and the cursor column.
struct Editing {
    platform::Key key;
    unsigned x;
};
using DialogAction = Step (*)(Editing&);
struct [[gnu::packed]] DialogKey {
    std::uint8_t scan;
    DialogAction action;
};

// The characters of the entry field, for the length of one edit.
class Field {
public:
    std::uint8_t At(unsigned column) const { return area_.Byte(core::work::Cell(FieldRow, column)); }
    void Set(unsigned column, std::uint8_t c) const { area_.SetByte(core::work::Cell(FieldRow, column), c); }
    void SetAttr(unsigned column, std::uint8_t attribute) const {
        area_.SetByte(core::work::Attr(FieldRow, column), attribute);
    }

private:
    const core::WorkView area_;
};

void DrawLine(const core::WorkView& area, unsigned row, std::uint8_t left, std::uint8_t right) {
    const State& v = Own();
    area.SetCell(row, LeftColumn, left, v.palette[FrameAttr]);
    for (unsigned c = LeftColumn + 1; c < RightColumn; ++c) area.SetCell(row, c, v.frameChars[Horizontal], v.palette[FrameAttr]);
    area.SetCell(row, RightColumn, right, v.palette[FrameAttr]);
}

void DrawDialog() {
    const State& v = Own();
    const core::WorkView area;
    for (unsigned r = ShadowTop; r <= ShadowBottom; ++r)
        for (unsigned c = ShadowLeft; c <= ShadowRight; ++c) area.SetByte(core::work::Attr(r, c), v.palette[ShadowAttr]);
    DrawLine(area, TopRow, v.frameChars[TopLeft], v.frameChars[TopRight]);
    area.SetCell(FieldRow, LeftColumn, v.frameChars[Vertical], v.palette[FrameAttr]);
    area.SetCell(FieldRow, RightColumn, v.frameChars[Vertical], v.palette[FrameAttr]);
    DrawLine(area, BottomRow, v.frameChars[BottomLeft], v.frameChars[BottomRight]);
    for (unsigned c = FieldStart; c <= FieldEnd; ++c) area.SetCell(FieldRow, c, Blank, v.palette[TextAttr]);
    // Characters only: the title keeps the frame attribute.
    area.SetChars(TopRow, TitleColumn, Title.text, Title.length);
}

// The character at column 71 is lost; at 71 itself ch just replaces it.
void InsertAt(unsigned x, std::uint8_t ch) {
    const Field field;
    for (unsigned c = LastNameColumn; c > x; --c) field.Set(c, field.At(c - 1));
    field.Set(x, ch);
}

Step CursorRight(Editing& e) {
    if (e.x < LastNameColumn) ++e.x;
    return Step::Edit;
}

Step CursorLeft(Editing& e) {
    if (e.x > FirstNameColumn) --e.x;
    return Step::Edit;
}

Step CursorHome(Editing& e) {
    e.x = FirstNameColumn;
    return Step::Edit;
}

// Column 71 is not looked at, so the cursor stays within the name's cells.
Step CursorEnd(Editing& e) {
    const Field field;
    e.x = FirstNameColumn;
    for (unsigned c = LastNameColumn - 1; c >= FirstNameColumn; --c) {
        if (field.At(c) != Blank) {
            e.x = c + 1;
            break;
        }
    }
    return Step::Edit;
}

Step InsertBlank(Editing& e) {
    InsertAt(e.x, Blank);
    return Step::Edit;
}

// Column 72 is always blank, so column 71 becomes blank.
Step DeleteAtCursor(Editing& e) {
    const Field field;
    for (unsigned c = e.x; c <= LastNameColumn; ++c) field.Set(c, field.At(c + 1));
    return Step::Edit;
}

Step DeleteBeforeCursor(Editing& e) {
    if (e.x == FirstNameColumn) return Step::Edit;
    --e.x;
    return DeleteAtCursor(e);
}

Step TypeCharacter(Editing& e) {
    if (e.key.character < FirstTypedChar) return Step::Edit;
    InsertAt(e.x, helpdb::UpperCaseChar(e.key.character));
    return CursorRight(e);
}

Step CloseDialog(Editing&) {
    RenderPage();
    return Step::Closed;
}

// The cells already hold upper-cased characters; only the trailing blanks go.
Step LookUpTypedName(Editing&) {
    const Field field;
    char* name = core::NameBuffer();
    unsigned length = 0;
    for (unsigned i = 0; i < core::NameLength; ++i) {
        name[i] = static_cast<char>(field.At(FirstNameColumn + i));
        if (field.At(FirstNameColumn + i) != Blank) length = i + 1;
    }
    name[length] = 0;
    PushView();
    return LookUpAndShow() ? Step::NameLookedUp : Step::LookUpFailed;
}

// Only the scan code is compared; a zero scan code ends the table and carries
// the default action.
constexpr DialogKey NameDialogKeyTable[] = {
    {scan::Esc, CloseDialog},
    {scan::Ins, InsertBlank},
    {scan::Right, CursorRight},
    {scan::Left, CursorLeft},
    {scan::Del, DeleteAtCursor},
    {scan::Enter, LookUpTypedName},
    {scan::Backspace, DeleteBeforeCursor},
    {scan::Home, CursorHome},
    {scan::End, CursorEnd},
    {0, TypeCharacter},
};

DialogAction ActionFor(std::uint8_t scanCode) {
    const DialogKey* entry = NameDialogKeyTable;
    while (entry->scan != 0 && entry->scan != scanCode) ++entry;
    return entry->action;
}

}  // namespace

Result ShowNameDialog() {
    const State& v = Own();
    DrawDialog();
    Editing e{{0, 0}, FirstNameColumn};
    for (;;) {
        Field().SetAttr(e.x, v.palette[SelectedAttr]);
        e.key = platform::ReadKey();
        Field().SetAttr(e.x, v.palette[TextAttr]);
        switch (ActionFor(e.key.scan)(e)) {
        case Step::Edit: break;
        case Step::Closed:
        case Step::NameLookedUp: return Result::Continue;
        case Step::LookUpFailed: return Result::Leave;
        }
    }
}

}  // namespace viewer
