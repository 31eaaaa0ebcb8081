#include "rig.h"

#include <unistd.h>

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
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / ("velkar-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return dir;
    }();
    return folder;
}
}  // namespace

Rig::Rig() {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) std::filesystem::remove(entry.path());
    machine.MapDrive('C', Folder());
    machine.LoadProgram("");
    auto& self = core::Self();
    std::strcpy(self.helpdb.infoFilePath, "C:\\VELKAR.INI");
    std::strcpy(self.helpdb.programDirectory, "C:\\");
    self.helpdb.appendPosition = 3;
    self.startup.historySegment = platform::StackSegment();
    machine.CheckCoreMemory();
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
