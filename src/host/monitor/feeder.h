// Keeps the screen model on a thread of its own, so that the program's
// output reaches the terminal without waiting for the parsing.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/monitor/model.h"

namespace host::monitor {

class ModelFeeder {
public:
    ModelFeeder(int rows, int columns);
    ~ModelFeeder();
    ModelFeeder(const ModelFeeder&) = delete;
    ModelFeeder& operator=(const ModelFeeder&) = delete;

    // A buffer to read the program's output into (capacity ReadSize).
    std::string Buffer();
    // Hands the bytes over to the model; waits while too much is queued.
    void Feed(std::string&& bytes);
    void Resize(int rows, int columns);
    // The model once everything handed over has reached it; it stays as it
    // is until the next Feed or Resize.
    const ScreenModel& CaughtUp();

    static constexpr std::size_t ReadSize = 256 * 1024;
    static constexpr std::size_t MostQueued = 32 * 1024 * 1024;

private:
    struct Item {
        std::string bytes;
        int rows = 0, columns = 0;  // a resize when rows > 0
    };
    void Work();

    ScreenModel model_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Item> queue_;
    std::vector<std::string> spare_;
    std::size_t queued_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread worker_;
};

}  // namespace host::monitor
