// Work that is the same for every page, spread over the processors this
// process may run on.
#include <atomic>
#include <exception>
#include <thread>

#include "hc/man/man.h"
#include "writer/writer.h"

namespace hc::man {

void ForEach(std::size_t count, const std::function<void(std::size_t)>& work) {
    const std::size_t threads = std::min<std::size_t>(writer::Processors(), count);
    std::vector<std::exception_ptr> failed(count);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) try {
                work(i);
            } catch (...) {
                failed[i] = std::current_exception();
            }
    };
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < threads; ++t) others.emplace_back(worker);
    worker();
    for (std::thread& t : others) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

}  // namespace hc::man
