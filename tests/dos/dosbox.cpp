#ifdef VELKAR_DOSBOX

#include "dos/dosbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "rig/expected.h"

namespace dostest {

namespace fs = std::filesystem;

namespace {

constexpr const char* Helpers[] = {"KEYS.COM", "DUMP.COM", "SNAP.COM", "HOOK9.COM",
                                   "OFFLINE.COM", "WAKE.COM", "PEEK.COM", "WAITKEY.COM"};

// A VGA machine in colour text mode 3, the speaker silent, as fast as the host
// allows: nothing in these runs depends on time.
constexpr const char* Settings = R"([sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
ems=true
)";

// Each run is bounded; a program that hangs fails its test.
constexpr int RunSeconds = 60;

}  // namespace

Drive::Drive() : HelpFolder("velkar-dosbox-") {
    fs::copy_file(VELKAR_COM_PATH, folder / "VELKAR.COM");
    for (const char* helper : Helpers) fs::copy_file(fs::path(VELKAR_DOS_HELPERS_DIR) / helper, folder / helper);
}

fs::path Drive::WriteConfig(std::string_view settings, const std::vector<std::string>& autoexec) const {
    const fs::path config = folder.string() + ".conf";
    std::ofstream out(config);
    out << Settings << settings << "[autoexec]\nmount c \"" << folder.string() << "\"\nc:\n";
    for (const auto& line : autoexec) out << line << "\n";
    if (!out) throw std::runtime_error("cannot write " + config.string());
    return config;
}

bool Drive::Run(const std::vector<std::string>& lines) {
    std::string batch = "@echo off\r\n";
    for (const auto& line : lines) batch += line + "\r\n";
    batch += "exit\r\n";
    WriteFile("TEST.BAT", Bytes(batch.begin(), batch.end()));

    const fs::path config = WriteConfig("", {"call TEST.BAT", "exit"});
    const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " + std::to_string(RunSeconds) +
                                " '" VELKAR_DOSBOX "' -conf '" + config.string() + "' > '" + folder.string() +
                                ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::error_code ignored;
    fs::remove(config, ignored);
    fs::remove(folder.string() + ".log", ignored);
    return status == 0;
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Printed SplitBanner(const std::string& output) {
    const auto firstLine = output.find("\r\n");
    if (firstLine == std::string::npos) return {"", output};
    const auto end = firstLine + 2 + expected::BannerSecondLine.size() + 2;
    if (output.size() < end) return {output, ""};
    return {output.substr(0, end), output.substr(end)};
}

std::string ScreenRow(const Bytes& page, unsigned row) {
    std::string text;
    for (unsigned column = 0; column < 80; ++column) {
        const std::size_t at = row * 160 + column * 2;
        text += at < page.size() ? static_cast<char>(page[at]) : '\0';
    }
    return text;
}

std::uint16_t BuiltResidentParagraphs() {
    std::ifstream in(VELKAR_RESIDENT_PARAGRAPHS_FILE);
    std::string hex;
    in >> hex;
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

std::string BuiltStateOffsets() {
    std::ifstream in(VELKAR_RESIDENT_STATE_FILE);
    std::string state, vector;
    in >> state >> vector;
    return state + " " + vector;
}

std::uint16_t BuiltProcessorProbe() {
    std::ifstream in(VELKAR_PROCESSOR_PROBE_FILE);
    std::string hex;
    in >> hex;
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

}  // namespace dostest

#endif  // VELKAR_DOSBOX
