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
    std::filesystem::path userFolder;            // the user's copy of it
    // The run only reads the help (--print, --names, --search): the user's
    // copy is read as it is, never made or changed.
    bool writesNothing = false;
};

struct Home {
    std::filesystem::path folder;
    std::string error;  // a given folder that is not one
    // Why the installed help is used as it is: the user's copy of it could
    // not be made (empty: no such problem).
    std::string userCopyProblem;
    // What standard error tells once at the start (empty: nothing): why the
    // help this run reads is not the user's copy, or what became of links of
    // that copy to an installed tree that is gone.
    std::string notice = {};
};

// The given folder, else the program's folder when it holds an InfoFile,
// else the installed help in the share folder (which need not exist: the
// program then reports its InfoFile missing in its own words), through the
// user's copy of it (PrepareUserCopy): the program writes its InfoFile (the
// data file chosen with F9), and a newer install replaces the installed one.
// When the user's copy cannot be used, this run reads a copy of the
// installed help of its own, gone when the program ends, and `notice` says
// why and that choices are not kept.
Home ResolveHome(const HomeChoice& choice);

// Makes `user` a home for this user over the installed `share`: links to the
// installed data files, and the user's own InfoFile, brought up to date
// whenever the installed one changes (merged: the user's own records and
// current data file stay; see writer::MergeInfoFiles) and written whole or
// not at all, under the lock that velkar-hc --info takes. An InfoFile there
// that cannot be read as one is the user's still: it is left as it is, and
// the copy is not used. Returns what went wrong, empty when `user` is ready.
// Links to installed files that are gone are removed; `notice` says so, and
// why a copy in use was not brought up to date (the lock was held too long).
std::string PrepareUserCopy(const std::filesystem::path& share, const std::filesystem::path& user,
                            std::string* notice = nullptr);

// Removes the links of the user's folder to installed files that are no
// longer there (an uninstalled or moved tree); returns what to tell the
// user about them, once (empty: none).
std::string RemoveLinksToUninstalledFiles(const std::filesystem::path& user);

// The installed InfoFile that the user's copy was last brought up to date
// with, kept beside it for the next merge.
constexpr const char* InstalledInfoFileCopy = ".VELKAR.INI.installed";

// $XDG_DATA_HOME/velkar, else ~/.local/share/velkar (empty without a home).
std::filesystem::path UserDataFolder();

// True when the folder holds VELKAR.INI, matched without regard to case as
// DOS matches names.
bool HoldsInfoFile(const std::filesystem::path& folder);

// The folder of the running executable (empty when it cannot be told).
std::filesystem::path ProgramFolder();

// The installed help, found from the program's folder as the install laid
// them out, so that an installed tree can be moved.
std::filesystem::path InstalledShareFolder(const std::filesystem::path& programFolder);

}  // namespace host
