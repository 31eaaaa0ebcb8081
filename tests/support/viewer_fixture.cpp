// Viewer test helpers over a loaded copy and its simulated PC.
#include "support/viewer_fixture.h"

#include "copy/copy.h"
#include "core/workarea.h"
#include "viewer/viewer.h"

namespace test {

// Puts tests in front of a drawn viewer without going through a whole program run. PutText writes
// the work area and the viewer state without drawing, and Show then draws from them, so SetUp must
// have loaded a copy and drawn its window first. Screen and SelectedText only read the displayed
// cells back.
void PutText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        core::WorkView().SetByte(static_cast<std::uint16_t>(core::work::TextStart + i), static_cast<std::uint8_t>(text[i]));
    viewer::State& v = copy::Self().viewer;
    // textEnd is the last byte of the text, not the one after it: three characters end at
    // TextStart + 2.
    v.textEnd = static_cast<std::uint16_t>(core::work::TextStart + text.size() - 1);
    v.pageTop = core::work::TextStart;
}

std::string Screen(sim::Machine& m) {
    // The length is passed because the page may hold zero bytes, which would otherwise end the
    // string early.
    return std::string(reinterpret_cast<const char*>(m.DisplayedPage()), core::work::PageBytes);
}

std::string SelectedText(sim::Machine& m, std::uint8_t selected) {
    std::string s;
    for (unsigned r = 0; r < core::work::Rows; ++r)
        for (unsigned c = 0; c < core::work::Columns; ++c)
            if (m.CellAttr(m.ActivePage(), r, c) == selected) s += static_cast<char>(m.CellChar(m.ActivePage(), r, c));
    return s;
}

bool OpenHelp(rig::Pc& pc) {
    if (!rig::OpenHelp(pc)) return false;
    viewer::SetUpWindow();
    return true;
}

void LoadedWindow::SetUp() {
    rig::LoadStartedCopy(pc);
    // The title is emptied before the window is drawn.
    core::WorkView().SetByte(core::work::RecordTitle, 0);
    viewer::SetUpWindow();
}

void LoadedWindow::Show(std::string_view text) {
    PutText(text);
    viewer::ShowFromTop();
}

}  // namespace test
