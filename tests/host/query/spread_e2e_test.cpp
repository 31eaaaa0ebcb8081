// velkar --search spread over the processors it may use: the same list,
// in the same order, as on one processor, through the search file and
// through expansion, over a file of many runs of sections.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "host/pty_terminal.h"
#include "host/query/searchfile.h"
#include "host/query/spread.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// This thread's processors for the length of a scope, and so those of the
// programs it starts.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&all_);
        EXPECT_EQ(::sched_getaffinity(0, sizeof all_, &all_), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof all_, &all_); }

private:
    cpu_set_t all_;
};

// Some megabytes of sections, large and small taking turns, a needle in
// every ninth of them and in the last one, held from one to four times: the
// list is theirs, the most matches first and then by name.
class ManyRuns : public rig::HelpFolder {
public:
    ManyRuns() : HelpFolder("velkar-spread-") {
        std::vector<writer::Section> sections;
        std::vector<std::tuple<unsigned, std::string, std::string>> holders;  // matches, name, line
        constexpr unsigned Count = 500;
        for (unsigned i = 0; i < Count; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "S%03u", i);
            std::string text = std::string(name) + "\r\r";
            const std::size_t filler = i % 3 == 0 ? 12000 : i % 3 == 1 ? 300 : 5000;
            for (std::size_t at = 0; at < filler; at += 40) text += " Nothing here but filler, row on row.\r";
            if (i % 9 == 4 || i == Count - 1) {
                const unsigned matches = 1 + i % 4;
                const std::string line = "A needle in " + std::string(name) + ".";
                for (unsigned m = 0; m < matches; ++m) text += " " + line + "\r";
                holders.emplace_back(matches, name, line);
            }
            sections.push_back({name, text});
        }
        std::sort(holders.begin(), holders.end(),
                  [](const auto& a, const auto& b) { return std::tie(std::get<0>(b), std::get<1>(a)) <
                                                            std::tie(std::get<0>(a), std::get<1>(b)); });
        for (const auto& [matches, name, line] : holders) expected += name + "\tMany\t" + line + "\n";
        WriteFile("MANY.HLP", writer::BuildDataFile({.defaultText = "Many\r", .sections = sections}));
        WriteFile("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\MANY.HLP", "Many"}}));
    }
    fs::path DataFile() const { return folder / "MANY.HLP"; }
    PipedRun Search() const { return RunPiped({"--home", folder.string(), "--search", "needle in"}); }
    std::string expected;
};

TEST(SpreadSearch, ListsWhatOneProcessorListsInTheSameOrder) {
    ManyRuns home;
    ASSERT_EQ(host::query::WriteSearchFile(home.DataFile()), "");
    const auto file = host::query::SearchFile::Open(home.DataFile());
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->RunStarts().size(), 9u) << "too few runs to share";
    if (host::query::UsableProcessors() < 2) std::printf("one processor only: the spread runs on one thread\n");

    const PipedRun spread = home.Search();
    EXPECT_EQ(spread.status, 0) << spread.err;
    EXPECT_EQ(spread.out, home.expected);
    {
        OneProcessor one;
        EXPECT_EQ(host::query::UsableProcessors(), 1u);
        const PipedRun alone = home.Search();
        EXPECT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(alone.out, home.expected);
    }

    // Without the search file every section is expanded, on one processor
    // or beside the thread that matches them.
    fs::remove(host::query::SearchFileFor(home.DataFile()));
    const PipedRun expanded = home.Search();
    EXPECT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_EQ(expanded.out, home.expected);
    OneProcessor one;
    const PipedRun expandedAlone = home.Search();
    EXPECT_EQ(expandedAlone.out, home.expected);
}

}  // namespace
