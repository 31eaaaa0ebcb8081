// Which folder is drive C: (the program's home, holding VELKAR.INI).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

struct HomeChoice {
    std::optional<std::filesystem::path> given;  // --home or $VELKAR_HOME
    std::filesystem::path programFolder;         // where the velkar executable is
    std::filesystem::path shareFolder;           // the installed help
};

struct Home {
    std::filesystem::path folder;
    std::string error;  // a given folder that is not one
};

// The given folder, else the program's folder when it holds an InfoFile,
// else the share folder (which need not exist: the program then reports its
// InfoFile missing in its own words).
Home ResolveHome(const HomeChoice& choice);

// True when the folder holds VELKAR.INI, matched without regard to case as
// DOS matches names.
bool HoldsInfoFile(const std::filesystem::path& folder);

// The folder of the running executable (empty when it cannot be told).
std::filesystem::path ProgramFolder();

std::filesystem::path InstalledShareFolder();

}  // namespace host
