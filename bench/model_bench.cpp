// The monitor's model of the program's screen on a flood of output as a
// build log looks: lines of 79 characters, one in ten in colour, the same
// text that bench/monitor/flood.sh sends through velkar /R.
#include <benchmark/benchmark.h>

#include <string>

#include "host/monitor/model.h"

namespace {

std::string BuildLog(std::size_t bytes) {
    std::string plain;
    for (int i = 0; i < 79; ++i) plain += static_cast<char>(0x20 + (i * 7) % 95);
    std::string coloured = "\x1b[1;32mok\x1b[0m ";
    coloured.append(plain, 0, 70);
    coloured += " \x1b[33mwarn\x1b[0m";
    // As the program's terminal passes it on: each line ended by CR LF.
    std::string block;
    for (int i = 0; i < 9; ++i) block.append(plain).append("\r\n");
    block.append(coloured).append("\r\n");
    std::string text;
    while (text.size() < bytes) text += block;
    return text;
}

void ModelFeed(benchmark::State& state) {
    const std::string log = BuildLog(4 << 20);
    host::monitor::ScreenModel model(25, 80);
    constexpr std::size_t Piece = 256 * 1024;
    for (auto _ : state)
        for (std::size_t at = 0; at < log.size(); at += Piece)
            model.Feed(std::string_view(log).substr(at, Piece));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(ModelFeed)->Unit(benchmark::kMillisecond);

}  // namespace
