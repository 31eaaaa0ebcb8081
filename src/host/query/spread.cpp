#include "host/query/spread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace host::query {

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The tasks in the order they are taken: the parts of the data file's hash,
// then the runs of sections. The sections that may hold the text are read
// whole and searched; a run or a record found damaged spoils the search file.
std::optional<std::vector<Hit>> SearchSpread(SearchFile& file, std::string_view cp866Text, unsigned dataFile,
                                             unsigned threads) {
    const std::vector<std::size_t>& runStarts = file.RunStarts();
    const std::size_t parts = file.HashParts(), runs = runStarts.size() - 1, tasks = parts + runs;
    std::vector<std::vector<Hit>> found(runs);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> damaged{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        try {
            TextSearch search(cp866Text);
            NamedSection section;
            for (std::size_t task; (task = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
                if (task < parts) {
                    file.HashPart(task);
                    continue;
                }
                const std::size_t run = task - parts;
                std::uint64_t textsSum = 0;
                for (std::size_t i = runStarts[run]; i < runStarts[run + 1]; ++i) {
                    const SearchFile::Searched searched = file.SearchedOf(i);
                    textsSum = SearchFile::TextsSum(textsSum, searched.text);
                    if (!search.MayBeIn(searched.text, searched.names)) continue;
                    if (!file.Read(i, section)) {
                        damaged = true;
                        break;
                    }
                    if (std::optional<Hit> hit = search.In(section, searched.text)) {
                        hit->dataFile = dataFile;
                        found[run].push_back(std::move(*hit));
                    }
                }
                if (!file.RunIntact(run, textsSum)) damaged = true;
            }
        } catch (...) {  // out of memory: told once the threads are joined
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = tasks;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < std::min<std::size_t>(threads, tasks); ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {  // no more threads to be had: those there are do it all
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    if (damaged || !file.MadeForDataFile()) return std::nullopt;
    std::vector<Hit> hits;
    for (std::vector<Hit>& run : found)
        for (Hit& hit : run) hits.push_back(std::move(hit));
    return hits;
}

}  // namespace host::query
