// The monitored program's keys on the simulated PC: through the INT 9 chain
// to the program while no activation runs, to the viewer once it has come,
// and which hot keys a terminal can send at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/keys.h"
#include "host/monitor/router.h"
#include "rig/pc.h"

namespace {

using host::monitor::Activation;
using host::monitor::KeyRouter;

constexpr std::uint8_t ScanEsc = 0x01;
constexpr const char* HotKey = "\x1b/";

class Router : public ::testing::Test {
protected:
    rig::Pc pc;
    std::string program;  // what the program was handed
    std::unique_ptr<KeyRouter> router;

    Router() {
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r";
        source.sections = {{"FOPEN", "\x05" "FOPEN\r Opens a file.\r", {}}};
        pc.WriteHelp("HELP.HLP", source);
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        pc.machine.SetEventSource(&pc.keys);
        EXPECT_EQ(pc.machine.Run("/R").kind, sim::RunResult::Kind::StayedResident);
        auto copy = host::monitor::FindResidentCopy(pc.machine);
        EXPECT_TRUE(copy);
        router = std::make_unique<KeyRouter>(pc.machine, copy ? copy->segment : 0,
                                             [this](std::string_view bytes) { program += bytes; });
        // The program's screen: FOPEN under the cursor.
        pc.machine.PutText(0, 3, 0, "  FOPEN(name);");
        pc.machine.SetCursor(0, 3, 3);
    }
    void Type(const std::string& bytes) {
        std::string rest = bytes;
        while (!rest.empty()) {
            auto key = host::DecodeKey(rest, false);
            const std::size_t length = std::max<std::size_t>(key.length, 1);
            router->Press(key, rest.substr(0, length));
            rest.erase(0, length);
        }
    }
    // The viewer, when it runs, notes whether it shows the section, and is left with Esc.
    bool shown = false;
    void ViewerLeavesWithEsc() {
        pc.keys.Do([this](sim::Machine&) {
            for (unsigned r = 0; r < 25; ++r) shown = shown || pc.Row(r).find("Opens a file.") != std::string::npos;
        }).Key(ScanEsc, 0x1B);
    }
};

TEST_F(Router, KeysReachTheProgramAsTheTerminalSentThem) {
    // Characters, a cursor key, F11 (a code the BIOS does not keep), a mouse
    // report (no PC key), Ctrl+Z (the program's job control), Cyrillic.
    const std::string keys = std::string("a") + "\x1b[A" + "\x1b[23~" + "\x1b[<0;5;5M" + "\x1a" + "\xd0\xb6" + "Z";
    Type(keys);
    EXPECT_EQ(program, keys);
    EXPECT_EQ(router->BufferedKeys(), 0u);
    EXPECT_EQ(router->State(), Activation::Idle);
}

TEST_F(Router, TheHotKeyGoesToTheViewerAndNotToTheProgram) {
    ViewerLeavesWithEsc();
    Type(std::string("x") + HotKey + "y");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pc.keys.Empty());
    EXPECT_EQ(program, "xy");
    EXPECT_EQ(router->State(), Activation::Idle);
}

TEST_F(Router, KeysTypedWhileTheActivationIsPendingAreThePrograms) {
    pc.machine.InDos() = 1;
    Type(HotKey);
    ASSERT_EQ(router->State(), Activation::Pending);
    // Typed before the viewer is up: the program's, as they came, and none
    // waits in the BIOS buffer for the viewer.
    Type("q\x1b[23~\r");
    router->Tick();  // DOS is still busy
    EXPECT_EQ(router->State(), Activation::Pending);
    EXPECT_EQ(program, "q\x1b[23~\r");
    EXPECT_EQ(router->BufferedKeys(), 1u);  // the hot key, which the viewer reads first
    program.clear();

    ViewerLeavesWithEsc();
    pc.machine.InDos() = 0;
    router->IdleCall();
    EXPECT_TRUE(shown);
    EXPECT_EQ(router->State(), Activation::Idle);
    EXPECT_EQ(router->BufferedKeys(), 0u);
    Type("w");
    EXPECT_EQ(program, "w");
}

TEST_F(Router, APendingActivationStartsAtATickOnceDosIsIdle) {
    pc.machine.InDos() = 1;
    Type(HotKey);
    ViewerLeavesWithEsc();
    pc.machine.InDos() = 0;
    router->Tick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(router->State(), Activation::Idle);
}

TEST_F(Router, AfterRemovalEveryKeyIsTheProgramsAsItCame) {
    EXPECT_EQ(pc.machine.Run("/D").kind, sim::RunResult::Kind::Exited);
    router->CheckResident();
    ASSERT_EQ(router->State(), Activation::Removed);
    Type(std::string(HotKey) + "k");
    EXPECT_EQ(program, std::string(HotKey) + "k");
    EXPECT_FALSE(host::monitor::FindResidentCopy(pc.machine));
}

TEST(HotKeys, WhichOnesATerminalCanSend) {
    struct Case {
        std::uint8_t modifiers, scan;
        bool sendable;
    };
    static constexpr Case cases[] = {
        {0x08, 0x35, true},   // Alt+? (the default): ESC / or ESC ?
        {0x08, 0x10, true},   // Alt+Q: ESC q
        {0x04, 0x1E, true},   // Ctrl+A: 01h
        {0x02, 0x02, true},   // Shift(L)+1: !
        {0x02, 0x0F, true},   // Shift+Tab: CSI Z
        {0x08, 0x3B, false},  // Alt+F1 arrives as the BIOS's 68h
        {0x08, 0x02, false},  // Alt+1 arrives as 78h
        {0x01, 0x1E, false},  // Shift(R): terminals do not tell the two Shifts apart
        {0x04, 0x17, false},  // Ctrl+I is Tab
        {0x0C, 0x44, false},  // Alt or Ctrl with F10: 71h and 67h
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::monitor::TerminalCanSend(c.scan, c.modifiers), c.sendable)
            << "modifiers " << int(c.modifiers) << ", scan code " << int(c.scan);
}

}  // namespace
