// Before the viewer starts: whether the current data file is one it can show.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/home.h"

namespace host {

// Which file the InfoFile names current and what is wrong with it, when it
// opens but the viewer's own lookup cannot read it as a data file (a help
// source, a file cut short); empty otherwise, also when it cannot be
// opened at all, which the program itself reports.
std::string CurrentDataFileProblem(const Home& home, const std::vector<std::pair<char, std::string>>& drives);

}  // namespace host
