// One whole activation in the direct mode, from the program's start to its
// first page shown (the moment it first waits for a key): start-up, the
// InfoFile, the save of the WorkArea, the data file, the window, the lookup
// and the first render.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "common.h"
#include "viewer/viewer.h"

namespace {

void DirectActivation(benchmark::State& state) {
    rig::Pc pc;
    writer::DataFileSource source{.defaultText = bench::HelpText(30), .sections = {}};
    for (unsigned i = 0; i < 97; ++i)
        source.sections.push_back({"SECTION" + std::to_string(i), bench::HelpText(20 + i % 40)});
    pc.WriteHelpHome(source);
    bench::FirstWait keys({viewer::scan::F10});
    pc.machine.SetEventSource(&keys);
    for (auto _ : state) {
        keys.Start();
        const auto run = pc.machine.Run("/SSECTION42");
        if (run.kind != sim::RunResult::Kind::Exited) throw std::runtime_error("the program did not end");
        state.SetIterationTime(keys.Seconds());
    }
}
BENCHMARK(DirectActivation)->UseManualTime();

}  // namespace
