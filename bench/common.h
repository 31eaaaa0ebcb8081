// What the benchmarks share beside the rig: the help files opened on a
// simulated PC, a help text as sections read, and the time until the program
// first waits for a key.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "rig/pc.h"
#include "writer/writer.h"

namespace bench {

// C:\VELKAR.INI naming C:\HELP.HLP, a started copy, and the data file opened
// through the InfoFile; throws when they do not open.
void OpenHelp(rig::Pc& pc, const writer::Bytes& dataFile);

// Delivers its keys in order and notes when the program first waited for
// one: the moment its first page was shown.
class FirstWait : public sim::EventSource {
public:
    using Clock = std::chrono::steady_clock;
    explicit FirstWait(std::vector<std::uint8_t> scans) : scans_(std::move(scans)) {}
    void Start() {
        start_ = Clock::now();
        waited_ = false;
        next_ = 0;
    }
    void WaitForEvent(sim::Machine& m) override;
    double Seconds() const { return std::chrono::duration<double>(firstWait_ - start_).count(); }

private:
    std::vector<std::uint8_t> scans_;
    std::size_t next_ = 0;
    bool waited_ = false;
    Clock::time_point start_, firstWait_;
};

// A help text of `lines` lines, each with a link, as a section reads.
std::string HelpText(unsigned lines);

}  // namespace bench
