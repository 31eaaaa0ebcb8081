// Start-up: the banner, the DOS and InfoFile checks, the paths, the option
// dispatch and the direct mode's hand-over to the activation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/workarea.h"
#include "rig/pc.h"
#include "rig/expected.h"

namespace {

constexpr std::uint8_t F10 = 0x44;

class Startup : public ::testing::Test {
protected:
    Startup() {
        pc.WriteHelp("HELP.HLP", {.defaultText = "default", .sections = {{"FOPEN", "fopen text"}}});
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    }
    // Runs, expects a plain exit with code 0, and returns what followed the banner.
    std::string Printed(std::string_view tail, std::string_view program = "C:\\VELKAR.EXE") {
        auto run = pc.machine.Run(tail, program);
        EXPECT_EQ(run.kind, sim::RunResult::Kind::Exited) << tail;
        EXPECT_EQ(run.exitCode, 0) << tail;
        return expected::AfterBanner(run.output);
    }
    rig::Pc pc;
};

TEST_F(Startup, UsageForEveryWayOfAskingAndOnlyTheFirstSlashCounts) {
    for (const char* tail : {"/h", "/H", "/?", "some text /h more text", "/H /D", "  /?x"})
        EXPECT_EQ(Printed(tail), expected::Usage) << tail;
}

TEST_F(Startup, UsageTextLinesPutTheirColonInColumn27) {
    std::string usage = Printed("/h");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = usage.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(usage.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u);
    for (unsigned i = 3; i < 7; ++i) {
        EXPECT_EQ(lines[i].find(':'), 27u) << lines[i];
        EXPECT_EQ(lines[i].find('/'), 4u) << lines[i];
    }
}

TEST_F(Startup, OptionsOutsideTheTableAreRefused) {
    for (const char* tail : {"/x", "/", "FOPEN /", "/1", "/-h"})
        EXPECT_EQ(Printed(tail), expected::WrongOption) << tail;
}

TEST_F(Startup, BannerComesFirstAndItsFirstLineIsOneLine) {
    auto run = pc.machine.Run("/h");
    ASSERT_EQ(run.output.rfind("VELKAR", 0), 0u);
    std::string first = run.output.substr(0, run.output.find("\r\n"));
    EXPECT_GT(first.size(), std::strlen("VELKAR"));
    EXPECT_LE(first.size(), 79u);
    EXPECT_EQ(first.find('\n'), std::string::npos);
}

TEST_F(Startup, OlderDosThan32IsRefused) {
    struct Case {
        std::uint8_t major, minor;
        bool refused;
    };
    static constexpr Case cases[] = {{2, 11, true}, {3, 0, true}, {3, 10, true}, {3, 19, true},
                                     {3, 20, false}, {3, 30, false}, {4, 0, false}, {6, 22, false}};
    for (const auto& c : cases) {
        pc.machine.SetDosVersion(c.major, c.minor);
        EXPECT_EQ(Printed("/h"), c.refused ? expected::DosTooOld : expected::Usage)
            << int(c.major) << "." << int(c.minor);
    }
}

TEST_F(Startup, InfoFilePathHoldsAtMost47Characters) {
    // C:\ then folders, then \VELKAR.EXE: 47 and 48 characters in all.
    for (std::string folder : {std::string(33, 'D'), std::string(34, 'D')}) {
        std::string program = "C:\\" + folder + "\\VELKAR.EXE";
        std::filesystem::create_directories(pc.folder / folder);
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}}, 0, folder + "/VELKAR.INI");
        EXPECT_EQ(Printed("/h", program), program.size() <= 47 ? expected::Usage : expected::PathTooLong)
            << program.size();
    }
}

TEST_F(Startup, InfoFileIsTheProgramsPathWithIni) {
    std::filesystem::create_directories(pc.folder / "TOOLS");
    EXPECT_EQ(Printed("/h", "C:\\TOOLS\\VELKAR.EXE"), expected::InfoNotFound("C:\\TOOLS\\VELKAR.INI"));
    pc.WriteInfo({{"C:\\HELP.HLP", "Help"}}, 0, "TOOLS/VELKAR.INI");
    EXPECT_EQ(Printed("/h", "C:\\TOOLS\\VELKAR.EXE"), expected::Usage);
    EXPECT_EQ(Printed("/h", "C:\\TOOLS\\HINTS.COM"), expected::InfoNotFound("C:\\TOOLS\\HINTS.INI"));
}

TEST_F(Startup, InfoFileThatCannotBeOpenedForWritingIsNotFound) {
    pc.controls.SetReadOnly("C:\\VELKAR.INI");
    EXPECT_EQ(Printed("/h"), expected::InfoNotFound("C:\\VELKAR.INI"));
}

TEST_F(Startup, InfoHeaderValidity) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    const Case cases[] = {
        {"no data file", {'E', 'L', 'F', 0, 0}, false},
        {"index below count", {'E', 'L', 'F', 2, 3}, true},
        {"index at count", {'E', 'L', 'F', 3, 3}, false},
        {"index above count", {'E', 'L', 'F', 200, 3}, false},
        {"counts unsigned", {'E', 'L', 'F', 0x7F, 0x80}, true},
        {"four bytes", {'E', 'L', 'F', 0}, false},
        {"empty file", {}, false},
        {"lower-case magic", {'e', 'l', 'f', 0, 1}, false},
        {"other magic", {'E', 'L', 'G', 0, 1}, false},
    };
    for (const auto& c : cases) {
        pc.WriteFile("VELKAR.INI", c.bytes);
        EXPECT_EQ(Printed("/h"), c.valid ? expected::Usage : expected::InfoNotValid) << c.what;
    }
}

TEST_F(Startup, EveryOptionNeedsAValidInfoFileFirst) {
    pc.WriteFile("VELKAR.INI", {'E', 'L', 'F', 1, 1});
    for (const char* tail : {"/h", "/?", "/D", "/R", "/x", "/Sfopen"})
        EXPECT_EQ(Printed(tail), expected::InfoNotValid) << tail;
    EXPECT_TRUE(pc.machine.LoadedCopies().empty());
}

TEST_F(Startup, UsageDoesNotRemoveAResidentCopy) {
    ASSERT_EQ(pc.machine.Run("/R").kind, sim::RunResult::Kind::StayedResident);
    EXPECT_EQ(Printed("/H /D"), expected::Usage);
    EXPECT_EQ(pc.machine.LoadedCopies().size(), 1u);
    EXPECT_EQ(platform::CallMultiplex(0xEF09).ax, 0x09EF);
}

TEST_F(Startup, RunsLeaveNoFileOpen) {
    for (const char* tail : {"/h", "/x"}) {
        Printed(tail);
        EXPECT_EQ(pc.machine.OpenHandles(), 0u) << tail;
    }
    pc.WriteFile("VELKAR.INI", {'E', 'L', 'F', 1, 1});
    Printed("/h");
    EXPECT_EQ(pc.machine.OpenHandles(), 0u);
}

// ---------------------------------------------------------------- direct mode

// The NameBuffer and the copy's state as the viewer sees them, taken while
// the viewer waits for its first key; F10 then leaves.
struct SeenInViewer {
    std::string name;
    std::uint8_t nameGiven = 0xFF;
    std::uint16_t historySegment = 0;
    platform::FarPtr savedKeyboardVector = {};
    std::uint8_t viewFlags = 0;
    std::uint8_t textAttr = 0, accentAttr = 0;
    platform::FarPtr breakVector = {}, criticalVector = {};
    std::uint16_t stackSegment = 0, codeSegment = 0;
    platform::FarPtr ignoreBreak = {}, failCritical = {};
    std::string programDirectory;  // up to the append position
    unsigned openHandles = 0;
    bool shown = false;  // the text asked for is on the page
};

class DirectMode : public Startup {
protected:
    SeenInViewer RunViewer(std::string_view tail, std::string* output = nullptr,
                           std::string_view program = "C:\\VELKAR.EXE", std::string_view text = "") {
        SeenInViewer seen;
        pc.keys.Do([&, text](sim::Machine& m) {
            seen.breakVector = m.Vector(0x23);
            seen.criticalVector = m.Vector(0x24);
            auto& self = copy::Self();
            seen.name = self.nameBuffer;
            seen.nameGiven = self.startup.nameGiven;
            seen.historySegment = self.startup.historySegment;
            seen.savedKeyboardVector = self.resident.savedKeyboardVector;
            seen.viewFlags = self.viewFlags;
            seen.textAttr = self.viewer.palette[viewer::TextAttr];
            seen.accentAttr = self.viewer.palette[viewer::AccentAttr];
            seen.stackSegment = platform::StackSegment();
            seen.codeSegment = platform::CodeSegment();
            seen.ignoreBreak = {platform::EntryOffset(platform::Entry::IgnoreBreak), seen.codeSegment};
            seen.failCritical = {platform::EntryOffset(platform::Entry::FailCriticalError), seen.codeSegment};
            seen.programDirectory = std::string(self.helpdb.programDirectory, self.helpdb.appendPosition);
            seen.openHandles = m.OpenHandles();
            for (unsigned row = 2; row <= 23 && !text.empty(); ++row)
                seen.shown |= pc.Row(row).find(text) != std::string::npos;
        });
        pc.keys.Key(F10);
        auto run = pc.machine.Run(tail, program);
        EXPECT_EQ(run.kind, sim::RunResult::Kind::Exited);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(pc.keys.Empty());
        if (output) *output = expected::AfterBanner(run.output);
        return seen;
    }
};

TEST_F(DirectMode, NameGivenWithSIsTakenAsTyped) {
    struct Case {
        const char* tail;
        const char* name;  // after the activation's upper-casing
    };
    static constexpr Case cases[] = {
        {"/Sfopen", "FOPEN"},
        {"/S fopen", " FOPEN"},
        {"/Sfopen /h", "FOPEN /H"},
        {"/S", ""},
        {"text before /sname", "NAME"},
        {"/S/D", "/D"},
    };
    for (const auto& c : cases) {
        SeenInViewer seen = RunViewer(c.tail);
        EXPECT_EQ(seen.name, c.name) << c.tail;
        EXPECT_EQ(seen.nameGiven, 1) << c.tail;
    }
}

TEST_F(DirectMode, NameLongerThanTheNameBufferIsCutTo64Characters) {
    std::string name(100, 'Q');
    EXPECT_EQ(RunViewer("/S" + name).name, std::string(64, 'Q'));
}

TEST_F(DirectMode, WithoutOptionTheNameComesFromTheScreen) {
    for (const char* tail : {"", "FOPEN", "two words"}) {
        pc.machine.consoleToScreen = false;
        pc.machine.PutText(0, 20, 0, "   FOPEN(x)");
        pc.machine.SetCursor(0, 20, 5);
        SeenInViewer seen = RunViewer(tail);
        EXPECT_EQ(seen.nameGiven, 0) << tail;
        EXPECT_EQ(seen.name.substr(0, 8), "FOPEN(X)") << tail;
    }
}

TEST_F(DirectMode, RightAfterTheBannerTheNameIsMadeOfBlanks) {
    // The banner leaves the cursor at the start of a blank line.
    EXPECT_EQ(RunViewer("").name, std::string(64, ' '));
}

TEST_F(DirectMode, KeepsItsHistoryOnTheStackAndLetsTheActivationRun) {
    std::string output;
    SeenInViewer seen = RunViewer("/Sfopen", &output, "C:\\VELKAR.EXE", "fopen text");
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(output, "\r\n");
    EXPECT_EQ(seen.historySegment, seen.stackSegment);
    EXPECT_EQ(seen.savedKeyboardVector, pc.machine.Vector(9));
    // The program's own Ctrl-Break and critical-error handlers are in force
    // while the viewer runs.
    EXPECT_EQ(seen.breakVector, seen.ignoreBreak);
    EXPECT_EQ(seen.criticalVector, seen.failCritical);
    EXPECT_EQ(pc.machine.Beeps(), 0u);
}

TEST_F(DirectMode, StartUpLeavesTheActivationWhatItNeeds) {
    SeenInViewer seen = RunViewer("/Sfopen");
    // The memory the program does not need went back to DOS, so video memory
    // is saved in a DOS block.
    EXPECT_TRUE(seen.viewFlags & core::view::SavedInDosMemory);
    // The InfoFile was closed after its check: only the data file is open.
    EXPECT_EQ(seen.openHandles, 1u);
}

TEST_F(DirectMode, ADataFileMissingWhereItsRecordSaysIsLookedForBesideTheProgram) {
    struct Case {
        const char* program;
        const char* folder;  // of the program, its InfoFile and the data file
        const char* info;
        const char* directory;  // ProgramDirectory
    };
    static constexpr Case cases[] = {
        {"C:\\VELKAR.EXE", "", "VELKAR.INI", "C:\\"},
        {"C:\\TOOLS\\VELKAR.EXE", "TOOLS/", "TOOLS/VELKAR.INI", "C:\\TOOLS\\"},
        {"C:\\TOOLS\\HELP\\HINTS.COM", "TOOLS/HELP/", "TOOLS/HELP/HINTS.INI", "C:\\TOOLS\\HELP\\"},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(pc.folder / c.folder);
        pc.WriteInfo({{"D:\\HELP\\TC.HLP", "Elsewhere"}}, 0, c.info);
        pc.WriteHelp(std::string(c.folder) + "TC.HLP",
                     {.defaultText = "beside", .sections = {{"FOPEN", "found beside"}}});
        SeenInViewer seen = RunViewer("/Sfopen", nullptr, c.program, "found beside");
        EXPECT_TRUE(seen.shown) << c.program;
        EXPECT_EQ(seen.programDirectory, c.directory) << c.program;
        EXPECT_EQ(pc.machine.Beeps(), 0u) << c.program;
    }
}

TEST_F(DirectMode, ExpandedMemoryManagerIsKnownByItsDeviceName) {
    struct Case {
        const char* what;
        bool manager;
        int spoilAt;  // the byte of the device name changed, or -1
        std::uint8_t spoilTo;
        bool present;
    };
    static constexpr Case cases[] = {
        {"none", false, -1, 0, false},
        {"EMMXXXX0", true, -1, 0, true},
        {"last character differs", true, 7, '1', false},
        {"first character in lower case", true, 0, 'e', false},
    };
    for (const auto& c : cases) {
        rig::Pc fresh;
        fresh.WriteHelp("HELP.HLP", {.defaultText = "default", .sections = {}});
        fresh.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        if (c.manager) fresh.machine.InstallEms(8);
        if (c.spoilAt >= 0)
            fresh.machine.SetByte(fresh.machine.Vector(0x67).segment, static_cast<std::uint16_t>(0x0A + c.spoilAt),
                                  c.spoilTo);
        std::uint8_t flags = 0;
        fresh.keys.Do([&](sim::Machine&) { flags = copy::Self().viewFlags; }).Key(F10);
        ASSERT_EQ(fresh.machine.Run("/S").kind, sim::RunResult::Kind::Exited) << c.what;
        EXPECT_EQ((flags & core::view::EmsPresent) != 0, c.present) << c.what;
    }
}

TEST_F(DirectMode, MonochromeDisplayGetsItsTextAndAccentAttributes) {
    SeenInViewer colour = RunViewer("/S");
    EXPECT_EQ(colour.textAttr, 0x1B);
    EXPECT_EQ(colour.accentAttr, 0x1D);
    pc.machine.SetMonochrome(true);
    SeenInViewer mono = RunViewer("/S");
    EXPECT_EQ(mono.textAttr, 0x03);
    EXPECT_EQ(mono.accentAttr, 0x01);
}

}  // namespace
