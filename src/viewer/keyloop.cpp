// The viewer's key loop: the selected link painted, one key read and looked
// up in the KeyTable in force, its handler run, until one says leave.
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace viewer {

// Searched from the top; a zero scan code ends the table.
const KeyEntry MainKeyTable[] = {
    {scan::Esc, GoBack},
    {scan::Enter, FollowLink},
    {scan::Up, Up},
    {scan::Down, Down},
    {scan::Left, Left},
    {scan::Right, Right},
    {scan::F10, LeaveViewer},
    {scan::F1, ShowBuiltinHelp},
    {scan::PgUp, PageUp},
    {scan::PgDn, PageDown},
    {scan::Home, Home},
    {scan::End, End},
    {scan::F9, ShowDataFileChooser},
    {scan::F8, ShowNameDialog},
    {scan::F5, PrintSection},
    {0, nullptr},
};

const KeyEntry* ActiveKeyTable() {
    return Own().activeKeyTable == KeyTableId::Chooser ? ChooserKeyTable : MainKeyTable;
}

// Only the scan code counts; keys outside the table are read and dropped.
KeyHandler DispatchKey() {
    for (;;) {
        const platform::Key key = platform::ReadKey();
        for (const KeyEntry* entry = ActiveKeyTable(); entry->scan != 0; ++entry)
            if (entry->scan == key.scan) return entry->handler;
    }
}

void RunViewer() {
    for (;;) {
        PaintSelection();
        const KeyHandler handler = DispatchKey();
        UnpaintSelection();
        if (handler() == Result::Leave) return;
    }
}

Result GoBack() {
    State& v = Own();
    std::uint16_t top = 0;
    if (!PopView(top)) {
        core::SetViewFlag(core::view::LeftNormally);
        return Result::Leave;
    }
    v.pageTop = top;
    // A failed reload leaves without bit 6: the activation beeps.
    const std::uint16_t end = helpdb::LoadSection(RecordSection);
    if (end == helpdb::NoSection) return Result::Leave;
    v.textEnd = end;
    RenderPage();
    return Result::Continue;
}

Result LeaveViewer() {
    PushView();
    core::SetViewFlag(core::view::LeftNormally);
    return Result::Leave;
}

}  // namespace viewer
