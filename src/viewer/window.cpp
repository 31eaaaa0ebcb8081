// The look of the screen: Palette, FrameChars, FillCell, StatusLine, the
// output TranslationTable taken from a ScreenDriver, and the window's frame.
#include "core/constants.h"
#include "core/cp866.h"
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;

// The defaults of the FrameChars: the codes looked up in a driver's table.
constexpr std::uint8_t DefaultFrameChars[6] = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

// ScreenDriver, reached through INT 81h.
constexpr std::uint16_t LowestEntryOffset = 0x100;
constexpr std::uint8_t DriverMark[2] = {0x43, 0x50};  // "CP" just before the entry point
constexpr std::uint8_t StatusTableUsable = 0x20;      // status bit 5
constexpr std::uint8_t CapabilityTableUsable = 0x08;  // capability bit 3
constexpr std::uint16_t ColourBlockOffset = 0x5A;     // after the entry point
constexpr std::uint16_t TranslationTableSize = 256;

// Colour block byte each Palette slot is taken from.
struct ColourSource {
    PaletteSlot slot;
    std::uint8_t index;
};
// ShadowAttr is the one slot without an entry, since TakeDriverColours gives it the fixed
// DriverShadowAttr instead.
constexpr ColourSource ColourMap[] = {
    {StatusAttr, 6}, {TextAttr, 5},     {FrameAttr, 0},   {LinkAttr, 2},
    {AccentAttr, 1}, {SelectedAttr, 4}, {HelpBoxAttr, 10},
};
// The same byte as TextAttr's, so the filled background and the text rows share one attribute.
constexpr std::uint8_t FillColourIndex = 5;
constexpr std::uint8_t DriverShadowAttr = 0x07;

constexpr unsigned LastColumn = core::work::Columns - 1;
constexpr unsigned TitleRow = 1, BottomRow = 24;
constexpr unsigned CentreColumn = 39;
constexpr unsigned LongestTitle = helpdb::RecordTitleSize - 1;  // 77

// The StatusLine: this text, then blanks to the end of the row.
constexpr auto StatusUtf8Sized = core::Cp866(u8" F1 - Помощь │ VELKAR");
constexpr auto StatusText = core::Fit<StatusUtf8Sized.length>(StatusUtf8Sized);

// Tries the driver's table; true when it was taken.
bool TakeDriverTable(platform::FarPtr entry) {
    State& v = Own();
    const platform::ScreenDriverAnswer answer = platform::QueryScreenDriver();
    // Both bits are needed. On false nothing has been copied, so the translation table and the
    // frame characters stay as they were.
    if ((answer.status & StatusTableUsable) == 0 || (answer.capability & CapabilityTableUsable) == 0)
        return false;
    platform::MoveBytes(core::BlockPtr(v.translationTable), {answer.tableOffset, entry.segment},
                        TranslationTableSize);
    // The lookup starts from the default codes, not from what frameChars holds now, so a character
    // that is already translated can't be translated twice. The double corner 0xC9, for example,
    // becomes translationTable[0xC9].
    for (unsigned slot = 0; slot < core::ArraySize(DefaultFrameChars); ++slot)
        v.frameChars[slot] = v.translationTable[DefaultFrameChars[slot]];
    return true;
}

// Reads the driver's memory directly and doesn't depend on its table. For an entry offset of 0x100
// the block starts at 0x15A, and LinkAttr, index 2, comes from 0x15C.
void TakeDriverColours(platform::FarPtr entry) {
    State& v = Own();
    const std::uint16_t block = static_cast<std::uint16_t>(entry.offset + ColourBlockOffset);
    for (const ColourSource& source : ColourMap)
        v.palette[source.slot] = platform::PeekByte(entry.segment, static_cast<std::uint16_t>(block + source.index));
    v.fillAttribute = platform::PeekByte(entry.segment, static_cast<std::uint16_t>(block + FillColourIndex));
    v.palette[ShadowAttr] = DriverShadowAttr;
}

void UseScreenDriver() {
    // An interrupt vector lies in segment 0 as an offset word followed by a segment word, hence
    // the + 2.
    constexpr std::uint16_t Vector = core::vector::Address(core::vector::ScreenDriver);
    const platform::FarPtr entry = {platform::PeekWord(0, Vector), platform::PeekWord(0, Vector + 2)};
    // This turns away an unset, zero vector and also keeps the two subtractions below from
    // wrapping: the lowest offset accepted, 0x100, has its mark at 0xFE and 0xFF.
    if (entry.offset < LowestEntryOffset) return;
    // The mark has to match before TakeDriverTable queries the driver; otherwise the call would go
    // to whatever handler owns the vector.
    if (platform::PeekByte(entry.segment, static_cast<std::uint16_t>(entry.offset - 2)) != DriverMark[0] ||
        platform::PeekByte(entry.segment, static_cast<std::uint16_t>(entry.offset - 1)) != DriverMark[1])
        return;
    // Translation is switched on only once the table is filled, while the colours are taken even
    // when the table is refused.
    if (TakeDriverTable(entry)) Own().translationActive = 1;
    TakeDriverColours(entry);
}

// The frame characters are written without TranslateChar, because TakeDriverTable has already put
// them through the table.
void DrawFrame(const core::WorkView& area) {
    const State& v = Own();
    const std::uint8_t attr = v.palette[FrameAttr];
    area.SetCell(TitleRow, 0, v.frameChars[TopLeft], attr);
    area.SetCell(TitleRow, LastColumn, v.frameChars[TopRight], attr);
    area.SetCell(BottomRow, 0, v.frameChars[BottomLeft], attr);
    area.SetCell(BottomRow, LastColumn, v.frameChars[BottomRight], attr);
    for (unsigned c = 1; c < LastColumn; ++c) {
        area.SetCell(TitleRow, c, v.frameChars[Horizontal], attr);
        area.SetCell(BottomRow, c, v.frameChars[Horizontal], attr);
    }
    for (unsigned r = FirstTextRow; r <= LastTextRow; ++r) {
        area.SetCell(r, 0, v.frameChars[Vertical], attr);
        area.SetCell(r, LastColumn, v.frameChars[Vertical], attr);
    }
}

// Characters only: the cells keep the frame attribute. A title without its
// terminator is cut at 77 characters, which still fits row 1.
void DrawTitle(const core::WorkView& area) {
    unsigned length = 0;
    while (length < LongestTitle && area.Byte(static_cast<std::uint16_t>(core::work::RecordTitle + length)) != 0)
        ++length;
    if (length == 0) return;
    // Centres the title together with a blank on each side. Ten characters give start 34, the
    // title in columns 35 to 44 and blanks at 34 and 45. The limit of 77 gives start 0; a longer
    // title would take the unsigned subtraction below zero.
    const unsigned start = CentreColumn - (length + 1) / 2;
    area.SetByte(core::work::Cell(TitleRow, start), Blank);
    for (unsigned i = 0; i < length; ++i)
        area.SetByte(core::work::Cell(TitleRow, start + 1 + i),
                     area.Byte(static_cast<std::uint16_t>(core::work::RecordTitle + i)));
    area.SetByte(core::work::Cell(TitleRow, start + length + 1), Blank);
}

}  // namespace

std::uint8_t TranslateChar(std::uint8_t c) { return TranslateChar(Own(), c); }

void SetUpWindow() {
    State& v = Own();
    // The backup must come before UseScreenDriver, which overwrites both arrays. Running this
    // again without RestorePalette in between would save the driver's values over the originals.
    core::MoveBytes(v.paletteBackup, v.palette, sizeof v.palette);
    core::MoveBytes(v.paletteBackup + sizeof v.palette, v.frameChars, sizeof v.frameChars);
    // UseScreenDriver only ever sets the flag, so one left from an earlier set-up has to be
    // cleared here.
    v.translationActive = 0;
    UseScreenDriver();

    const core::WorkView area;
    const std::uint16_t fill = core::MakeWord(v.fillAttribute, TranslateChar(v, Blank));
    // The fill covers the whole page, so it goes first; the title goes last because it overwrites
    // part of the frame's top line.
    for (std::uint16_t cell = 0; cell < core::work::PageBytes; cell += 2) area.SetWord(cell, fill);
    DrawStatusLine(true);
    DrawFrame(area);
    DrawTitle(area);
    platform::SelectPage(0);
}

void DrawStatusLine(bool translated) {
    const State& v = Own();
    const core::WorkView area;
    for (unsigned c = 0; c < core::work::Columns; ++c) {
        // Blanks pad the text to the full 80 columns, so whatever stood in row 0, such as the
        // printing message, is wholly replaced.
        const std::uint8_t character = c < StatusText.length ? static_cast<std::uint8_t>(StatusText.text[c]) : Blank;
        area.SetCell(0, c, translated ? TranslateChar(v, character) : character, v.palette[StatusAttr]);
    }
}

// Changes the variables only; cells already drawn keep their look until they are drawn again.
void RestorePalette() {
    State& v = Own();
    core::MoveBytes(v.palette, v.paletteBackup, sizeof v.palette);
    core::MoveBytes(v.frameChars, v.paletteBackup + sizeof v.palette, sizeof v.frameChars);
}

}  // namespace viewer
