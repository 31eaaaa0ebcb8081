// The simulated PC's test controls, apart from the interface the program and
// the host use: faults injected into the file, memory and EMS services, and
// the log of what the file services read and wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"

namespace sim {

struct FileCall {
    FileOp op;
    std::string path;
    std::uint32_t count;
};

class Controls {
public:
    explicit Controls(Machine& machine) : machine_(machine) {}

    // Faults for calls whose path contains `pathPart` (any call when empty).
    void FailNext(FileOp op, unsigned times = 1, std::string pathPart = {});
    void SetReadOnly(std::string_view dosPath, bool readOnly = true);
    void SetWriteProtected(char drive, bool on = true);
    void SetDriveNotReady(char drive, bool on = true);
    void SetFreeHandles(unsigned count);
    // Leaves only this many paragraphs free (the rest held by another block).
    void LimitFreeMemory(std::uint16_t paragraphs);
    // The next call of this EMS function fails.
    void EmsFailNext(std::uint8_t function);

    // Bytes the file services read and wrote, once kept: a machine keeps no
    // such log unless asked, as a long run would only grow it. Not keeping
    // it empties it.
    void KeepFileCalls(bool keep = true);
    std::vector<FileCall>& FileCalls();

private:
    Machine& machine_;
};

}  // namespace sim
