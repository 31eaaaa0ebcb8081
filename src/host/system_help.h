// Whether help made from the system's manuals (velkar-hc --system) is older
// than the folders it was made from: a package has brought or taken pages
// since. Told in one line at start, never waited for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

// For each data file of the home folder (or the file a link there leads to)
// with a record of its folders beside it (".NAME.folders": the command that
// refreshes it, then a folder a line), a line that names a folder changed
// since the data file was written and that command; none when all are
// current. Only the times of the folders are read, so it takes a few
// milliseconds.
std::vector<std::string> StaleSystemHelp(const std::filesystem::path& home);

}  // namespace host
