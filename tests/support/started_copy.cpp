// A loaded copy with the values start-up would have set.
#include "support/started_copy.h"

#include <cstring>

#include "platform/platform.h"

namespace test {

// Loads the program onto the machine first, because that load creates the running copy that Self
// then returns, and afterwards fills in by hand what start-up would have stored. appendPosition is
// the path's length, 3 for C:\, so a file name appended there follows the directory directly.
core::Copy& LoadStartedCopy(Pc& pc, const char* programDirectory) {
    pc.machine.LoadProgram("");
    core::Copy& self = core::Self();
    std::strcpy(self.helpdb.infoFilePath, "C:\\VELKAR.INI");
    std::strcpy(self.helpdb.programDirectory, programDirectory);
    self.helpdb.appendPosition = static_cast<std::uint16_t>(std::strlen(programDirectory));
    self.startup.historySegment = platform::StackSegment();
    const std::uint16_t code = platform::CodeSegment();
    self.resident.dosHandlerSlots[0] = {platform::EntryOffset(platform::Entry::IgnoreBreak), code};
    self.resident.dosHandlerSlots[1] = {platform::EntryOffset(platform::Entry::FailCriticalError), code};
    return self;
}

}  // namespace test
