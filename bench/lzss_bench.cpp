// LZSS expansion of 16 KB section texts, beside the plain decoder of the same
// coded bytes and copies of the same 16 KB: on the host (memcpy) and inside
// the simulated PC (MoveBytes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "plain_lzss.h"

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

// A data file whose default section is the text, compressed.
struct CodedText {
    explicit CodedText(int kind)
        : text(Text(kind)),
          file(writer::BuildDataFile({.defaultText = text, .defaultStorage = writer::Storage::Compressed, .sections = {}})),
          position(file[0] | (file[1] << 8) | (file[2] << 16) | (std::uint32_t(file[3]) << 24)),
          coded(static_cast<std::uint16_t>((file[4] | (file[5] << 8)) & helpdb::LengthMask)) {}
    std::string text;
    writer::Bytes file;
    std::uint32_t position;
    std::uint16_t coded;
};

void Describe(benchmark::State& state, const CodedText& c) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
    state.counters["coded_bytes"] = c.coded;
    state.SetLabel(state.range(0) == 0 ? "help text" : "random letters");
}

void ExpandSection(benchmark::State& state) {
    const CodedText c(static_cast<int>(state.range(0)));
    rig::Pc pc;
    bench::OpenHelp(pc, c.file);
    const std::uint16_t handle = copy::Self().helpdb.dataFileHandle;
    std::uint16_t end = 0;
    for (auto _ : state) {
        platform::SeekFile(handle, c.position);
        end = helpdb::ExpandSection(c.coded);
    }
    if (end + 1u - work::TextStart != c.text.size())
        state.SkipWithError("the expansion did not give the whole text");
    Describe(state, c);
}
BENCHMARK(ExpandSection)->Arg(0)->Arg(1);

void PlainDecoder(benchmark::State& state) {
    const CodedText c(static_cast<int>(state.range(0)));
    const std::uint8_t* coded = c.file.data() + c.position;
    std::vector<std::uint8_t> out(SectionBytes);
    std::size_t produced = 0;
    for (auto _ : state) {
        produced = bench::PlainExpand(coded, c.coded, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced)) != c.text)
        state.SkipWithError("the plain decoder did not give the text");
    Describe(state, c);
}
BENCHMARK(PlainDecoder)->Arg(0)->Arg(1);

// From the WorkArea into a block of DOS memory: source and target apart, as
// the save of the WorkArea moves it.
void MoveBytesInTheSimulatedPc(benchmark::State& state) {
    rig::Pc pc;
    rig::LoadStartedCopy(pc);
    std::uint16_t block = 0;
    if (!platform::AllocateMemory(SectionBytes / 16, block)) throw std::runtime_error("no memory for the copy");
    for (auto _ : state) platform::MoveBytes({0, block}, core::WorkPtr(work::TextStart), SectionBytes);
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
