// The system's print spooler, used when no printer is set: its default
// destination is looked up with its own client (`lpstat -d`), and a job is
// printed through `lp`, which sends it there.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Spooler {
    std::vector<std::string> lookup{"lpstat", "-d"};
    std::vector<std::string> print{"lp"};
    // Its messages in English, which DefaultDestination reads.
    std::vector<std::string> lookupEnvironment{"LC_ALL=C"};
    // The lookup runs while the viewer polls the printer; a spooler that
    // does not answer in this time counts as none.
    std::chrono::milliseconds lookupLimit{5000};
};

// The default destination named in the lookup's output, if there is one.
std::optional<std::string> DefaultDestination(std::string_view lookupOutput);

}  // namespace host
