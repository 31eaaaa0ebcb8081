// The current data file read as the viewer would read it first, by the
// lookup of the empty name on a simulated PC of its own: the same code
// judges it, and --print tells the same.
#include "host/startcheck.h"

#include "host/query/reader.h"

namespace host {

std::string CurrentDataFileProblem(const Home& home, const std::vector<std::pair<char, std::string>>& drives) {
    query::HelpSource source;
    source.home = home.folder;
    source.drives = drives;
    std::string problem;
    auto reader = query::HelpReader::Open(source, problem, query::Opening::ListOnly);
    if (!reader || !reader->UseDataFile(reader->CurrentDataFile())) return {};
    if (reader->LookUp("")) return {};
    return reader->Problem();
}

}  // namespace host
