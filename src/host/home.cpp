#include "host/home.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "writer/ascii.h"
#include "writer/writer.h"

namespace host {

namespace {

namespace fs = std::filesystem;

bool IsInfoFileName(const fs::path& p) {
    return writer::AsciiUpper(p.filename().string()) == "VELKAR.INI";
}

// The InfoFile of a folder, whatever the case of its name (empty: none).
fs::path InfoFileIn(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsInfoFileName(it->path()) && !it->is_directory(ec)) return it->path();
    return {};
}

// An InfoFile's bytes and what they hold, or why they are no InfoFile.
struct ReadInfo {
    std::optional<writer::Bytes> bytes;
    std::optional<writer::InfoFileContents> contents;
    std::string problem;
};

ReadInfo ReadInfoFile(const fs::path& path) {
    ReadInfo read;
    try {
        read.bytes = writer::ReadInfoFileBytes(path);
        read.contents = writer::ReadInfoFile(*read.bytes);
    } catch (const writer::ReadError& e) {
        // Why, without the path that the caller names.
        const std::string prefix = "cannot read " + path.string() + ": ", what = e.what();
        read.problem = what.starts_with(prefix) ? what.substr(prefix.size()) : what;
    } catch (const std::invalid_argument& e) {
        read.problem = e.what();
    }
    return read;
}

std::optional<writer::InfoFileContents> Parsed(const std::optional<writer::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    try {
        return writer::ReadInfoFile(*bytes);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// The user's InfoFile is theirs: one that cannot be read as an InfoFile is
// never written over.
std::string UnreadableCopy(const fs::path& path, const std::string& why) {
    return path.string() + " is not an InfoFile VELKAR can read (" + why +
           "); it is left as it is: mend it, or move it away and the next start copies the installed list afresh";
}

// The user's InfoFile for a newly installed one: the merge of the two, or
// the installed one itself when the user has none yet.
writer::Bytes UserInfoFile(const writer::Bytes& installedBytes, const writer::InfoFileContents& installed,
                           const std::optional<writer::InfoFileContents>& mine,
                           const std::optional<writer::Bytes>& base) {
    if (!mine) return installedBytes;
    const writer::InfoFileContents merged = writer::MergeInfoFiles(Parsed(base), *mine, installed);
    return writer::BuildInfoFile(merged.current, merged.files);
}

// Writes the user's InfoFile for a newly installed one, then the record of
// the installed one it was merged with. Returns what went wrong.
std::string BringUpToDate(const fs::path& minePath, const fs::path& basePath, const writer::Bytes& installedBytes,
                          const writer::InfoFileContents& installed,
                          const std::optional<writer::InfoFileContents>& mine,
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

// This run's own copy of the installed help, for a run whose user's copy
// cannot be used: the viewer writes its InfoFile (F9), which the installed
// one need not allow. It goes when the program ends.
class RunCopy {
public:
    ~RunCopy() {
        // Not by a child of the program, whose end is not the program's.
        std::error_code ec;
        if (!folder_.empty() && ::getpid() == owner_) fs::remove_all(folder_, ec);
    }
    // Empty when it cannot be made.
    fs::path Make(const fs::path& share, const writer::Bytes& installed) {
        if (!folder_.empty()) return folder_;
        std::error_code ec;
        const fs::path temporary = fs::temp_directory_path(ec);
        if (ec) return {};
        std::string pattern = (temporary / "velkar-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return {};
        folder_ = pattern;
        owner_ = ::getpid();
        try {
            writer::WriteFileAtomically(folder_ / "VELKAR.INI", installed);
        } catch (const std::system_error&) {
            fs::remove_all(folder_, ec);
            folder_.clear();
            return {};
        }
        LinkDataFiles(share, folder_);
        return folder_;
    }

private:
    fs::path folder_;
    pid_t owner_ = 0;
};

// The installed help for this run alone, and what the user is told of it.
fs::path InstalledForThisRun(const fs::path& share, const std::string& why, std::string& notice) {
    static RunCopy copy;
    const fs::path installedPath = InfoFileIn(share);
    const ReadInfo installed = ReadInfoFile(installedPath);
    const fs::path folder = installed.contents ? copy.Make(share, *installed.bytes) : fs::path();
    if (folder.empty()) return share;
    notice = why + "; this run reads the installed help, and a choice made in it (F9) is not kept";
    return folder;
}

// For what writes nothing: the user's copy as it is when there is one that
// can be read, else the installed help.
fs::path UserCopyAsItIs(const fs::path& share, const fs::path& user, std::string& notice) {
    const fs::path minePath = InfoFileIn(user);
    if (minePath.empty()) return share;
    if (const ReadInfo mine = ReadInfoFile(minePath); !mine.contents) {
        notice = UnreadableCopy(minePath, mine.problem) + "; the installed help is read instead";
        return share;
    }
    return user;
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
    const ReadInfo installed = ReadInfoFile(installedPath);
    if (!installed.contents) return installedPath.string() + ": " + installed.problem;

    fs::path minePath = InfoFileIn(user);
    const bool present = !minePath.empty();
    if (!present) minePath = user / "VELKAR.INI";
    const fs::path basePath = user / InstalledInfoFileCopy;
    // Files are replaced whole, so what is read without the lock is whole
    // too; it tells whether there is anything to write.
    auto readBase = [&]() -> std::optional<writer::Bytes> {
        try {
            return writer::ReadInfoFileBytes(basePath);
        } catch (const writer::ReadError&) {  // none, or none to trust: the merge takes none
            return std::nullopt;
        }
    };
    ReadInfo mine = present ? ReadInfoFile(minePath) : ReadInfo{};
    if (present && !mine.contents) return UnreadableCopy(minePath, mine.problem);
    std::optional<writer::Bytes> base = readBase();
    if (!mine.contents || base != installed.bytes) {
        // Read again, merged and written under the lock that velkar-hc
        // --info takes too, so that a change made meanwhile is not lost.
        std::optional<writer::ChangeLock> lock;
        try {
            lock.emplace(minePath);
        } catch (const std::runtime_error& e) {
            // A copy that can be trusted is used as it is, and a later
            // start brings it up to date.
            if (!mine.contents) return e.what();
            LinkDataFiles(share, user);
            if (notice) {
                *notice = std::string(e.what()) + "; until then the user's copy is used as it is";
                if (const std::string gone = RemoveLinksToUninstalledFiles(user); !gone.empty()) *notice += "; " + gone;
            }
            return {};
        }
        const bool there = fs::exists(fs::symlink_status(minePath, ec));
        mine = there ? ReadInfoFile(minePath) : ReadInfo{};
        if (there && !mine.contents) return UnreadableCopy(minePath, mine.problem);
        base = readBase();
        // A copy that cannot be brought up to date now is used as it is,
        // and a later start tries again. Another start may have done it.
        if (!mine.contents || base != installed.bytes)
            if (std::string problem =
                    BringUpToDate(minePath, basePath, *installed.bytes, *installed.contents, mine.contents, base);
                !problem.empty() && !mine.contents)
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
            else if (choice.writesNothing)
                home.folder = UserCopyAsItIs(choice.shareFolder, choice.userFolder, home.notice);
            else if (std::string problem = PrepareUserCopy(choice.shareFolder, choice.userFolder, &home.notice);
                     !problem.empty())
                home.folder = InstalledForThisRun(choice.shareFolder, home.userCopyProblem = problem, home.notice);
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
