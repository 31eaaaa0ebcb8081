// The pages done so far, on the terminal that started the import.
#include <chrono>
#include <ostream>

#include "hc/man/man.h"

namespace hc::man {

Progress ShowProgress(std::ostream& terminal) {
    const auto start = std::chrono::steady_clock::now();
    return [&terminal, start](std::size_t done, std::size_t total) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long rate = seconds > 0 ? static_cast<long>(static_cast<double>(done) / seconds + 0.5) : 0;
        terminal << "\rvelkar-hc: man pages: " << done << " of " << total << ", " << rate << " a second\x1B[K";
        if (done == total) terminal << "\n";
        terminal.flush();
    };
}

}  // namespace hc::man
