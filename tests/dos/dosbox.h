// Runs VELKAR.COM and the DOS test helpers in DOSBox on a drive C: that is a
// fresh temporary folder, and reads back the files they leave. Drive::Run runs
// DOSBox headless; window.h runs it in a window that takes real keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rig/cp866.h"
#include "rig/help_folder.h"
#include "writer/writer.h"

namespace dostest {

using Bytes = std::vector<std::uint8_t>;

class Drive : public rig::HelpFolder {
public:
    // Drive C: holds VELKAR.COM and the helpers KEYS, DUMP, SNAP, HOOK9, OFFLINE, WAKE,
    // PEEK, WAITKEY.
    Drive();

    // Writes a dosbox.conf beside the drive: the settings every run shares,
    // then `settings` (a later value wins), then an autoexec that makes this
    // folder drive C: and runs the lines.
    std::filesystem::path WriteConfig(std::string_view settings, const std::vector<std::string>& autoexec) const;

    // Runs the lines as a batch file, then leaves DOSBox. False when DOSBox
    // did not end by itself within its time bound.
    bool Run(const std::vector<std::string>& lines);
};

std::string Text(const Bytes& bytes);

// The banner's three lines (its first line's notice is the program's own).
struct Printed {
    std::string banner, rest;
};
// Splits a start-up's output behind the banner's empty third line.
Printed SplitBanner(const std::string& output);

// Characters of one row of a dump of display page 0 (160 bytes a row).
std::string ScreenRow(const Bytes& page, unsigned row);

// The size of VELKAR.COM's resident part, as its build reported it.
std::uint16_t BuiltResidentParagraphs();
// The copy's offsets of its activation state and saved keyboard vector, in
// hexadecimal, as the WAKE helper takes them.
std::string BuiltStateOffsets();
// The file offset in VELKAR.COM of the processor check's FLAGS probe: its
// first four bytes write AX to FLAGS and read FLAGS back into AX.
std::uint16_t BuiltProcessorProbe();

}  // namespace dostest
