// A simulated PC whose drive C: is a help folder of its own, driven by a key
// script, and a copy of the program loaded on it as start-up leaves it:
//
//   rig::Pc pc;                                 // C:\ is a fresh temporary folder
//   pc.WriteHelp("HELP.HLP", source);           // a data file built by the writer
//   pc.WriteInfo({{"C:\\HELP.HLP", "Title"}});  // C:\VELKAR.INI
//   pc.keys.Key(0x44);                          // F10
//   auto run = pc.machine.Run("/Sfopen");
#pragma once

#include <string>
#include <string_view>

#include "copy/copy.h"
#include "platform/sim/controls.h"
#include "platform/sim/machine.h"
#include "rig/cp866.h"
#include "rig/help_folder.h"

namespace rig {

class Pc : public HelpFolder {
public:
    explicit Pc(std::string_view prefix = "velkar-");
    ~Pc();

    sim::Machine machine;
    sim::Controls controls{machine};  // with the file services' log kept
    sim::KeyScript keys;

    // Row text of the displayed page, as 80 code page 866 bytes.
    std::string Row(unsigned row) const;
};

// Loads a fresh copy of the program from `programPath`, which becomes the
// running one, and prepares it with start-up's own routines as the direct
// mode does before its first activation: its handlers in their slots, the
// history on its stack, the directory beside the program and the InfoFile
// there.
copy::Copy& LoadStartedCopy(Pc& pc, std::string_view programPath = "C:\\VELKAR.EXE");

// LoadStartedCopy, then the InfoFile and its current data file opened, as
// an activation opens them. False when one cannot be opened.
bool OpenHelp(Pc& pc);

}  // namespace rig
