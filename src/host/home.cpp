#include "host/home.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "writer/writer.h"

namespace host {

namespace {

namespace fs = std::filesystem;

bool IsInfoFileName(const fs::path& p) {
    std::string name = p.filename().string();
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "VELKAR.INI";
}

// The InfoFile of a folder, whatever the case of its name (empty: none).
fs::path InfoFileIn(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsInfoFileName(it->path()) && !it->is_directory(ec)) return it->path();
    return {};
}

// The whole file, or nothing when it cannot be read (errno tells why).
std::optional<writer::Bytes> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    writer::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<writer::InfoFileContents> Parsed(const std::optional<writer::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    try {
        return writer::ReadInfoFile(*bytes);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// The user's InfoFile for a newly installed one: the merge of the two, or
// the installed one itself when the user has none that can be trusted.
writer::Bytes UserInfoFile(const writer::Bytes& installedBytes, const writer::InfoFileContents& installed,
                           const std::optional<writer::Bytes>& mineBytes, const std::optional<writer::Bytes>& base) {
    const auto mine = Parsed(mineBytes);
    if (!mine) return installedBytes;
    const writer::InfoFileContents merged = writer::MergeInfoFiles(Parsed(base), *mine, installed);
    return writer::BuildInfoFile(merged.current, merged.files);
}

// Writes the user's InfoFile for a newly installed one, then the record of
// the installed one it was merged with. Returns what went wrong.
std::string BringUpToDate(const fs::path& minePath, const fs::path& basePath, const writer::Bytes& installedBytes,
                          const writer::InfoFileContents& installed, const std::optional<writer::Bytes>& mine,
                          const std::optional<writer::Bytes>& base) {
    try {
        writer::WriteFileAtomically(minePath, UserInfoFile(installedBytes, installed, mine, base));
    } catch (const std::invalid_argument& e) {  // more data files than an InfoFile holds
        return minePath.string() + ": " + e.what();
    } catch (const std::system_error& e) {
        return e.what();
    }
    // Without this record the next start merges again, which changes nothing.
    try {
        writer::WriteFileAtomically(basePath, installedBytes);
    } catch (const std::system_error&) {
    }
    return {};
}

// Each installed data file appears in the user's folder as a link to it; a
// link that leads elsewhere (the installed tree was moved) is made anew, and
// a file of the user's own of that name is left alone.
void LinkDataFiles(const fs::path& share, const fs::path& user) {
    std::error_code ec;
    for (fs::directory_iterator it(share, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code skip;
        if (!it->is_regular_file(skip) || IsInfoFileName(it->path())) continue;
        const fs::path mine = user / it->path().filename();
        const fs::file_status status = fs::symlink_status(mine, skip);
        if (fs::is_symlink(status)) {
            if (fs::read_symlink(mine, skip) == it->path()) continue;
            const fs::path fresh = user / ("." + it->path().filename().string() + ".link");
            fs::remove(fresh, skip);
            fs::create_symlink(it->path(), fresh, skip);
            if (!skip) fs::rename(fresh, mine, skip);
            if (skip) fs::remove(fresh, skip);
        } else if (!fs::exists(status)) {
            fs::create_symlink(it->path(), mine, skip);
        }
    }
}

}  // namespace

std::string RemoveLinksToUninstalledFiles(const fs::path& user) {
    std::error_code ec;
    std::vector<std::string> gone;
    for (fs::directory_iterator it(user, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code skip;
        if (!it->is_symlink(skip)) continue;
        const fs::path target = fs::read_symlink(it->path(), skip);
        // Only the links an install made: to a file of the same name that is not
        // there at all (an installed link to a cache not yet made is still there).
        if (skip || target.filename() != it->path().filename() || fs::exists(fs::symlink_status(target, skip)))
            continue;
        fs::remove(it->path(), skip);
        if (!skip) gone.push_back(target.string());
    }
    if (gone.empty()) return {};
    std::sort(gone.begin(), gone.end());
    std::string named;
    for (const std::string& path : gone) named += (named.empty() ? "" : ", ") + path;
    return user.string() + " linked to " + named + ", which " + (gone.size() > 1 ? "are" : "is") +
           " no longer installed: the links are removed, and help that VELKAR.INI there names may be missing";
}

bool HoldsInfoFile(const fs::path& folder) { return !InfoFileIn(folder).empty(); }

std::string PrepareUserCopy(const fs::path& share, const fs::path& user, std::string* notice) {
    std::error_code ec;
    fs::create_directories(user, ec);
    if (!fs::is_directory(user, ec)) return "the folder " + user.string() + " cannot be made";
    const fs::path installedPath = InfoFileIn(share);
    if (installedPath.empty()) return "no VELKAR.INI in " + share.string();
    const std::optional<writer::Bytes> installedBytes = ReadWhole(installedPath);
    if (!installedBytes) return installedPath.string() + " cannot be read: " + std::strerror(errno);
    const auto installed = Parsed(installedBytes);
    if (!installed) return installedPath.string() + " is not a whole InfoFile";

    fs::path minePath = InfoFileIn(user);
    if (minePath.empty()) minePath = user / "VELKAR.INI";
    const fs::path basePath = user / InstalledInfoFileCopy;
    const std::optional<writer::Bytes> mine = ReadWhole(minePath), base = ReadWhole(basePath);
    const bool trusted = Parsed(mine).has_value();
    if (!trusted || base != installedBytes) {
        // A copy that cannot be brought up to date now is used as it is,
        // and a later start tries again; one that cannot be trusted is not
        // used at all.
        if (std::string problem = BringUpToDate(minePath, basePath, *installedBytes, *installed, mine, base);
            !problem.empty() && !trusted)
            return problem;
    }
    LinkDataFiles(share, user);
    if (notice) *notice = RemoveLinksToUninstalledFiles(user);
    return {};
}

fs::path UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "velkar";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/velkar";
    return {};
}

Home ResolveHome(const HomeChoice& choice) {
    Home home;
    std::error_code ec;
    if (choice.given) {
        if (!fs::is_directory(*choice.given, ec)) {
            home.error = "the home folder " + choice.given->string() + " is not a folder";
            return home;
        }
        home.folder = *choice.given;
        std::error_code same;
        if (!choice.userFolder.empty() && fs::equivalent(home.folder, choice.userFolder, same))
            home.notice = RemoveLinksToUninstalledFiles(home.folder);
    } else if (!choice.programFolder.empty() && HoldsInfoFile(choice.programFolder)) {
        home.folder = choice.programFolder;
    } else {
        // The installed help is the install's, and a newer install replaces
        // it: each user reads it through a copy of their own, where F9 keeps
        // the choice and velkar-hc adds the user's own help. A user folder
        // that is the installed one (an install to ~/.local) is used as it is.
        home.folder = choice.shareFolder;
        std::error_code same;
        if (HoldsInfoFile(choice.shareFolder) && !fs::equivalent(choice.shareFolder, choice.userFolder, same)) {
            if (choice.userFolder.empty())
                home.userCopyProblem = "neither XDG_DATA_HOME nor HOME names a folder for the user's copy";
            else if (std::string problem = PrepareUserCopy(choice.shareFolder, choice.userFolder, &home.notice);
                     !problem.empty())
                home.userCopyProblem = problem;
            else
                home.folder = choice.userFolder;
        }
    }
    auto absolute = fs::absolute(home.folder, ec);
    if (!ec) home.folder = absolute.lexically_normal();
    return home;
}

fs::path ProgramFolder() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path InstalledShareFolder(const fs::path& programFolder) {
    return (programFolder / VELKAR_SHARE_FROM_PROGRAM).lexically_normal();
}

}  // namespace host
