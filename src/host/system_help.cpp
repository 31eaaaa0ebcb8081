// The start's look at the help made from the system's manuals: the time of
// each folder it was made from against its own.
#include "host/system_help.h"

#include <fstream>

#include "writer/ascii.h"

namespace host {

namespace fs = std::filesystem;

namespace {

bool IsDataFileName(const fs::path& p) {
    // Uppercased before comparing, so man.hlp passes as well as MAN.HLP.
    return writer::AsciiUpper(p.extension().string()) == ".HLP";
}

}  // namespace

std::vector<std::string> StaleSystemHelp(const fs::path& home) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A folder that cannot be opened, or an error midway, ends the loop without throwing; the
    // lines found so far are still returned.
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsDataFileName(it->path())) continue;
        std::error_code fileEc;
        // A link is followed first, so the record is sought beside the real file; a dangling link
        // fails here and is skipped.
        const fs::path data = fs::canonical(it->path(), fileEc);
        if (fileEc) continue;
        // For MAN.HLP this opens .MAN.HLP.folders.
        std::ifstream record(data.parent_path() / ("." + data.filename().string() + ".folders"));
        std::string refresh, folder;
        if (!record || !std::getline(record, refresh)) continue;
        const fs::file_time_type made = fs::last_write_time(data, fileEc);
        if (fileEc) continue;
        while (std::getline(record, folder)) {
            std::error_code folderEc;
            const fs::file_time_type changed = fs::last_write_time(folder, folderEc);
            // A folder that is gone, or whose time equals the data file's, does not count as
            // changed.
            if (folderEc || changed <= made) continue;
            lines.push_back(it->path().filename().string() + " is older than " + folder + ", changed since; '" +
                            refresh + "' brings it up to date");
            // One changed folder is enough: at most one line for each data file.
            break;
        }
    }
    return lines;
}

}  // namespace host
