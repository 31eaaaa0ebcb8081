// The data-file chooser behind F9: the titles of the InfoFile's data files
// listed as links at TextStart, run by the viewer's own key loop with the
// ChooserKeyTable in force; Enter switches data files.
#include "core/beep.h"
#include "core/state.h"
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;

// An entry of the list: link mark, blank, 77 bytes of the title field, text
// mark, line end. It shows on one row and leaves the next one empty.
constexpr std::uint16_t EntrySize = 81;
constexpr std::uint16_t TitleBytes = 77;
constexpr std::uint16_t EntryTitle = 2;
constexpr std::uint16_t EntryTail = EntryTitle + TitleBytes;
// The list must end inside the WorkArea: longer lists are cut.
constexpr std::uint8_t MostEntries = 245;
static_assert(core::work::TextStart + MostEntries * EntrySize <= core::work::Size);
static_assert(core::work::TextStart + (MostEntries + 1) * EntrySize > core::work::Size);
// What a short list leaves below it must read as blank rows.
constexpr std::uint16_t BlankFillStart = core::work::LzssWindow;
constexpr std::uint16_t BlankFillSize = core::work::BlankFillEnd - BlankFillStart + 1;

constexpr unsigned EntriesPerPage = 11;
constexpr unsigned MovesPerPage = 21;
// Left in the ChooserIndex when neither the chosen data file nor the one in
// use could be opened; no list holds that many entries.
constexpr std::uint8_t NoDataFileOpen = 0xFF;
static_assert(NoDataFileOpen >= MostEntries);

std::uint8_t EntryCount() { return core::Min(helpdb::DataFileCount(), MostEntries); }

std::uint16_t EntryStart(unsigned i) { return static_cast<std::uint16_t>(core::work::TextStart + EntrySize * i); }

// One entry from the InfoFile's title field of DataFileRecord i. Bytes after
// the first zero show as blanks, and so do those a short read did not bring.
bool ReadEntry(unsigned i) {
    const std::uint16_t entry = EntryStart(i);
    const std::uint16_t title = static_cast<std::uint16_t>(entry + EntryTitle);
    const core::WorkView area;
    std::uint16_t done = 0;
    if (!helpdb::ReadDataFileTitle(i, core::WorkPtr(title), TitleBytes, done)) return false;
    area.SetWord(entry, core::MakeWord(Blank, helpdb::MarkLink));
    std::uint16_t k = 0;
    while (k < done && k < TitleBytes && area.Byte(static_cast<std::uint16_t>(title + k)) != 0) ++k;
    if (k < done) ++k;  // the zero byte itself stays
    for (; k < TitleBytes; ++k) area.SetByte(static_cast<std::uint16_t>(title + k), Blank);
    area.SetWord(static_cast<std::uint16_t>(entry + EntryTail), core::MakeWord(helpdb::MarkLineEnd, helpdb::MarkText));
    return true;
}

// An InfoFile that names no data file gives no list, as if it could not be
// opened.
bool BuildList() {
    if (!helpdb::OpenInfoFile()) return false;
    const std::uint8_t count = EntryCount();
    if (count == 0) {
        helpdb::CloseInfoFile();
        return false;
    }
    platform::FillBytes(core::WorkPtr(BlankFillStart), Blank, BlankFillSize);
    for (unsigned i = 0; i < count; ++i) {
        if (!ReadEntry(i)) {
            helpdb::CloseInfoFile();
            return false;
        }
    }
    State& v = Own();
    v.textEnd = static_cast<std::uint16_t>(EntryStart(count) - 1);
    v.pageTop = core::work::TextStart;
    helpdb::CloseInfoFile();
    return true;
}

Result ChooserUp() {
    State& v = Own();
    if (v.chooserIndex == 0) return Result::Continue;
    --v.chooserIndex;
    return Up();
}

Result ChooserDown() {
    State& v = Own();
    if (v.chooserIndex + 1 >= EntryCount()) return Result::Continue;
    ++v.chooserIndex;
    return Down();
}

// Single moves, so that they stop at the first or last entry.
Result ChooserPageUp() {
    for (unsigned n = 0; n < MovesPerPage; ++n) ChooserUp();
    return Result::Continue;
}

Result ChooserPageDown() {
    for (unsigned n = 0; n < MovesPerPage; ++n) ChooserDown();
    return Result::Continue;
}

Result ChooserHome() {
    Own().chooserIndex = 0;
    ShowFromTop();
    return Result::Continue;
}

// The last entries fill the page, the last one on row 22.
Result ChooserEnd() {
    State& v = Own();
    const std::uint8_t count = EntryCount();
    v.chooserIndex = static_cast<std::uint8_t>(count - 1);
    if (!core::ViewFlag(core::view::EndOnScreen)) {
        v.pageTop = EntryStart(count > EntriesPerPage ? count - EntriesPerPage : 0);
        RenderPage();
    }
    SelectLastLinkOnPage();
    return Result::Continue;
}

// Back to the view of F9; a failed reload is not passed on.
Result CloseChooser() {
    Own().activeKeyTable = KeyTableId::Main;
    GoBack();
    return Result::Leave;
}

Result ChooseDataFile() {
    State& v = Own();
    v.activeKeyTable = KeyTableId::Main;
    core::NameBuffer()[0] = 0;
    helpdb::CloseDataFile();
    const std::uint8_t chosen = v.chooserIndex;
    const std::uint8_t inUse = helpdb::CurrentDataFile();
    if (!helpdb::SwitchDataFile(chosen)) {
        core::Beep();
        // Once: when the data file in use fails too, no data file is open
        // and the viewer has to end.
        if (!helpdb::SwitchDataFile(inUse)) {
            v.chooserIndex = NoDataFileOpen;
            return Result::Leave;
        }
    }
    v.historyTop = 0;
    SetUpWindow();
    LookUpAndShow();
    return Result::Leave;
}

}  // namespace

// Searched from the top; a zero scan code ends the table.
const KeyEntry ChooserKeyTable[] = {
    {scan::Esc, CloseChooser},
    {scan::Enter, ChooseDataFile},
    {scan::Up, ChooserUp},
    {scan::Down, ChooserDown},
    {scan::F1, ShowBuiltinHelp},
    {scan::PgUp, ChooserPageUp},
    {scan::PgDn, ChooserPageDown},
    {scan::Home, ChooserHome},
    {scan::End, ChooserEnd},
    {0, nullptr},
};

Result ShowDataFileChooser() {
    State& v = Own();
    PushView();
    v.activeKeyTable = KeyTableId::Chooser;
    v.chooserIndex = 0;
    v.linkSelection = cell::PageStart;
    if (!BuildList()) {
        v.activeKeyTable = KeyTableId::Main;
        GoBack();
        return Result::Leave;
    }
    RenderPage();
    RunViewer();
    // Leaving without bit 6 ends the activation with a beep.
    return v.chooserIndex == NoDataFileOpen ? Result::Leave : Result::Continue;
}

}  // namespace viewer
