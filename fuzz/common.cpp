#include "common.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "helpdb/helpdb.h"

namespace fuzz {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view FolderPrefix = "velkar-fuzz-";

// libFuzzer ends through _Exit, and a finding aborts: no clean-up at exit
// runs. Each input removes its folder, and the first one clears the folders
// that runs of this user left when they died: those named for a process
// that has ended.
void ClearStaleFolders() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, FolderPrefix.size(), FolderPrefix) != 0) continue;
        // The process id runs up to the next '-'.
        const std::size_t from = FolderPrefix.size();
        const std::string digits = name.substr(from, name.find('-', from) - from);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stoll(digits));
        struct stat st{};
        if (pid == ::getpid() || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its run is alive
        fs::remove_all(entry.path(), ec);
    }
}

std::string_view Prefix() {
    [[maybe_unused]] static const bool cleared = (ClearStaleFolders(), true);
    return FolderPrefix;
}
}  // namespace

Pc::Pc() : rig::Pc(Prefix()) {
    rig::LoadStartedCopy(*this);
    machine.CheckCoreMemory();
}

void Pc::OpenHelp(std::span<const std::uint8_t> dataFile) {
    WriteHelpHome(writer::Bytes(dataFile.begin(), dataFile.end()));
    if (!helpdb::OpenInfoFile() || !helpdb::OpenDataFile()) Finding("the help files written for the input do not open");
}

void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
