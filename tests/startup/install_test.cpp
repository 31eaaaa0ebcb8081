// Installation and removal: the hot key read from /R, the names printed for
// it, the seven hooked vectors, staying resident and the all-or-nothing /D.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/workarea.h"
#include "rig/pc.h"
#include "rig/expected.h"

namespace {

using platform::Entry;
using Kind = sim::RunResult::Kind;

struct Hooked {
    std::uint8_t vector;
    Entry handler;
};
constexpr Hooked HookedVectors[] = {
    {0x08, Entry::TimerHandler},       {0x09, Entry::KeyboardHandler},      {0x13, Entry::DiskHandler},
    {0x25, Entry::AbsoluteReadHandler}, {0x26, Entry::AbsoluteWriteHandler}, {0x28, Entry::IdleHandler},
    {0x2F, Entry::MultiplexHandler},
};

class Install : public ::testing::Test {
public:
    static void Prepare(rig::Pc& pc) {
        pc.WriteHelp("HELP.HLP", {.defaultText = "default", .sections = {}});
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
    }
protected:
    Install() { Prepare(pc); }

    std::vector<platform::FarPtr> Vectors() {
        std::vector<platform::FarPtr> v;
        for (const auto& h : HookedVectors) v.push_back(pc.machine.Vector(h.vector));
        return v;
    }
    // The code segment of the copy that answers the presence query, or 0.
    static std::uint16_t ResidentSegment() {
        auto answer = platform::CallMultiplex(0xEF09);
        return answer.ax == 0x09EF ? answer.bx : 0;
    }
    rig::Pc pc;
};

// What a fresh machine prints for one /R tail after the banner.
std::string InstallOutput(const std::string& tail) {
    rig::Pc pc;
    Install::Prepare(pc);
    return expected::AfterBanner(pc.machine.Run(tail).output);
}

TEST_F(Install, DefaultHotKeyHooksSevenVectorsAndStaysResident) {
    auto before = Vectors();
    auto run = pc.machine.Run("/R");
    EXPECT_EQ(expected::AfterBanner(run.output), expected::Installed("Alt+", "?"));
    ASSERT_EQ(run.kind, Kind::StayedResident);
    EXPECT_EQ(run.exitCode, 0);

    std::uint16_t s = ResidentSegment();
    ASSERT_NE(s, 0);
    for (const auto& h : HookedVectors) {
        platform::FarPtr expectedVector = {platform::EntryOffset(h.handler), s};
        EXPECT_EQ(pc.machine.Vector(h.vector), expectedVector) << std::hex << int(h.vector);
    }
    EXPECT_NE(Vectors(), before);
    // The environment goes back to DOS; the resident block stays.
    EXPECT_FALSE(pc.machine.BlockAllocated(pc.machine.Word(run.psp, 0x2C)));
    EXPECT_TRUE(pc.machine.BlockAllocated(run.psp));
    EXPECT_EQ(run.paragraphsKept, platform::ResidentParagraphs());
    EXPECT_LT(run.paragraphsKept, platform::ProgramParagraphs());
}

TEST_F(Install, ResidentCopyKeepsWhatItsHandlersNeed) {
    auto before = Vectors();
    pc.machine.InstallEms(4);
    pc.machine.SetMonochrome(true);
    auto run = pc.machine.Run("/R4,3B");
    ASSERT_EQ(run.kind, Kind::StayedResident);
    std::uint16_t s = ResidentSegment();
    ASSERT_NE(s, 0);
    const auto& copy = *static_cast<const copy::Copy*>(pc.machine.CopyBlockAt(s));
    EXPECT_EQ(copy.resident.hotKeyModifiers, 0x04);
    EXPECT_EQ(copy.resident.hotKeyScanCode, 0x3B);
    EXPECT_EQ(copy.resident.activationState, resident::Idle);
    EXPECT_EQ(copy.resident.inDosFlagAddress, platform::GetInDosAddress());
    for (std::size_t i = 0; i < std::size(HookedVectors); ++i)
        EXPECT_EQ(copy.resident.previousHandler[i], before[i]) << i;
    EXPECT_EQ(copy.startup.historySegment, run.psp);
    EXPECT_EQ(copy.startup.nameGiven, 0);
    EXPECT_TRUE(copy.viewFlags & core::view::EmsPresent);
    EXPECT_EQ(copy.viewer.palette[viewer::TextAttr], 0x03);
    EXPECT_EQ(copy.viewer.palette[viewer::AccentAttr], 0x01);
    // Between activations the DOS handler slots hold the copy's own handlers.
    platform::FarPtr ignoreBreak = {platform::EntryOffset(Entry::IgnoreBreak), s};
    platform::FarPtr failCritical = {platform::EntryOffset(Entry::FailCriticalError), s};
    EXPECT_EQ(copy.resident.dosHandlerSlots[0], ignoreBreak);
    EXPECT_EQ(copy.resident.dosHandlerSlots[1], failCritical);
}

TEST_F(Install, HotKeyFromTheCommandLine) {
    struct Case {
        const char* tail;
        const char8_t* modifier;  // nullptr: the hot key is refused
        const char* key;
    };
    static constexpr Case cases[] = {
        {"/R", u8"Alt+", "?"},
        {"/R83B", u8"Alt+", "F1"},
        {"/R43b", u8"Ctrl+", "F1"},
        {"/r43B", u8"Ctrl+", "F1"},
        {"/R84B", u8"Alt+", "Left"},
        {"/R84D", u8"Alt+", "Right"},
        {"/RC35", u8"(Alt или Ctrl)+", "?"},
        {"/Rf53", u8"(Alt, Ctrl или Shift)+", "Del"},
        {"/R101", u8"Shift(R)+", "Esc"},
        {"/R83Bxyz", u8"Alt+", "F1"},  // what follows the key is ignored
        {"/Rx", u8"Alt+", "?"},        // no digit: the defaults
        {"/R ", u8"Alt+", "?"},
        {"/R 43B", u8"Alt+", "?"},
        {"/R4", u8"Ctrl+", "?"},  // the modifier alone keeps the key
        {"/R4 3B", u8"Ctrl+", "?"},
        {"/R4,", u8"Ctrl+", "?"},
        {"/R4,3B", u8"Ctrl+", "F1"},  // the comma of the usage text
        {"/R0", nullptr, ""},
        {"/R03B", nullptr, ""},
        {"/R800", nullptr, ""},
        {"/R854", nullptr, ""},
        {"/R8FF", nullptr, ""},
        {"/R83", nullptr, ""},   // one digit of the scan code
        {"/R8G1", nullptr, ""},  // not a hex digit where the scan code stands
        {"/R83G", nullptr, ""},
        {"/R8,,3B", nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string want = c.modifier ? expected::Installed(rig::Cp866(c.modifier), c.key) : expected::BadCombination;
        EXPECT_EQ(InstallOutput(c.tail), want) << c.tail;
    }
}

TEST_F(Install, EveryModifierMaskHasItsName) {
    static constexpr const char8_t* names[] = {
        u8"Shift(R)+", u8"Shift(L)+", u8"Shift+", u8"Ctrl+", u8"(Ctrl или Shift(R))+",
        u8"(Ctrl или Shift(L))+", u8"(Ctrl или Shift)+", u8"Alt+", u8"(Alt или Shift(R))+",
        u8"(Alt или Shift(L))+", u8"(Alt или Shift)+", u8"(Alt или Ctrl)+", u8"(Alt, Ctrl или Shift(R))+",
        u8"(Alt,Ctrl или Shift(L))+", u8"(Alt, Ctrl или Shift)+",
    };
    for (unsigned mask = 1; mask <= 15; ++mask) {
        char tail[8];
        std::snprintf(tail, sizeof tail, "/R%X35", mask);
        EXPECT_EQ(InstallOutput(tail), expected::Installed(rig::Cp866(names[mask - 1]), "?")) << tail;
    }
}

TEST_F(Install, EveryScanCodeOfThe83KeyKeyboardHasItsName) {
    static constexpr const char* names[] = {
        "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "+", "Backspace", "Tab",
        "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "Ctrl", "A", "S",
        "D", "F", "G", "H", "J", "K", "L", ";", "\"", "~", "Shift(L)", "\\", "Z", "X", "C", "V",
        "B", "N", "M", "<", ">", "?", "Shift(R)", "[*]", "Alt", "Spacebar", "CapsLock", "F1", "F2", "F3", "F4", "F5",
        "F6", "F7", "F8", "F9", "F10", "NumLock", "ScrollLock", "Home", "Up", "PgUp", "[-]", "Left", "[5]", "Right",
        "[+]", "End", "Down", "PgDn", "Ins", "Del",
    };
    static_assert(std::size(names) == 0x53);
    for (unsigned scan = 1; scan <= 0x53; ++scan) {
        char tail[8];
        std::snprintf(tail, sizeof tail, "/R8%02X", scan);
        EXPECT_EQ(InstallOutput(tail), expected::Installed("Alt+", names[scan - 1])) << tail;
    }
}

TEST_F(Install, RefusedHotKeyHooksNothing) {
    auto before = Vectors();
    auto run = pc.machine.Run("/R854");
    EXPECT_EQ(run.kind, Kind::Exited);
    EXPECT_EQ(Vectors(), before);
    EXPECT_EQ(ResidentSegment(), 0);
}

TEST_F(Install, SecondInstallationChangesNothing) {
    ASSERT_EQ(pc.machine.Run("/R").kind, Kind::StayedResident);
    auto installed = Vectors();
    std::uint16_t s = ResidentSegment();
    auto run = pc.machine.Run("/R83B");
    EXPECT_EQ(run.kind, Kind::Exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(expected::AfterBanner(run.output), expected::AlreadyResident);
    EXPECT_EQ(Vectors(), installed);
    EXPECT_EQ(ResidentSegment(), s);
    EXPECT_EQ(pc.machine.LoadedCopies().size(), 1u);
}

TEST_F(Install, RemovalWithoutAResidentCopy) {
    auto run = pc.machine.Run("/D");
    EXPECT_EQ(run.kind, Kind::Exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(expected::AfterBanner(run.output), expected::NotResident);
}

TEST_F(Install, RemovalPutsEveryVectorBackAndFreesTheCopy) {
    auto before = Vectors();
    auto installed = pc.machine.Run("/R");
    ASSERT_EQ(installed.kind, Kind::StayedResident);
    auto run = pc.machine.Run("/D");
    EXPECT_EQ(run.kind, Kind::Exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(expected::AfterBanner(run.output), expected::Removed);
    EXPECT_EQ(Vectors(), before);
    EXPECT_FALSE(pc.machine.BlockAllocated(installed.psp));
    EXPECT_EQ(ResidentSegment(), 0);
    // Installed again afterwards, from scratch.
    EXPECT_EQ(pc.machine.Run("/R").kind, Kind::StayedResident);
}

TEST_F(Install, RemovalRefusedWhileALaterProgramHoldsAnyVector) {
    // A later program's handler, or one that lies at our handler's offset in
    // another segment (another copy of the same program).
    for (bool sameOffset : {false, true})
        for (const auto& h : HookedVectors) {
            SCOPED_TRACE(testing::Message() << std::hex << int(h.vector) << (sameOffset ? " same offset" : ""));
            rig::Pc fresh;
            Prepare(fresh);
            auto installed = fresh.machine.Run("/R");
            ASSERT_EQ(installed.kind, Kind::StayedResident);
            platform::FarPtr ours = fresh.machine.Vector(h.vector);
            if (sameOffset) {
                platform::FarPtr other = {ours.offset, static_cast<std::uint16_t>(ours.segment + 0x1000)};
                fresh.machine.AddRoutineAt(other, [ours](sim::Machine&) { return ours; });
                fresh.machine.SetVector(h.vector, other);
            } else {
                fresh.machine.HookVector(h.vector);
            }
            std::vector<platform::FarPtr> hooked;
            for (const auto& v : HookedVectors) hooked.push_back(fresh.machine.Vector(v.vector));

            auto run = fresh.machine.Run("/D");
            EXPECT_EQ(expected::AfterBanner(run.output), expected::CannotRemove);
            for (std::size_t i = 0; i < std::size(HookedVectors); ++i)
                EXPECT_EQ(fresh.machine.Vector(HookedVectors[i].vector), hooked[i]);
            EXPECT_TRUE(fresh.machine.BlockAllocated(installed.psp));

            // Once the later program has gone, removal succeeds.
            fresh.machine.SetVector(h.vector, ours);
            EXPECT_EQ(expected::AfterBanner(fresh.machine.Run("/D").output), expected::Removed);
        }
}

}  // namespace
