// F9 with 245 data files: the list of titles read from the InfoFile and
// shown, up to the moment the chooser first waits for a key.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "common.h"
#include "copy/copy.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"

namespace {

void ChooserList(benchmark::State& state) {
    rig::Pc pc;
    bench::OpenHelp(pc, writer::BuildDataFile({.defaultText = bench::HelpText(30), .sections = {}}));
    std::vector<writer::DataFileEntry> files;
    for (unsigned i = 0; i < 245; ++i) files.push_back({"C:\\HELP.HLP", "Data file number " + std::to_string(i)});
    pc.WriteInfo(files);
    viewer::SetUpWindow();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
    bench::FirstWait keys({viewer::scan::Esc});
    pc.machine.SetEventSource(&keys);
    for (auto _ : state) {
        keys.Start();
        if (viewer::ShowDataFileChooser() != viewer::Result::Continue) throw std::runtime_error("the chooser failed");
        state.SetIterationTime(keys.Seconds());
    }
}
BENCHMARK(ChooserList)->UseManualTime();

}  // namespace
