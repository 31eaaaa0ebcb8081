/*
 * Add gathers sections on the caller's thread, Hand queues batches under the mutex, and Run
 * searches them in order on the worker's thread. Finish queues the partial batch, sets the end
 * flag and joins; nothing drains the queue afterwards, so no Add may follow.
 */
#include "host/query/worker.h"

namespace host::query {

namespace {

// A batch is handed over at so many sections or bytes of text, whichever
// comes first; so many batches may wait (some megabytes at most).
constexpr std::size_t BatchSections = 64;
constexpr std::size_t BatchBytes = 256 * 1024;
constexpr std::size_t MostWaiting = 4;

}  // namespace

// The thread starts here, so thread_ must stay the last member: Run uses the others at once.
SearchWorker::SearchWorker(std::string_view cp866Text) : search_(cp866Text), thread_([this] { Run(); }) {}

SearchWorker::~SearchWorker() {
    if (thread_.joinable()) Finish();
}

void SearchWorker::Add(const NamedSection& section, unsigned dataFile) {
    filling_.push_back({section.names, std::string(section.text), dataFile});
    fillingBytes_ += section.text.size();
    // One section of 300 KB goes over at once; sections of 1 KB go by count, at 64.
    if (filling_.size() < BatchSections && fillingBytes_ < BatchBytes) return;
    Hand(std::move(filling_));
    filling_.clear();
    fillingBytes_ = 0;
}

void SearchWorker::Hand(Batch batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < MostWaiting; });
    waiting_.push_back(std::move(batch));
    changed_.notify_all();
}

std::vector<Hit> SearchWorker::Finish() {
    if (!filling_.empty()) Hand(std::move(filling_));
    filling_.clear();
    {
        const std::lock_guard lock(mutex_);
        added_ = true;
        changed_.notify_all();
    }
    thread_.join();
    return std::move(hits_);
}

void SearchWorker::Run() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !waiting_.empty() || added_; });
            // The end flag alone doesn't stop the thread: batches still waiting are searched
            // first.
            if (waiting_.empty()) return;
            batch = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        for (Copy& copy : batch)
            if (std::optional<Hit> hit = search_.In({std::move(copy.names), copy.text})) {
                hit->dataFile = copy.dataFile;
                // Needs no lock, as Finish takes hits_ only after the join.
                hits_.push_back(std::move(*hit));
            }
    }
}

}  // namespace host::query
