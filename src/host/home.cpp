#include "host/home.h"

#include <cctype>
#include <system_error>

namespace host {

bool HoldsInfoFile(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "VELKAR.INI" && !it->is_directory(ec)) return true;
    }
    return false;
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
