// The program's output on its way to the terminal: read in large pieces,
// followed for the terminal's modes, written without blocking, then taken
// into the screen model. Every byte reaches the terminal unchanged and in
// order; only the end of a piece that stops inside a sequence waits (a
// timer tick at most) for the output that completes it, so that the viewer
// never lands in the middle of one. What is read and not yet written is
// bounded: past MostWaiting the program is not read, and it waits, as under
// a multiplexer, for the terminal (or the model) to catch up.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/monitor/child.h"
#include "host/monitor/model.h"
#include "host/monitor/modes.h"

namespace host::monitor {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class OutputRelay {
public:
    // One piece of output, read at once and written. About what a pseudo-terminal hands over at once: while a
    // larger piece is written the program waits on its full terminal, and
    // the two take turns instead of running side by side.
    static constexpr std::size_t ReadSize = 4 * 1024;
    // Output taken in one pass before keys and ticks are looked at again.
    static constexpr std::size_t MostPerPass = 4 * ReadSize;
    // Output read ahead of a slower terminal: past this the program is not read.
    static constexpr std::size_t MostWaiting = 1 << 20;

    explicit OutputRelay(TerminalModes& modes) : modes_(modes) {}
    ~OutputRelay() { Close(); }
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // Writes go to a description of the terminal of our own, so that not
    // blocking on it changes nothing for the shell that shares standard output.
    void Open();
    void Close();
    int Terminal() const { return terminal_; }
    // The terminal took no more: nothing is written from now on.
    bool Gone() const { return gone_; }
    void MarkGone() { gone_ = true; }

    // Reads what the program has written, up to MostPerPass, hands it on
    // and writes what the terminal takes; the bytes read.
    std::size_t Pass(ChildProcess& child, ScreenModel& model);
    // Output read and not yet written.
    bool Waiting() const { return start_ < outbound_.size(); }
    bool Full() const { return outbound_.size() - start_ >= MostWaiting; }
    // Some of what waits may be written now.
    bool HasWritable() const { return WritableEnd() > start_; }
    // Writes what may be written: with `wait`, until that is done; else
    // what the terminal takes now.
    void Flush(bool wait);
    // A timer tick has passed with output waiting: after the second, an
    // unfinished sequence is written as it is.
    void TickPassed();
    // Nothing is kept back any more (the copy is gone, or the monitor ends).
    void ReleaseAll() { releaseAll_ = true; }

    // Everything else written to the terminal goes through here.
    void Write(std::string_view bytes, const Deadline& deadline = {});

private:
    std::size_t WritableEnd() const;
    void Send(bool wait);
    // What is written makes room for what comes.
    void Compact();

    TerminalModes& modes_;
    int terminal_ = 1;  // standard output until Open
    bool gone_ = false;
    std::string outbound_;  // output read, from start_ not yet written
    std::size_t start_ = 0;
    unsigned heldTicks_ = 0;  // ticks since the last output, while a sequence is unfinished
    bool releaseAll_ = false;
};

}  // namespace host::monitor
