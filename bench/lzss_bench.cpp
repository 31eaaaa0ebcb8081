// LZSS expansion of 16 KB section texts, beside copies of the same 16 KB:
// on the host (memcpy) and inside the simulated PC (MoveBytes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "core/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "rig.h"

namespace {

namespace work = core::work;
constexpr std::size_t SectionBytes = 16384;

// Help text, which codes to about a third; letters at random, which code to
// nearly their own size (so 14 KB of them, to stay under the coded limit).
std::string Text(int kind) {
    if (kind == 0) return bench::HelpText(400).substr(0, SectionBytes);
    std::mt19937 random(7);
    std::string t(14000, ' ');
    for (char& c : t) c = static_cast<char>('A' + random() % 26);
    return t;
}

void ExpandSection(benchmark::State& state) {
    const std::string text = Text(static_cast<int>(state.range(0)));
    bench::Rig rig;
    const writer::Bytes file =
        writer::BuildDataFile({.defaultText = text, .defaultStorage = writer::Storage::Compressed, .sections = {}});
    const std::uint32_t position = file[0] | (file[1] << 8) | (file[2] << 16) | (std::uint32_t(file[3]) << 24);
    const std::uint16_t coded = static_cast<std::uint16_t>((file[4] | (file[5] << 8)) & helpdb::LengthMask);
    rig.OpenHelp(file);
    const std::uint16_t handle = core::Self().helpdb.dataFileHandle;
    for (auto _ : state) {
        platform::SeekFile(handle, position);
        helpdb::ExpandSection(coded);
    }
    if (core::Self().viewer.textEnd + 1u - work::TextStart != text.size())
        state.SkipWithError("the expansion did not give the whole text");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["coded_bytes"] = coded;
    state.SetLabel(state.range(0) == 0 ? "help text" : "random letters");
}
BENCHMARK(ExpandSection)->Arg(0)->Arg(1);

void MoveBytesInTheSimulatedPc(benchmark::State& state) {
    bench::Rig rig;
    rig.LoadCopy();
    for (auto _ : state) platform::MoveBytes(core::WorkPtr(work::TextStart), core::WorkPtr(work::InputBuffer - SectionBytes), SectionBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SectionBytes));
}
BENCHMARK(MoveBytesInTheSimulatedPc);

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(SectionBytes, 'x'), to(SectionBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), SectionBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SectionBytes));
}
BENCHMARK(Memcpy);

}  // namespace
