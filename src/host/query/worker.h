// A search of section texts on a thread of its own, so that it runs while
// the simulated PC reads and expands the next sections: the two take about
// as long. The sections go over in batches, so that the two threads seldom
// have to wait for each other or wake each other up.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/query/reader.h"
#include "host/query/search.h"

namespace host::query {

class SearchWorker {
public:
    explicit SearchWorker(std::string_view cp866Text);
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // A copy of the section goes to the thread with the next batch; with too
    // many batches waiting already, this waits first, so that they never
    // hold much memory.
    void Add(const NamedSection& section, unsigned dataFile);
    // Once every section is added: the hits, in the order of their sections.
    std::vector<Hit> Finish();

private:
    struct Copy {
        std::vector<std::string> names;
        std::string text;
        unsigned dataFile = 0;
    };
    using Batch = std::vector<Copy>;
    void Hand(Batch batch);
    void Run();

    TextSearch search_;
    Batch filling_;
    std::size_t fillingBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;
    bool added_ = false;  // every section
    std::vector<Hit> hits_;
    std::thread thread_;
};

}  // namespace host::query
