// Bytes that velkar sends to the terminal (the host's screen code, drawing
// only what changed) for one Page Down, against a full redraw of the same
// page, on an xterm-256color terminal of 80 x 25.
#include <benchmark/benchmark.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "host/capabilities.h"
#include "host/charset.h"
#include "host/screen.h"
#include "viewer/viewer.h"

namespace {

constexpr int Rows = 25, Columns = 80;

host::Capabilities Xterm() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    host::UseLocaleCharset();
    auto xterm = host::Capabilities::FromTerminfo("xterm-256color");
    if (!xterm) throw std::runtime_error("no terminfo entry for xterm-256color");
    return *xterm;
}

void ShowHelpText(rig::Pc& pc) {
    bench::OpenHelp(pc, writer::BuildDataFile({.defaultText = bench::HelpText(200), .defaultStorage = writer::Storage::Stored, .sections = {}}));
    viewer::SetUpWindow();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
}

// Each iteration: Page Down and draw, Home and draw.
void TerminalPageDown(benchmark::State& state) {
    rig::Pc pc;
    ShowHelpText(pc);
    host::Screen screen(Xterm(), false);
    std::string out;
    auto draw = [&] {
        viewer::PaintSelection();  // as the key loop shows the page
        screen.Draw(out, pc.machine.DisplayedPage(), false, Rows, Columns);
        viewer::UnpaintSelection();
    };
    draw();
    out.clear();
    double bytes = 0;
    for (auto _ : state) {
        viewer::PageDown();
        draw();
        viewer::Home();
        draw();
        bytes += static_cast<double>(out.size());
        out.clear();
    }
    state.counters["bytes_per_move"] = bytes / (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(TerminalPageDown);

void TerminalFullRedraw(benchmark::State& state) {
    rig::Pc pc;
    ShowHelpText(pc);
    host::Screen screen(Xterm(), false);
    viewer::PaintSelection();
    std::string out;
    double bytes = 0;
    for (auto _ : state) {
        // The terminal is cleared and every cell sent again, as after a resize.
        screen.Invalidate();
        screen.Draw(out, pc.machine.DisplayedPage(), false, Rows, Columns);
        bytes += static_cast<double>(out.size());
        out.clear();
    }
    state.counters["bytes_per_redraw"] = bytes / static_cast<double>(state.iterations());
}
BENCHMARK(TerminalFullRedraw);

}  // namespace
