#include "support/pc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "writer/cp866.h"

namespace test {

namespace {
std::filesystem::path FreshFolder() {
    static std::atomic<unsigned> serial{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("velkar-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

Pc::Pc() : home(FreshFolder()) {
    machine.MapDrive('C', home);
    machine.SetEventSource(&keys);
}

Pc::~Pc() {
    machine.SetEventSource(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

void Pc::WriteHelp(std::string_view name, const writer::DataFileSource& source) {
    WriteFile(name, writer::BuildDataFile(source));
}

void Pc::WriteInfo(const std::vector<writer::DataFileEntry>& files, std::uint8_t current,
                   std::string_view name) {
    WriteFile(name, writer::BuildInfoFile(current, files));
}

void Pc::WriteFile(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(home / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + std::string(name));
}

std::vector<std::uint8_t> Pc::ReadFile(std::string_view name) const {
    std::ifstream in(home / std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Pc::Row(unsigned row) const {
    auto& m = const_cast<sim::Machine&>(machine);
    return m.RowText(m.ActivePage(), row);
}

std::string Cp866(std::u8string_view utf8) {
    std::string_view s(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    auto bytes = cp866::FromUtf8(s);
    if (!bytes) throw std::invalid_argument("no code page 866 form");
    return *bytes;
}

}  // namespace test
