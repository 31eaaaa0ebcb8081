// BIOS video (INT 10h), the equipment list (INT 11h) and the text pages.
#include "platform/sim/internal.h"

namespace sim {

namespace {
// Keeps the text display as plain bytes in the simulated machine's memory: character and attribute
// cells in the video segment, and the mode, width, active page and cursors in the BIOS data area.
// Interrupt calls from the program and direct calls from the host go through the same Machine
// members, so both see one state. A mode must be set before cells are used, because the stored
// mode and column count decide where a cell lies. Pages run from 0 to 7, and the members that set
// or read a cursor or select a page throw on a larger number.
constexpr std::uint8_t TextRows = 25;
constexpr std::uint8_t MaxPages = 8;
constexpr std::uint8_t BlankAttribute = 0x07;
// Equipment word bits 4-5: initial video mode.
constexpr std::uint16_t InitialModeMask = 0x0030;
constexpr std::uint16_t InitialColour80 = 0x0020;
constexpr std::uint16_t InitialMono80 = 0x0030;
// One diskette drive, 80 x 25 colour, one printer (bits 14-15).
constexpr std::uint16_t DefaultEquipment = 0x4001 | InitialColour80;

// A mode not listed counts as 80 columns wide. SetVideoMode stores the result, and later cell
// arithmetic reads that stored byte.
std::uint8_t ColumnsOf(std::uint8_t mode) {
    switch (mode) {
    case 0x00: case 0x01: case 0x04: case 0x05: case 0x0D: case 0x13: return 40;
    default: return 80;
    }
}
bool IsTextMode(std::uint8_t mode) { return mode <= 0x03 || mode == 0x07; }

// Two bytes to a cell: with 80 columns, page 1, row 2, column 3 gives 0x1000 + (2 * 80 + 3) * 2 =
// 0x1146. Row and column are not checked; PutText uses this to ask for row 25 as the end of a
// page.
std::uint16_t CellOffset(const Machine& m, std::uint8_t page, unsigned row, unsigned column) {
    unsigned columns = m.Byte(layout::BiosData, bda::Columns);
    return static_cast<std::uint16_t>(page * PageBytes(m) + (row * columns + column) * 2);
}

void ScrollUp(Machine& m, std::uint8_t page) {
    unsigned columns = m.Byte(layout::BiosData, bda::Columns);
    std::uint16_t seg = m.VideoSegment();
    std::uint16_t base = CellOffset(m, page, 0, 0);
    unsigned rowBytes = columns * 2;
    // Source and destination overlap, so the copy must run from low to high addresses: a byte is
    // read before the row below it is moved over it. At 80 columns this moves 160 * 24 = 3840
    // bytes.
    for (unsigned i = 0; i < rowBytes * (TextRows - 1u); ++i)
        m.SetByte(seg, static_cast<std::uint16_t>(base + i), m.Byte(seg, static_cast<std::uint16_t>(base + rowBytes + i)));
    for (unsigned c = 0; c < columns; ++c) {
        std::uint16_t at = CellOffset(m, page, TextRows - 1, c);
        m.SetByte(seg, at, ' ');
        m.SetByte(seg, static_cast<std::uint16_t>(at + 1), BlankAttribute);
    }
}

// Writes `count` copies of a character (and the attribute, unless keepAttribute)
// from the cursor on, without moving it.
void WriteAtCursor(Machine& m, std::uint8_t page, std::uint8_t c, std::uint8_t attribute, unsigned count,
                   bool keepAttribute) {
    std::uint16_t cursor = m.Cursor(page);
    std::uint16_t at = CellOffset(m, page, Hi(cursor), Lo(cursor));
    std::uint16_t seg = m.VideoSegment();
    // Rows lie end to end, so a run longer than the rest of the row goes on in the next one. A
    // count of 0 writes nothing.
    for (unsigned i = 0; i < count; ++i, at = static_cast<std::uint16_t>(at + 2)) {
        m.SetByte(seg, at, c);
        if (!keepAttribute) m.SetByte(seg, static_cast<std::uint16_t>(at + 1), attribute);
    }
}

// Functions 02h, 03h, 05h and 08h check the page themselves, so a bad number from the program is
// passed over or replaced and does not reach the Machine members that throw.
FarPtr VideoService(Machine& m) {
    Cpu& cpu = m.cpu();
    std::uint8_t page = Hi(cpu.bx);
    switch (Hi(cpu.ax)) {
    case 0x00:  // set video mode
        m.SetVideoMode(static_cast<std::uint8_t>(Lo(cpu.ax) & 0x7F));
        break;
    case 0x01:  // set cursor shape
        m.SetWord(layout::BiosData, bda::CursorShape, cpu.cx);
        break;
    case 0x02:  // set cursor position
        if (page < MaxPages) m.SetCursor(page, Hi(cpu.dx), Lo(cpu.dx));
        break;
    case 0x03:  // read cursor position and shape
        cpu.dx = page < MaxPages ? m.Cursor(page) : 0;
        cpu.cx = m.Word(layout::BiosData, bda::CursorShape);
        break;
    case 0x05:  // select active display page
        if (Lo(cpu.ax) < MaxPages) m.SetActivePage(Lo(cpu.ax));
        break;
    case 0x08: {  // read character and attribute at cursor
        if (page >= MaxPages) page = 0;
        std::uint16_t cursor = m.Cursor(page);
        std::uint16_t at = CellOffset(m, page, Hi(cursor), Lo(cursor));
        // The cell is read as a little-endian word, which puts the character in AL and the
        // attribute in AH.
        cpu.ax = m.Word(m.VideoSegment(), at);
        break;
    }
    case 0x09:  // write character and attribute at cursor
        WriteAtCursor(m, page, Lo(cpu.ax), Lo(cpu.bx), cpu.cx, false);
        break;
    case 0x0A:  // write character at cursor
        WriteAtCursor(m, page, Lo(cpu.ax), 0, cpu.cx, true);
        break;
    case 0x0E:  // teletype output
        // Goes to the active page, whatever page BH holds.
        Teletype(m, Lo(cpu.ax));
        break;
    case 0x0F:  // get video state
        SetLo(cpu.ax, m.VideoMode());
        SetHi(cpu.ax, m.Byte(layout::BiosData, bda::Columns));
        SetHi(cpu.bx, m.ActivePage());
        break;
    default:
        Unhandled("INT 10h", cpu.ax);
    }
    return m.Iret();
}

FarPtr EquipmentService(Machine& m) {
    m.cpu().ax = m.EquipmentWord();
    return m.Iret();
}
}  // namespace

void InstallBiosVideo(Machine& m) {
    m.EquipmentWord() = DefaultEquipment;
    m.SetWord(layout::BiosData, bda::CursorShape, 0x0607);
    m.SetByte(layout::BiosData, bda::Rows, TextRows - 1);
    m.SetVideoMode(0x07);  // both segments start blank
    // A mode set blanks the segment its own mode selects. Mode 3 has to come last, as it is the
    // state the machine starts in.
    m.SetVideoMode(0x03);
    m.AddRoutineAt(BiosRoutine(0x10), VideoService);
    m.AddRoutineAt(BiosRoutine(0x11), EquipmentService);
    m.SetVector(0x10, BiosRoutine(0x10));
    m.SetVector(0x11, BiosRoutine(0x11));
}

// 25 rows take 2000 bytes at 40 columns and 4000 at 80; a page is rounded up to 2048 or 4096.
std::uint16_t PageBytes(const Machine& m) {
    return m.Byte(layout::BiosData, bda::Columns) == 40 ? 0x0800 : 0x1000;
}

// Stores the character byte alone, so the cell keeps its attribute. At row 24, column 79 of an
// 80-column screen a letter is stored, the column wraps to 0, the row becomes 25, the page scrolls
// and the cursor ends at row 24, column 0.
void Teletype(Machine& m, std::uint8_t c) {
    std::uint8_t page = m.ActivePage();
    std::uint16_t cursor = m.Cursor(page);
    unsigned row = Hi(cursor), column = Lo(cursor);
    unsigned columns = m.Byte(layout::BiosData, bda::Columns);
    switch (c) {
    case 0x07: break;  // bell: the model's console does not ring
    // Backspace moves the cursor without erasing and stops at column 0.
    case 0x08: if (column > 0) --column; break;
    case 0x0A: ++row; break;
    case 0x0D: column = 0; break;
    default:
        m.SetByte(m.VideoSegment(), CellOffset(m, page, row, column), c);
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
    if (row >= TextRows) {
        ScrollUp(m, page);
        row = TextRows - 1;
    }
    m.SetCursor(page, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

void Machine::SetMonochrome(bool mono) {
    // Bits outside 4-5 survive: 0x4021 becomes 0x4031 for monochrome.
    EquipmentWord() = static_cast<std::uint16_t>((EquipmentWord() & ~InitialModeMask) |
                                                 (mono ? InitialMono80 : InitialColour80));
    SetVideoMode(mono ? 0x07 : 0x03);
}

std::uint16_t& Machine::EquipmentWord() {
    return *reinterpret_cast<std::uint16_t*>(Linear(LinearOf(layout::BiosData, bda::Equipment)));
}

// The order matters: VideoSegment reads the mode byte and PageBytes reads the column byte, so both
// are stored before those are called.
void Machine::SetVideoMode(std::uint8_t mode) {
    SetByte(layout::BiosData, bda::VideoMode, mode);
    SetByte(layout::BiosData, bda::Columns, ColumnsOf(mode));
    SetWord(layout::BiosData, bda::PageSize, PageBytes(*this));
    SetWord(layout::BiosData, bda::PageStart, 0);
    SetByte(layout::BiosData, bda::ActivePage, 0);
    for (std::uint8_t p = 0; p < MaxPages; ++p) SetCursor(p, 0, 0);
    if (IsTextMode(mode)) {
        std::uint8_t* cells = Linear(static_cast<std::uint32_t>(VideoSegment()) << 4);
        // 0x8000 bytes hold eight 80-column pages of 0x1000 each. Graphics modes leave video
        // memory as it was.
        for (unsigned i = 0; i < 0x8000; i += 2) {
            cells[i] = ' ';
            cells[i + 1] = BlankAttribute;
        }
    }
}

std::uint8_t Machine::VideoMode() const { return Byte(layout::BiosData, bda::VideoMode); }

void Machine::SetActivePage(std::uint8_t page) {
    if (page >= MaxPages) throw Fault("no display page " + std::to_string(page));
    SetByte(layout::BiosData, bda::ActivePage, page);
    SetWord(layout::BiosData, bda::PageStart, static_cast<std::uint16_t>(page * PageBytes(*this)));
}

std::uint8_t Machine::ActivePage() const { return Byte(layout::BiosData, bda::ActivePage); }

// The column goes in the low byte and the row in the high one, so Cursor returns row 5, column 10
// as 0x050A, the layout DX has in INT 10h functions 02h and 03h.
void Machine::SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    if (page >= MaxPages) throw Fault("no display page " + std::to_string(page));
    SetByte(layout::BiosData, static_cast<std::uint16_t>(bda::CursorPositions + page * 2), column);
    SetByte(layout::BiosData, static_cast<std::uint16_t>(bda::CursorPositions + page * 2 + 1), row);
}

std::uint16_t Machine::Cursor(std::uint8_t page) const {
    if (page >= MaxPages) throw Fault("no display page " + std::to_string(page));
    return Word(layout::BiosData, static_cast<std::uint16_t>(bda::CursorPositions + page * 2));
}

std::uint16_t Machine::VideoSegment() const {
    return VideoMode() == 0x07 ? layout::MonoVideo : layout::ColourVideo;
}

// Text goes on into the next row at the right edge, and the cursor plays no part. Page 0 at 80
// columns ends at 25 * 160 = 0xFA0; a character due there throws, after those before it have been
// written.
void Machine::PutText(std::uint8_t page, unsigned row, unsigned column, std::string_view cp866,
                      std::uint8_t attribute) {
    std::uint16_t at = CellOffset(*this, page, row, column);
    std::uint16_t end = CellOffset(*this, page, TextRows, 0);
    for (char c : cp866) {
        if (at >= end) throw Fault("text runs off the page");
        SetByte(VideoSegment(), at, static_cast<std::uint8_t>(c));
        SetByte(VideoSegment(), static_cast<std::uint16_t>(at + 1), attribute);
        at = static_cast<std::uint16_t>(at + 2);
    }
}

std::uint8_t Machine::CellChar(std::uint8_t page, unsigned row, unsigned column) const {
    return Byte(VideoSegment(), CellOffset(*this, page, row, column));
}

std::uint8_t Machine::CellAttr(std::uint8_t page, unsigned row, unsigned column) const {
    return Byte(VideoSegment(), static_cast<std::uint16_t>(CellOffset(*this, page, row, column) + 1));
}

std::string Machine::RowText(std::uint8_t page, unsigned row) const {
    std::string text;
    for (unsigned c = 0; c < 80; ++c) text += static_cast<char>(CellChar(page, row, c));
    return text;
}

// Points into machine memory at the stored page start, so fetch it again after a page or mode
// change.
const std::uint8_t* Machine::DisplayedPage() {
    return Linear(LinearOf(VideoSegment(), Word(layout::BiosData, bda::PageStart)));
}

}  // namespace sim
