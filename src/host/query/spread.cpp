#include "host/query/spread.h"

#include <sched.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace host::query {

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::optional<std::vector<Hit>> SearchSpread(const SearchFile& file, std::string_view cp866Text, unsigned dataFile,
                                             unsigned threads) {
    // Task 0 checks the data file's hash; task 1 + k searches run k.
    const std::size_t runs = file.RunCount(), tasks = runs + 1;
    std::vector<std::vector<Hit>> found(runs);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> madeFor{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        try {
            TextSearch search(cp866Text);
            for (std::size_t task; (task = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
                if (task == 0) {
                    madeFor = file.MadeForDataFile();
                    continue;
                }
                std::vector<Hit>& hits = found[task - 1];
                file.ForEachSectionOfRun(task - 1, [&](const NamedSection& section) {
                    if (std::optional<Hit> hit = search.In(section)) {
                        hit->dataFile = dataFile;
                        hits.push_back(std::move(*hit));
                    }
                    return true;
                });
            }
        } catch (...) {  // out of memory: told once the threads are joined
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = tasks;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::min<std::size_t>(threads, tasks); ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    if (!madeFor) return std::nullopt;
    std::vector<Hit> hits;
    for (std::vector<Hit>& run : found)
        for (Hit& hit : run) hits.push_back(std::move(hit));
    return hits;
}

}  // namespace host::query
