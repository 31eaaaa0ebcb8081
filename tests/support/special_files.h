// Files that are no regular file, put where a program reads one: a FIFO
// (which holds a reader that opens it until something writes), a device
// that never ends, and links to each. And a run in a child process that a
// hang ends as a failure instead of holding the tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace support {

enum class SpecialFile { Fifo, LinkToFifo, Device, LinkToDevice };

struct SpecialFileCase {
    SpecialFile kind;
    const char* what;
};
inline constexpr SpecialFileCase SpecialFiles[] = {
    {SpecialFile::Fifo, "a FIFO"},
    {SpecialFile::LinkToFifo, "a link to a FIFO"},
    {SpecialFile::Device, "a device that never ends (as /dev/zero)"},
    {SpecialFile::LinkToDevice, "a link to /dev/zero"},
};

// Puts one at `path` (removing what is there); the FIFO that a link leads
// to lies beside it, named path + ".fifo".
void MakeSpecialFile(SpecialFile kind, const std::filesystem::path& path);

// The exit status of `run` in a child process (-1 when it did not exit by
// itself): one that has not ended within `seconds`, far beyond what the run
// takes, is stopped, so that a run that would hang fails instead.
int RunBounded(const std::function<int()>& run, unsigned seconds = 30);

}  // namespace support
