/*
 * Joins a help folder, a simulated machine and a key script. The folder is the base class, so it
 * exists before drive C: is mapped to it and outlives the machine.
 */
#include "rig/pc.h"

#include "helpdb/helpdb.h"
#include "startup/startup.h"

namespace rig {

Pc::Pc(std::string_view prefix) : HelpFolder(prefix) {
    machine.MapDrive('C', folder);
    machine.SetEventSource(&keys);
    controls.KeepFileCalls();
}

// The keys are destroyed before the machine, which must not keep a pointer to them.
Pc::~Pc() { machine.SetEventSource(nullptr); }

std::string Pc::Row(unsigned row) const {
    auto& m = const_cast<sim::Machine&>(machine);
    return m.RowText(m.ActivePage(), row);
}

copy::Copy& LoadStartedCopy(Pc& pc, std::string_view programPath) {
    pc.machine.LoadProgram("", programPath);
    copy::Copy& self = copy::Self();
    startup::PrepareCopy(self);
    startup::PrepareDirectMode(self);
    return self;
}

bool OpenHelp(Pc& pc) {
    LoadStartedCopy(pc);
    return helpdb::OpenInfoFile() && helpdb::OpenDataFile();
}

}  // namespace rig
