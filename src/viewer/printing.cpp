// Section printing behind F5: the section shown from its top, its screen
// rows sent to printer 0 one by one, the text scrolled a line at a time until
// its end is on screen; Esc stops it, and the view of F5 comes back.
#include "core/cp866.h"
#include "core/workarea.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t Unprintable = 0x3F;  // "?" for a control character
constexpr std::uint8_t FirstPrintable = 0x20;
constexpr std::uint8_t CarriageReturn = 0x0D, LineFeed = 0x0A;

constexpr std::uint8_t Printer = 0;  // the first parallel port
// INT 17h status: ready is not busy, without time-out, I/O error or paper out.
constexpr std::uint8_t NotBusy = 0x80;
constexpr std::uint8_t PrinterFaults = 0x01 | 0x08 | 0x20;

// Fixed attributes, not Palette slots.
constexpr unsigned MessageRow = 0, MessageColumn = 25;
constexpr std::uint8_t MessageAttr = 0x70;
constexpr auto MessageUtf8Sized = core::Cp866(u8"Идет печать. Прерывание по ESC.");
constexpr auto PrintingMessage = core::Fit<MessageUtf8Sized.length>(MessageUtf8Sized);
static_assert(PrintingMessage.length == 31);
constexpr std::uint8_t MarkLeft = 0x10, MarkRight = 0x11, MarkAttr = 0x0E;
constexpr std::uint8_t Foreground = 0x0F;  // a black background

constexpr unsigned FirstColumn = 0, LastColumn = 79;
constexpr unsigned FirstPrinted = 1, LastPrinted = 78;
// The marked row's own attributes wait in the LZSS window's scratch, which
// nothing reads while a loaded section is printed.
constexpr std::uint16_t SavedRowAttributes = core::work::LzssWindow + 0x400;

bool PrinterReady() {
    const std::uint8_t status = platform::PrinterStatus(Printer);
    return (status & NotBusy) != 0 && (status & PrinterFaults) == 0;
}

// Keyboard and printer in turn until the printer is ready; false on Esc.
// Other keys are thrown away.
bool WaitForPrinter() {
    for (;;) {
        if (platform::KeyWaiting() && platform::ReadKey().scan == scan::Esc) return false;
        if (PrinterReady()) return true;
    }
}

// False when Esc stopped printing: the line stays unfinished.
bool PrintRow(std::uint8_t row) {
    const unsigned last = MarkRow(row);
    for (unsigned k = FirstPrinted; k <= last; ++k) {
        if (!WaitForPrinter()) {
            UnmarkRow(row);
            return false;
        }
        const std::uint8_t c = core::WorkView().Byte(core::work::Cell(row, k));
        platform::PrinterSend(Printer, c < FirstPrintable ? Unprintable : c);
    }
    platform::PrinterSend(Printer, CarriageReturn);
    platform::PrinterSend(Printer, LineFeed);
    UnmarkRow(row);
    return true;
}

void ShowPrintingMessage() {
    const core::WorkView area;
    for (unsigned c = 0; c < core::work::Columns; ++c) area.SetCell(MessageRow, c, Blank, MessageAttr);
    area.SetChars(MessageRow, MessageColumn, PrintingMessage.text, PrintingMessage.length);
}

bool PrintPages() {
    for (std::uint8_t row = FirstTextRow; row <= LastTextRow; ++row)
        if (!PrintRow(row)) return false;
    // The bit is the one the most recent render left.
    while (!core::ViewFlag(core::view::EndOnScreen)) {
        LineDown();
        if (!PrintRow(LastTextRow)) return false;
    }
    return true;
}

}  // namespace

std::uint8_t MarkRow(std::uint8_t row) {
    const core::WorkView area;
    area.SetCell(row, FirstColumn, MarkLeft, MarkAttr);
    area.SetCell(row, LastColumn, MarkRight, MarkAttr);
    std::uint8_t last = FirstPrinted;
    for (unsigned c = FirstPrinted; c <= LastPrinted; ++c) {
        if (area.Byte(core::work::Cell(row, c)) != Blank) last = static_cast<std::uint8_t>(c);
        const std::uint8_t attr = area.Byte(core::work::Attr(row, c));
        area.SetByte(static_cast<std::uint16_t>(SavedRowAttributes + c), attr);
        area.SetByte(core::work::Attr(row, c), attr & Foreground);
    }
    return last;
}

void UnmarkRow(std::uint8_t row) {
    const State& v = Own();
    const core::WorkView area;
    area.SetCell(row, FirstColumn, v.frameChars[Vertical], v.palette[FrameAttr]);
    area.SetCell(row, LastColumn, v.frameChars[Vertical], v.palette[FrameAttr]);
    for (unsigned c = FirstPrinted; c <= LastPrinted; ++c)
        area.SetByte(core::work::Attr(row, c), area.Byte(static_cast<std::uint16_t>(SavedRowAttributes + c)));
}

Result PrintSection() {
    State& v = Own();
    PushView();
    ShowFromTop();
    ShowPrintingMessage();
    PrintPages();
    // The section is still loaded: only the page is drawn again.
    std::uint16_t top = v.pageTop;
    if (PopView(top)) v.pageTop = top;
    DrawStatusLine(false);
    RenderPage();
    return Result::Continue;
}

}  // namespace viewer
