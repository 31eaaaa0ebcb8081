/*
 * Gives a benchmark a simulated PC whose drive C: is a temporary folder, deleted again by the
 * destructor. OpenHelp writes the data file and the InfoFile naming it, then loads a copy and
 * opens both through it. FirstWait feeds scripted keys and times the first wait.
 */
#include "rig.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/copy.h"
#include "helpdb/helpdb.h"

namespace bench {

namespace {
std::filesystem::path FreshFolder() {
    static std::atomic<unsigned> serial{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("velkar-bench-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A process that died may have left a folder under the same process id and serial.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

Rig::Rig() : folder(FreshFolder()) { machine.MapDrive('C', folder); }

Rig::~Rig() {
    machine.SetEventSource(nullptr);
    // The overload taking an error code does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void Rig::Write(std::string_view name, const writer::Bytes& bytes) {
    std::ofstream out(folder / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

void Rig::LoadCopy() {
    machine.LoadProgram("");
    auto& self = core::Self();
    std::strcpy(self.helpdb.infoFilePath, "C:\\VELKAR.INI");
    std::strcpy(self.helpdb.programDirectory, "C:\\");
    // The length of C:\, so the index just past its backslash.
    self.helpdb.appendPosition = 3;
    self.startup.historySegment = platform::StackSegment();
}

void Rig::OpenHelp(const writer::Bytes& dataFile) {
    Write("HELP.HLP", dataFile);
    Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", "Help"}}));
    LoadCopy();
    if (!helpdb::OpenInfoFile() || !helpdb::OpenDataFile()) throw std::runtime_error("the help files do not open");
}

void FirstWait::WaitForEvent(sim::Machine& m) {
    // The clock is read before the check for remaining keys, so even an empty script records its
    // first wait.
    if (!waited_) {
        firstWait_ = Clock::now();
        waited_ = true;
    }
    if (next_ == scans_.size()) throw sim::ScriptExhausted("the benchmark's keys ran out");
    m.PressKey({scans_[next_++], 0});
}

std::string HelpText(unsigned lines) {
    std::string t = "\x05" "Heading of the section\x04\r\r";
    for (unsigned i = 0; i < lines; ++i)
        t += "Line " + std::to_string(i) + " of the text, which refers to \x05SECTION" + std::to_string(i % 97) +
             "\x04 and reads on.\r";
    return t;
}

}  // namespace bench
