// LookUpName against data files of 100, 10,000 and 1,000,000 sections, for
// names of 1 to 64 characters and for the file's own last name: the cost
// follows the nodes the walk reads (the name's length and the sibling chains
// it passes), not the size of the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"

namespace {

constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned Base = 36;

unsigned Width(unsigned count) {
    unsigned width = 1;
    for (unsigned long long reach = Base; reach < count; reach *= Base) ++width;
    return width;
}

// Section i is named by its number in base 36, all of one width.
std::string BulkName(unsigned i, unsigned width) {
    std::string name(width, '0');
    for (unsigned at = width; at-- > 0; i /= Base) name[at] = Digits[i % Base];
    return name;
}

// Probe names of 1..64 characters start with a character of their own, so
// that each lies at the end of the first level's chain.
std::string ProbeName(unsigned length) {
    std::string name(length, 'X');
    name[0] = '_';
    return name;
}
constexpr unsigned ProbeLengths[] = {1, 4, 16, 64};

const writer::Bytes& DataFile(unsigned count) {
    static std::map<unsigned, writer::Bytes> built;
    auto found = built.find(count);
    if (found != built.end()) return found->second;
    writer::DataFileSource source;
    source.defaultText = "default";
    source.sections.reserve(count + 4);
    const unsigned width = Width(count);
    for (unsigned i = 0; i < count; ++i) source.sections.push_back({BulkName(i, width), "s", writer::Storage::Stored});
    for (unsigned length : ProbeLengths) source.sections.push_back({ProbeName(length), "probe", writer::Storage::Stored});
    return built.emplace(count, writer::BuildDataFile(source)).first->second;
}

// range(0): sections; range(1): probe length, or 0 for the last bulk name.
// Opens that data file on the PC with the name in the NameBuffer.
std::string PrepareLookUp(const benchmark::State& state, rig::Pc& pc) {
    const unsigned count = static_cast<unsigned>(state.range(0));
    const unsigned length = static_cast<unsigned>(state.range(1));
    const std::string name = length ? ProbeName(length) : BulkName(count - 1, Width(count));
    bench::OpenHelp(pc, DataFile(count));
    std::strcpy(copy::Self().nameBuffer, name.c_str());
    return name;
}

void LookUpName(benchmark::State& state) {
    const unsigned count = static_cast<unsigned>(state.range(0));
    const unsigned length = static_cast<unsigned>(state.range(1));
    rig::Pc pc;
    const std::string name = PrepareLookUp(state, pc);

    auto& calls = pc.controls.FileCalls();
    calls.clear();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
    unsigned nodes = 0;
    for (const auto& call : calls) nodes += call.op == sim::FileOp::Read && call.count == helpdb::NodeSize;
    for (auto _ : state) {
        calls.clear();
        benchmark::DoNotOptimize(viewer::LookUpAndShow());
    }
    state.counters["name_length"] = static_cast<double>(name.size());
    state.counters["nodes_read"] = nodes;
    state.counters["file_bytes"] = static_cast<double>(DataFile(count).size());
    state.SetLabel(length ? "probe name" : "last name of the file");
}

// The walk alone: each lookup's time less that of loading and showing the
// section it found, timed right after it.
void NameWalk(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const unsigned length = static_cast<unsigned>(state.range(1));
    rig::Pc pc;
    const std::string name = PrepareLookUp(state, pc);
    const std::uint16_t history = copy::Self().startup.historySegment;
    for (auto _ : state) {
        pc.controls.FileCalls().clear();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(viewer::LookUpAndShow());
        const auto looked = Clock::now();
        // LoadSection blanks its descriptor; the history slot keeps a copy.
        for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i)
            core::WorkView().SetByte(static_cast<std::uint16_t>(core::work::Descriptor + i), platform::PeekByte(history, i));
        const auto again = Clock::now();
        benchmark::DoNotOptimize(helpdb::LoadSection(viewer::RecordSection));
        viewer::ShowFromTop();
        const auto shown = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>((looked - start) - (shown - again)).count());
    }
    state.counters["name_length"] = static_cast<double>(name.size());
    state.SetLabel(length ? "probe name" : "last name of the file");
}

// What every lookup does after its walk: the section loaded and shown from
// its top. A lookup's time less this is the walk's.
void LoadAndShow(benchmark::State& state) {
    rig::Pc pc;
    bench::OpenHelp(pc, DataFile(100));
    std::strcpy(copy::Self().nameBuffer, ProbeName(1).c_str());
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
    std::uint8_t descriptor[6];
    // LoadSection blanks its descriptor; the history slot keeps a copy.
    const std::uint16_t history = copy::Self().startup.historySegment;
    for (unsigned i = 0; i < 6; ++i) descriptor[i] = platform::PeekByte(history, static_cast<std::uint16_t>(i));
    for (auto _ : state) {
        pc.controls.FileCalls().clear();
        for (unsigned i = 0; i < 6; ++i)
            core::WorkView().SetByte(static_cast<std::uint16_t>(core::work::Descriptor + i), descriptor[i]);
        benchmark::DoNotOptimize(helpdb::LoadSection(viewer::RecordSection));
        viewer::ShowFromTop();
    }
}
BENCHMARK(LoadAndShow);

// The walk's unit: one seek and one read of a 15-byte node through the
// simulated DOS, at the node where the longest probe name ends (near the end
// of the file's tree).
void NodeRead(benchmark::State& state) {
    const unsigned count = static_cast<unsigned>(state.range(0));
    rig::Pc pc;
    bench::OpenHelp(pc, DataFile(count));
    std::strcpy(copy::Self().nameBuffer, ProbeName(64).c_str());
    auto& calls = pc.controls.FileCalls();
    calls.clear();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
    const std::uint16_t handle = copy::Self().helpdb.dataFileHandle;
    std::uint32_t node = 0;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i].op == sim::FileOp::Seek && calls[i + 1].op == sim::FileOp::Read &&
            calls[i + 1].count == helpdb::NodeSize)
            node = calls[i].count;
    for (auto _ : state) {
        calls.clear();
        std::uint16_t got = 0;
        platform::SeekFile(handle, node);
        benchmark::DoNotOptimize(platform::ReadFile(handle, core::WorkPtr(core::work::Node), helpdb::NodeSize, got));
    }
    state.counters["node_offset"] = node;
    state.counters["file_bytes"] = static_cast<double>(DataFile(count).size());
}
BENCHMARK(NodeRead)->Arg(100)->Arg(10000)->Arg(1000000);

void Arguments(benchmark::internal::Benchmark* b) {
    for (long count : {100L, 10000L, 1000000L}) {
        for (unsigned length : ProbeLengths) b->Args({count, static_cast<long>(length)});
        b->Args({count, 0});
    }
}
BENCHMARK(LookUpName)->Apply(Arguments);
// A fixed count: the walk is a small part of each iteration's real time.
BENCHMARK(NameWalk)->Apply(Arguments)->UseManualTime()->Iterations(2000);

}  // namespace
