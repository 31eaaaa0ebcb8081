/*
 * Sets up the simulated PC for one fuzz input and takes it down again. The constructor empties and
 * remakes a folder named by the process number, maps it as drive C: and fills in the loaded copy's
 * paths; OpenHelp then writes both help files there and opens them. Rigs of one process share that
 * folder, so two must not live at once.
 */
#include "rig.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/copy.h"
#include "helpdb/helpdb.h"
#include "writer/writer.h"

namespace fuzz {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view FolderPrefix = "velkar-fuzz-";

// libFuzzer ends through _Exit, and a finding aborts: no clean-up at exit
// runs. Each input removes its folder, and the first one clears the folders
// that runs of this user left when they died.
void ClearStaleFolders(const fs::path& temp) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, FolderPrefix.size(), FolderPrefix) != 0) continue;
        const std::string digits = name.substr(FolderPrefix.size());
        // At most nine digits, so the largest number, 999999999, fits a 32-bit pid_t.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stoll(digits));
        struct stat st{};
        // lstat does not follow links: a symbolic link of a matching name is no directory here and
        // is left alone.
        if (pid == ::getpid() || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        // Signal 0 only tests for the process. EPERM also means that it exists, so ESRCH alone
        // lets the folder go.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its run is alive
        fs::remove_all(entry.path(), ec);
    }
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path temp = fs::temp_directory_path();
        ClearStaleFolders(temp);
        return temp / (std::string(FolderPrefix) + std::to_string(::getpid()));
    }();
    return folder;
}
}  // namespace

Rig::Rig() {
    std::error_code ec;
    // The sweep skips this process's own number, so a folder left under a reused number goes here;
    // create_directory returns false if it still exists.
    fs::remove_all(Folder(), ec);
    if (!fs::create_directory(Folder(), ec)) Finding("cannot make the fuzz folder");
    machine.MapDrive('C', Folder());
    machine.LoadProgram("");
    auto& self = core::Self();
    std::strcpy(self.helpdb.infoFilePath, "C:\\VELKAR.INI");
    std::strcpy(self.helpdb.programDirectory, "C:\\");
    // The length of "C:\".
    self.helpdb.appendPosition = 3;
    self.startup.historySegment = platform::StackSegment();
    machine.CheckCoreMemory();
}

Rig::~Rig() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}

void Rig::Write(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::ofstream out(Folder() / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Finding("cannot write a file of the fuzz folder");
}

void Rig::OpenHelp(std::span<const std::uint8_t> dataFile) {
    Write("HELP.HLP", dataFile);
    Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", "Help"}}));
    if (!helpdb::OpenInfoFile() || !helpdb::OpenDataFile()) Finding("the help files written for the input do not open");
}

Bytes RawDataFile(std::uint16_t lengthWord, std::span<const std::uint8_t> text) {
    // 21 is a 4-byte text offset, a 2-byte length and a 15-byte node. The length goes low byte
    // first (0x1234 as 34 12) and is never compared with the text's size.
    Bytes b(21, 0);
    constexpr std::uint32_t textAt = 21;
    b[0] = textAt;
    b[4] = static_cast<std::uint8_t>(lengthWord);
    b[5] = static_cast<std::uint8_t>(lengthWord >> 8);
    b[6] = 'Z';
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
