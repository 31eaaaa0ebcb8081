#include "host/query/worker.h"

namespace host::query {

namespace {

constexpr std::size_t MostWaiting = 64;  // sections of at most 16 KB

}  // namespace

SearchWorker::SearchWorker(std::string_view cp866Text) : search_(cp866Text), thread_([this] { Run(); }) {}

SearchWorker::~SearchWorker() {
    if (thread_.joinable()) Finish();
}

void SearchWorker::Add(const NamedSection& section, unsigned dataFile) {
    Copy copy{section.names, std::string(section.text), dataFile};
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < MostWaiting; });
    waiting_.push_back(std::move(copy));
    changed_.notify_all();
}

std::vector<Hit> SearchWorker::Finish() {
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
        Copy copy;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !waiting_.empty() || added_; });
            if (waiting_.empty()) return;
            copy = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        if (std::optional<Hit> hit = search_.In({std::move(copy.names), copy.text})) {
            hit->dataFile = copy.dataFile;
            hits_.push_back(std::move(*hit));
        }
    }
}

}  // namespace host::query
