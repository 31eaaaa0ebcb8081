/*
 * Passes the program's output through a queue to one worker thread, which does the parsing. Feed
 * and Resize append in call order, so a resize takes effect between the right bytes. mutex_ guards
 * the queue, the flags and the spare buffers but not the model, which the worker changes unlocked
 * while busy_ is set.
 */
#include "host/monitor/feeder.h"

namespace host::monitor {

// worker_ is declared last, so the thread starts when all it uses exists.
ModelFeeder::ModelFeeder(int rows, int columns) : model_(rows, columns), worker_([this] { Work(); }) {}

ModelFeeder::~ModelFeeder() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::string ModelFeeder::Buffer() {
    std::string buffer;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    buffer.clear();
    buffer.reserve(ReadSize);
    return buffer;
}

void ModelFeeder::Feed(std::string&& bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    // Tested before adding, so one piece may take the total past MostQueued.
    done_.wait(lock, [&] { return queued_ < MostQueued; });
    queued_ += bytes.size();
    queue_.push_back({std::move(bytes)});
    lock.unlock();
    wake_.notify_one();
}

void ModelFeeder::Resize(int rows, int columns) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({{}, rows, columns});
    }
    wake_.notify_one();
}

const ScreenModel& ModelFeeder::CaughtUp() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return queue_.empty() && !busy_; });
    return model_;
}

void ModelFeeder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        Item item = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        if (item.rows > 0)
            model_.Resize(item.rows, item.columns);
        else
            model_.Feed(item.bytes);
        lock.lock();
        busy_ = false;
        // Subtracted only after parsing, so bytes in work still count towards the limit.
        queued_ -= item.bytes.size();
        constexpr std::size_t SpareBuffers = 8;
        if (item.bytes.capacity() >= ReadSize && spare_.size() < SpareBuffers) spare_.push_back(std::move(item.bytes));
        done_.notify_all();
    }
}

}  // namespace host::monitor
