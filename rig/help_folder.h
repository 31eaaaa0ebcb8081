// A folder of its own under the temporary folder, gone with the object, and
// the help files written into it with the writer:
//
//   rig::HelpFolder home("velkar-print-");
//   home.WriteHelpHome(source, "Title");  // HELP.HLP, and VELKAR.INI naming C:\HELP.HLP
//   PtyRun run({"--home", home.folder.string(), "/Sfopen"});
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "writer/writer.h"

namespace rig {

class HelpFolder {
public:
    // Named by the prefix, the process and a count, so that no two meet.
    explicit HelpFolder(std::string_view prefix = "velkar-");
    ~HelpFolder();
    HelpFolder(const HelpFolder&) = delete;
    HelpFolder& operator=(const HelpFolder&) = delete;

    std::filesystem::path folder;

    // Names are relative to the folder ("TOOLS/TC.HLP"); a file is made anew.
    void WriteFile(std::string_view name, const writer::Bytes& bytes) const;
    // Empty when there is no such file.
    writer::Bytes ReadFile(std::string_view name) const;
    bool Has(std::string_view name) const;
    void WriteHelp(std::string_view name, const writer::DataFileSource& source) const;
    void WriteInfo(const std::vector<writer::DataFileEntry>& files, std::uint8_t current = 0,
                   std::string_view name = "VELKAR.INI") const;
    // A help home of one data file: HELP.HLP, and VELKAR.INI naming it
    // C:\HELP.HLP under `title`.
    void WriteHelpHome(const writer::Bytes& dataFile, std::string_view title = "Help") const;
    void WriteHelpHome(const writer::DataFileSource& source, std::string_view title = "Help") const;
    // An executable shell script, for a command the program runs.
    std::filesystem::path Script(std::string_view name, std::string_view body) const;
};

}  // namespace rig
