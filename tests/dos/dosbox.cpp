#ifdef VELKAR_DOSBOX

#include "dos/dosbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "rig/pc.h"

namespace dostest {

namespace fs = std::filesystem;

namespace {

fs::path FreshFolder() {
    static std::atomic<unsigned> serial{0};
    auto dir = fs::temp_directory_path() /
               ("velkar-dosbox-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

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

Drive::Drive() : root(FreshFolder()) {
    fs::copy_file(VELKAR_COM_PATH, root / "VELKAR.COM");
    for (const char* helper : Helpers) fs::copy_file(fs::path(VELKAR_DOS_HELPERS_DIR) / helper, root / helper);
}

Drive::~Drive() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void Drive::Put(std::string_view name, const Bytes& bytes) {
    std::ofstream out(root / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

Bytes Drive::Get(std::string_view name) const {
    std::ifstream in(root / std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Drive::Has(std::string_view name) const { return fs::exists(root / std::string(name)); }

void Drive::PutHelp(std::string_view name, const writer::DataFileSource& source) {
    Put(name, writer::BuildDataFile(source));
}

void Drive::PutInfo(const std::vector<writer::DataFileEntry>& files, std::uint8_t current, std::string_view name) {
    Put(name, writer::BuildInfoFile(current, files));
}

fs::path Drive::WriteConfig(std::string_view settings, const std::vector<std::string>& autoexec) const {
    const fs::path config = root.string() + ".conf";
    std::ofstream out(config);
    out << Settings << settings << "[autoexec]\nmount c \"" << root.string() << "\"\nc:\n";
    for (const auto& line : autoexec) out << line << "\n";
    if (!out) throw std::runtime_error("cannot write " + config.string());
    return config;
}

bool Drive::Run(const std::vector<std::string>& lines) {
    std::string batch = "@echo off\r\n";
    for (const auto& line : lines) batch += line + "\r\n";
    batch += "exit\r\n";
    Put("TEST.BAT", Bytes(batch.begin(), batch.end()));

    const fs::path config = WriteConfig("", {"call TEST.BAT", "exit"});
    const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " + std::to_string(RunSeconds) +
                                " '" VELKAR_DOSBOX "' -conf '" + config.string() + "' > '" + root.string() +
                                ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::error_code ignored;
    fs::remove(config, ignored);
    fs::remove(root.string() + ".log", ignored);
    return status == 0;
}

std::string Cp866(std::u8string_view utf8) { return rig::Cp866(utf8); }

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string BannerTail() { return Cp866(u8"Наберите: VELKAR /h|/? для справки\r\n\r\n"); }

Printed SplitBanner(const std::string& output) {
    const auto firstLine = output.find("\r\n");
    if (firstLine == std::string::npos) return {"", output};
    const auto end = firstLine + 2 + BannerTail().size();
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
    std::string state, copy;
    in >> state >> copy;
    return state + " " + copy;
}

}  // namespace dostest

#endif  // VELKAR_DOSBOX
