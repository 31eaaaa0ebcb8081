#include "host/home.h"

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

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

}  // namespace

bool HoldsInfoFile(const fs::path& folder) { return !InfoFileIn(folder).empty(); }

bool PrepareUserCopy(const fs::path& share, const fs::path& user) {
    std::error_code ec;
    fs::create_directories(user, ec);
    if (!fs::is_directory(user, ec)) return false;
    for (fs::directory_iterator it(share, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path mine = user / it->path().filename();
        if (IsInfoFileName(it->path())) {
            std::error_code older;
            if (fs::exists(mine, older) && fs::last_write_time(mine, older) >= fs::last_write_time(it->path(), older))
                continue;
            fs::copy_file(it->path(), mine, fs::copy_options::overwrite_existing, ec);
            if (ec) return false;
            fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        } else if (!fs::exists(mine, ec)) {
            fs::create_symlink(it->path(), mine, ec);
        }
        ec.clear();
    }
    return HoldsInfoFile(user);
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
        if (!std::filesystem::is_directory(*choice.given, ec)) {
            home.error = "the home folder " + choice.given->string() + " is not a folder";
            return home;
        }
        home.folder = *choice.given;
    } else if (!choice.programFolder.empty() && HoldsInfoFile(choice.programFolder)) {
        home.folder = choice.programFolder;
    } else {
        home.folder = choice.shareFolder;
        const fs::path info = InfoFileIn(choice.shareFolder);
        if (!info.empty() && ::access(info.c_str(), W_OK) != 0 && !choice.userFolder.empty() &&
            PrepareUserCopy(choice.shareFolder, choice.userFolder))
            home.folder = choice.userFolder;
    }
    auto absolute = std::filesystem::absolute(home.folder, ec);
    if (!ec) home.folder = absolute.lexically_normal();
    return home;
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path InstalledShareFolder() { return VELKAR_SHARE_DIR; }

}  // namespace host
