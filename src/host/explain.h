// What the program could not open, said in the host's terms: the DOS
// program's own message names only a DOS path, so the host adds one line on
// standard error with the file it stands for and how to point the program
// elsewhere.
#pragma once

#include <string>
#include <vector>

#include "host/home.h"
#include "platform/sim/machine.h"

namespace host {

// The program is C:\VELKAR.EXE, so its InfoFile is C:\VELKAR.INI.
constexpr const char* ProgramPath = "C:\\VELKAR.EXE";
constexpr const char* InfoFilePath = "C:\\VELKAR.INI";

struct Unopened {
    std::string line;       // for standard error; empty: nothing failed
    bool infoFile = false;  // the InfoFile itself could not be opened
};

// After a run that ended on opens that failed (oldest first, as
// sim::Machine::OpensFailed has them): the InfoFile, or the data file the
// InfoFile names and the same name beside the program.
Unopened ExplainUnopened(const std::vector<sim::Machine::FailedOpen>& failed, const Home& home);

// The opens that failed, each with the Linux file it stood for and why:
// "C:\HELP\TC.HLP (/home/u/help/HELP/TC.HLP: no such file), nor ...".
std::string TriedOpens(const std::vector<sim::Machine::FailedOpen>& failed);

}  // namespace host
