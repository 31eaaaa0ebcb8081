// What the benchmarks share: a simulated PC with drive C: on a folder of its
// own, a loaded copy given what start-up would give it, help files made with
// the writer, and the time until the program first waits for a key.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "writer/writer.h"

namespace bench {

class Rig {
public:
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    std::filesystem::path folder;  // drive C:
    sim::Machine machine;

    void Write(std::string_view name, const writer::Bytes& bytes);
    // Loads a copy with its InfoFile and history placed as start-up would.
    void LoadCopy();
    // C:\VELKAR.INI naming C:\HELP.HLP, and the data file opened through it.
    void OpenHelp(const writer::Bytes& dataFile);
};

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
