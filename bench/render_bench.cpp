// RenderPage of a full page of help text, and Page Down (21 lines measured
// without drawing, then one render and the first link found).
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"

namespace {

void ShowHelpText(rig::Pc& pc) {
    bench::OpenHelp(pc, writer::BuildDataFile({.defaultText = bench::HelpText(200), .defaultStorage = writer::Storage::Stored, .sections = {}}));
    viewer::SetUpWindow();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
}

void RenderPage(benchmark::State& state) {
    rig::Pc pc;
    ShowHelpText(pc);
    for (auto _ : state) viewer::RenderPage();
}
BENCHMARK(RenderPage);

void PageDown(benchmark::State& state) {
    rig::Pc pc;
    ShowHelpText(pc);
    auto& v = copy::Self().viewer;
    for (auto _ : state) {
        // Back at the top, as the page render there would leave it.
        v.pageTop = core::work::TextStart;
        core::ClearViewFlag(core::view::EndOnScreen);
        viewer::PageDown();
    }
    if (v.pageTop == core::work::TextStart) state.SkipWithError("Page Down did not move");
}
BENCHMARK(PageDown);

}  // namespace
