#include "host/monitor/relay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "host/monitor/output.h"
#include "host/terminal.h"

namespace host::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` takes more, or the deadline; false when it is past, or
// when an ending signal cuts a wait without one short.
bool WaitToWrite(int fd, const Deadline& deadline) {
    int timeout = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return false;
        timeout = static_cast<int>(left);
    } else if (terminal::Ending()) {
        return false;
    }
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, timeout);
    return deadline || !terminal::Ending();
}

bool WriteAll(int fd, std::string_view bytes, const Deadline& deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN) && WaitToWrite(fd, deadline)) continue;
        return false;
    }
    return true;
}

}  // namespace

void OutputRelay::Open() {
    if (const char* name = ::ttyname(STDOUT_FILENO)) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) terminal_ = fd;
    }
}

void OutputRelay::Close() {
    if (terminal_ != STDOUT_FILENO) ::close(terminal_);
    terminal_ = STDOUT_FILENO;
}

// The hot path: large reads straight after what waits, one write to the
// terminal, and the model reads the piece while the terminal takes it.
std::size_t OutputRelay::Pass(ChildProcess& child, ScreenModel& model) {
    std::size_t passed = 0;
    while (child.SideOpen() && passed < MostPerPass && !Full()) {
        if (start_ == outbound_.size()) {
            outbound_.clear();
            start_ = 0;
        }
        const std::size_t from = outbound_.size();
        outbound_.resize(from + ReadSize);
        ssize_t n;
        do
            n = ::read(child.Terminal(), outbound_.data() + from, ReadSize);
        while (n < 0 && errno == EINTR);
        // EIO (or an end): every holder of the program's side has closed it.
        if (n == 0 || (n < 0 && errno != EAGAIN)) child.MarkSideClosed();
        const std::size_t filled = n > 0 ? static_cast<std::size_t>(n) : 0;
        outbound_.resize(from + filled);
        if (filled == 0) break;
        passed += filled;
        const std::string_view piece = std::string_view(outbound_).substr(from);
        // Followed before it is written, so that a signal never finds a mode on the terminal that is not known.
        modes_.Follow(piece);
        heldTicks_ = 0;
        Send(false);
        model.Feed(piece);
        Compact();
        // A short read took what was there: another would find nothing yet.
        if (filled < ReadSize) break;
    }
    return passed;
}

std::size_t OutputRelay::WritableEnd() const {
    // With no copy left, or held long enough, nothing more is kept back.
    if (releaseAll_ || heldTicks_ > 1) return outbound_.size();
    return start_ + CompleteLength(std::string_view(outbound_).substr(start_));
}

void OutputRelay::TickPassed() {
    if (Waiting() && ++heldTicks_ > 1) Flush(false);
}

void OutputRelay::Flush(bool wait) {
    Send(wait);
    Compact();
}

void OutputRelay::Send(bool wait) {
    const std::size_t end = WritableEnd();
    while (start_ < end && !gone_) {
        ssize_t n = ::write(terminal_, outbound_.data() + start_, end - start_);
        if (n > 0) {
            start_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!wait || !WaitToWrite(terminal_, {})) break;
            continue;
        }
        gone_ = true;
    }
}

void OutputRelay::Compact() {
    constexpr std::size_t CompactAfter = 256 * 1024;
    if (start_ == outbound_.size()) {
        outbound_.clear();
        start_ = 0;
    } else if (start_ > CompactAfter && start_ * 2 > outbound_.size()) {
        outbound_.erase(0, start_);
        start_ = 0;
    }
}

void OutputRelay::Write(std::string_view bytes, const Deadline& deadline) {
    if (gone_ || bytes.empty()) return;
    modes_.Follow(bytes);
    if (!WriteAll(terminal_, bytes, deadline) && !terminal::Ending()) gone_ = true;
}

}  // namespace host::monitor
