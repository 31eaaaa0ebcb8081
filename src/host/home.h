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
    std::filesystem::path userFolder;            // the user's copy of it, when it is read-only
};

struct Home {
    std::filesystem::path folder;
    std::string error;  // a given folder that is not one
};

// The given folder, else the program's folder when it holds an InfoFile,
// else the share folder (which need not exist: the program then reports its
// InfoFile missing in its own words). The program writes its InfoFile (the
// data file chosen with F9), so a share folder whose InfoFile is read-only
// is used through the user's copy (PrepareUserCopy).
Home ResolveHome(const HomeChoice& choice);

// Makes `user` a home for this user over the installed `share`: a copy of
// the InfoFile, kept unless the installed one is newer, and links to the
// other files. False when the folder cannot be made.
bool PrepareUserCopy(const std::filesystem::path& share, const std::filesystem::path& user);

// $XDG_DATA_HOME/velkar, else ~/.local/share/velkar (empty without a home).
std::filesystem::path UserDataFolder();

// True when the folder holds VELKAR.INI, matched without regard to case as
// DOS matches names.
bool HoldsInfoFile(const std::filesystem::path& folder);

// The folder of the running executable (empty when it cannot be told).
std::filesystem::path ProgramFolder();

std::filesystem::path InstalledShareFolder();

}  // namespace host
