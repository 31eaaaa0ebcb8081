/*
 * Makes a temporary folder for each object, fills it with help files and removes it with the
 * object. The WriteHelp and WriteInfo families build their bytes with the writer and all end in
 * WriteFile, which throws when the stream fails.
 */
#include "rig/help_folder.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace rig {

namespace fs = std::filesystem;

namespace {
fs::path FreshFolder(std::string_view prefix) {
    static std::atomic<unsigned> serial{0};
    // Process 1234 gets velkar-1234-0, then velkar-1234-1; the atomic count keeps threads apart. A
    // dead process may have left the same name, hence the removal before the folder is made.
    auto dir = fs::temp_directory_path() /
               (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
}  // namespace

HelpFolder::HelpFolder(std::string_view prefix) : folder(FreshFolder(prefix)) {}

HelpFolder::~HelpFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void HelpFolder::WriteFile(std::string_view name, const writer::Bytes& bytes) const {
    // Parent folders are not made: for "TOOLS/TC.HLP" the folder TOOLS must exist already, or the
    // write throws.
    std::ofstream out(folder / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

writer::Bytes HelpFolder::ReadFile(std::string_view name) const {
    std::ifstream in(folder / std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HelpFolder::Has(std::string_view name) const { return fs::exists(folder / std::string(name)); }

void HelpFolder::WriteHelp(std::string_view name, const writer::DataFileSource& source) const {
    WriteFile(name, writer::BuildDataFile(source));
}

void HelpFolder::WriteInfo(const std::vector<writer::DataFileEntry>& files, std::uint8_t current,
                           std::string_view name) const {
    WriteFile(name, writer::BuildInfoFile(current, files));
}

void HelpFolder::WriteHelpHome(const writer::Bytes& dataFile, std::string_view title) const {
    WriteFile("HELP.HLP", dataFile);
    WriteInfo({{"C:\\HELP.HLP", std::string(title)}});
}

void HelpFolder::WriteHelpHome(const writer::DataFileSource& source, std::string_view title) const {
    WriteHelpHome(writer::BuildDataFile(source), title);
}

fs::path HelpFolder::Script(std::string_view name, std::string_view body) const {
    const fs::path path = folder / std::string(name);
    // The unnamed stream closes at the end of this statement, so the script is complete before it
    // becomes executable and its path is returned.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace rig
