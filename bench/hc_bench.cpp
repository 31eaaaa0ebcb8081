// The help compiler on large sources: compiling 10,000 and 100,000 sections
// (the time per section stays flat), 100,000 read from a file with the
// memory that takes, and the LZSS coder on the kinds of text it meets.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "common.h"
#include "hc/hc.h"
#include "rig/help_folder.h"

namespace {

// Sections of three lines of Russian text, each linking to the next, behind
// a contents page.
std::string Source(unsigned sections) {
    std::string s = "#default | Содержание\n[S0]\n";
    for (unsigned i = 0; i < sections; ++i) {
        const std::string n = std::to_string(i);
        s += "# S" + n + " | Раздел " + n + "\n";
        for (unsigned line = 0; line < 3; ++line)
            s += "Текст раздела " + n + ", строка " + std::to_string(line) + ": см. [S" +
                 std::to_string((i + 1) % sections) + "] и {важно}.\n";
    }
    return s;
}

void Compile(benchmark::State& state) {
    const unsigned sections = static_cast<unsigned>(state.range(0));
    const std::string source = Source(sections);
    std::size_t data = 0;
    for (auto _ : state) {
        hc::Compiled compiled = hc::Compile(source, "bench.src");
        if (compiled.Failed()) state.SkipWithError("the source does not compile");
        data = compiled.data.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sections));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["source_bytes"] = static_cast<double>(source.size());
    state.counters["data_bytes"] = static_cast<double>(data);
}
BENCHMARK(Compile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// The source read from a file line by line, as velkar-hc reads it, and the
// memory the compile adds at its peak: the most resident memory (reset to
// the present through clear_refs just before) less what was resident then.
void CompileFromFile(benchmark::State& state) {
    const unsigned sections = static_cast<unsigned>(state.range(0));
    const rig::HelpFolder home;
    const std::filesystem::path path = home.folder / "bench.src";
    std::size_t sourceBytes = 0;
    {
        const std::string text = Source(sections);
        sourceBytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    std::size_t data = 0;
    long added = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS:");
        std::ifstream in(path, std::ios::binary);
        hc::Compiled compiled = hc::Compile(in, "bench.src");
        if (compiled.Failed()) state.SkipWithError("the source does not compile");
        data = compiled.data.size();
        added = std::max(added, StatusKilobytes("VmHWM:") - before);
    }
    state.counters["source_bytes"] = static_cast<double>(sourceBytes);
    state.counters["data_bytes"] = static_cast<double>(data);
    state.counters["peak_added_bytes"] = static_cast<double>(added) * 1024;
}
BENCHMARK(CompileFromFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// 16 KB of help text; of indented text, as manual pages are (runs of blanks,
// then words from a small vocabulary); of random letters.
writer::Bytes Text(int kind) {
    constexpr std::size_t Size = 16000;
    std::mt19937 random(7);
    std::string t;
    if (kind == 0) t = bench::HelpText(400);
    static constexpr const char* words[] = {"file ", "the ", "stream ", "--all ", "of ", "output ", "is ", "when "};
    while (t.size() < Size) {
        if (kind == 1) {
            t += std::string(7 * (1 + random() % 2), ' ');
            for (unsigned w = 1 + random() % 8; w > 0; --w) t += words[random() % std::size(words)];
            t += '\r';
        } else {
            t += static_cast<char>('A' + random() % 26);
        }
    }
    t.resize(Size);
    return writer::Bytes(t.begin(), t.end());
}

void LzssEncode(benchmark::State& state) {
    const writer::Bytes text = Text(static_cast<int>(state.range(0)));
    std::size_t coded = 0;
    for (auto _ : state) coded = writer::LzssEncode(text).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["coded_bytes"] = static_cast<double>(coded);
    static constexpr const char* labels[] = {"help text", "indented text", "random letters"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(LzssEncode)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
