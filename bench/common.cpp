/*
 * Opens help files, replays scripted keys and builds sample text; Start must precede each timed
 * run, as it rewinds the keys and rearms the timing.
 */
#include "common.h"

#include <stdexcept>

namespace bench {

void OpenHelp(rig::Pc& pc, const writer::Bytes& dataFile) {
    pc.WriteHelpHome(dataFile);
    if (!rig::OpenHelp(pc)) throw std::runtime_error("the help files do not open");
}

void FirstWait::WaitForEvent(sim::Machine& m) {
    // Later waits keep the first time, so handling the keys is not measured.
    if (!waited_) {
        firstWait_ = Clock::now();
        waited_ = true;
    }
    if (next_ == scans_.size()) throw sim::ScriptExhausted("the benchmark's keys ran out");
    m.PressKey({scans_[next_++], 0});
}

std::string HelpText(unsigned lines) {
    std::string t = "\x05" "Heading of the section\x04\r\r";
    for (unsigned i = 0; i < lines; ++i)
        t += "Line " + std::to_string(i) + " of the text, which refers to \x05SECTION" + std::to_string(i % 97) +
             "\x04 and reads on.\r";
    return t;
}

}  // namespace bench
