// A simulated PC with a help home on drive C:, for scenario tests:
//
//   Pc pc;                                  // C:\ is a fresh temporary folder
//   pc.WriteHelp("HELP.HLP", source);       // a data file built by the writer
//   pc.WriteInfo({{"C:\\HELP.HLP", "Title"}});  // C:\VELKAR.INI
//   pc.keys.Key(0x44);                      // F10
//   auto run = pc.machine.Run("/Sfopen");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "writer/writer.h"

namespace test {

class Pc {
public:
    Pc();
    ~Pc();

    std::filesystem::path home;  // drive C:
    sim::Machine machine;
    sim::KeyScript keys;

    void WriteHelp(std::string_view name, const writer::DataFileSource& source);
    void WriteInfo(const std::vector<writer::DataFileEntry>& files, std::uint8_t current = 0,
                   std::string_view name = "VELKAR.INI");
    void WriteFile(std::string_view name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> ReadFile(std::string_view name) const;
    // Row text of the displayed page, as 80 code page 866 bytes.
    std::string Row(unsigned row) const;
};

// Code page 866 bytes from UTF-8 source text (for messages and names).
std::string Cp866(std::u8string_view utf8);

}  // namespace test
