// VELKAR.COM in DOSBox: /R installing the resident copy with its message and
// footprint, the presence query, /D putting the seven vectors back and
// freeing the memory, /D refused under a later INT 9 hook, and disk calls
// passing through the handlers unchanged. A headless DOSBox takes no
// keystroke from a batch run that would reach port 60h, so here an activation
// is made pending by hand and started by the idle handler, through the copy's
// real entry stubs and stack switches; hotkey_test.cpp presses the hot key
// itself in a DOSBox window.
#ifdef VELKAR_DOSBOX

#include <gtest/gtest.h>

#include "dos/dosbox.h"
#include "rig/expected.h"

namespace dostest {
namespace {

constexpr std::uint8_t HookedVectors[] = {0x08, 0x09, 0x13, 0x25, 0x26, 0x28, 0x2F};

struct Far {
    std::uint16_t offset, segment;
};
std::uint16_t WordAt(const Bytes& b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0xFFFF;
}
Far VectorIn(const Bytes& table, std::uint8_t n) { return {WordAt(table, n * 4u), WordAt(table, n * 4u + 2)}; }

struct Block {
    std::uint16_t segment, owner, paragraphs;
};
// The records DUMP M writes: segment, type and a pad byte, owner, size.
std::vector<Block> MemoryChain(const Bytes& dump) {
    std::vector<Block> blocks;
    for (std::size_t at = 0; at + 8 <= dump.size(); at += 8)
        blocks.push_back({WordAt(dump, at), WordAt(dump, at + 4), WordAt(dump, at + 6)});
    return blocks;
}

std::string Message(const Drive& c, const std::string& file) { return SplitBanner(Text(c.ReadFile(file))).rest; }

void DriveWithHelp(Drive& c) {
    c.WriteHelp("HELP.HLP", {"Default.\r", writer::Storage::Smallest, {}});
    c.WriteInfo({{"C:\\HELP.HLP", "Help"}});
}

TEST(DosResident, InstallsAnswersAndRemovesCleanly) {
    Drive c;
    DriveWithHelp(c);
    ASSERT_TRUE(c.Run({"DUMP V V0.BIN", "DUMP M M0.BIN", "VELKAR /R > R1.TXT", "DUMP Q Q1.BIN", "DUMP V V1.BIN",
                       "DUMP M M1.BIN", "VELKAR /R > R2.TXT", "VELKAR /D > D1.TXT", "DUMP V V2.BIN",
                       "DUMP M M2.BIN", "DUMP Q Q2.BIN", "VELKAR /D > D2.TXT"}));

    EXPECT_EQ(Message(c, "R1.TXT"), expected::Installed("Alt+", "?"));
    const Bytes query = c.ReadFile("Q1.BIN");
    ASSERT_EQ(query.size(), 4u);
    EXPECT_EQ(WordAt(query, 0), 0x09EF);
    const std::uint16_t copy = WordAt(query, 2);

    // Each hooked vector leads into the copy; no two to the same handler.
    const Bytes hooked = c.ReadFile("V1.BIN");
    for (std::size_t i = 0; i < std::size(HookedVectors); ++i) {
        SCOPED_TRACE(static_cast<int>(HookedVectors[i]));
        EXPECT_EQ(VectorIn(hooked, HookedVectors[i]).segment, copy);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(VectorIn(hooked, HookedVectors[i]).offset, VectorIn(hooked, HookedVectors[j]).offset);
    }

    // The copy keeps its PSP's block of the size the build reported.
    bool found = false;
    for (const Block& b : MemoryChain(c.ReadFile("M1.BIN")))
        if (b.owner == copy && b.segment + 1 == copy) {
            found = true;
            EXPECT_EQ(b.paragraphs, BuiltResidentParagraphs());
        }
    EXPECT_TRUE(found);

    EXPECT_EQ(Message(c, "R2.TXT"), expected::AlreadyResident);
    EXPECT_EQ(Message(c, "D1.TXT"), expected::Removed);
    // The whole vector table and the memory chain as before the installation.
    EXPECT_EQ(c.ReadFile("V2.BIN"), c.ReadFile("V0.BIN"));
    EXPECT_EQ(c.ReadFile("M2.BIN"), c.ReadFile("M0.BIN"));
    EXPECT_NE(WordAt(c.ReadFile("Q2.BIN"), 0), 0x09EF);
    EXPECT_EQ(Message(c, "D2.TXT"), expected::NotResident);
}

struct HotKeyCase {
    const char* tail;
    std::u8string_view names;
};
constexpr HotKeyCase HotKeyCases[] = {
    {"/R", u8"Alt+?"},       {"/Rx", u8"Alt+?"},   {"/R83B", u8"Alt+F1"},
    {"/R43b", u8"Ctrl+F1"},  {"/R84B", u8"Alt+Left"}, {"/RC53", u8"(Alt или Ctrl)+Del"},
};

TEST(DosResident, NamesTheHotKeyItInstalls) {
    Drive c;
    DriveWithHelp(c);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(HotKeyCases); ++i)
        lines.insert(lines.end(), {std::string("VELKAR ") + HotKeyCases[i].tail + " > R" + std::to_string(i) + ".TXT",
                                   "VELKAR /D > D" + std::to_string(i) + ".TXT"});
    ASSERT_TRUE(c.Run(lines));
    for (std::size_t i = 0; i < std::size(HotKeyCases); ++i) {
        SCOPED_TRACE(HotKeyCases[i].tail);
        EXPECT_EQ(Message(c, "R" + std::to_string(i) + ".TXT"),
                  expected::Installed(rig::Cp866(HotKeyCases[i].names), ""));
        EXPECT_EQ(Message(c, "D" + std::to_string(i) + ".TXT"), expected::Removed);
    }
}

TEST(DosResident, RemovalIsRefusedUnderALaterKeyboardHook) {
    Drive c;
    DriveWithHelp(c);
    ASSERT_TRUE(c.Run({"VELKAR /R > R.TXT", "HOOK9", "DUMP V V1.BIN", "VELKAR /D > D.TXT", "DUMP V V2.BIN",
                       "DUMP Q Q.BIN"}));
    EXPECT_EQ(Message(c, "D.TXT"), expected::CannotRemove);
    EXPECT_EQ(c.ReadFile("V2.BIN"), c.ReadFile("V1.BIN"));
    EXPECT_EQ(WordAt(c.ReadFile("Q.BIN"), 0), 0x09EF);
}

// INT 25h leaves the caller's flags word on the stack; INT 13h does not.
struct DiskCase {
    const char* letter;
    std::uint16_t bytesLeft;
};
constexpr DiskCase DiskCases[] = {{"A", 2}, {"D", 0}};

TEST(DosResident, DiskCallsReturnAsWithoutTheCopy) {
    Drive c;
    DriveWithHelp(c);
    std::vector<std::string> lines;
    for (const auto& k : DiskCases) lines.push_back(std::string("DUMP ") + k.letter + " " + k.letter + "0.BIN");
    lines.push_back("VELKAR /R > R.TXT");
    for (const auto& k : DiskCases) lines.push_back(std::string("DUMP ") + k.letter + " " + k.letter + "1.BIN");
    ASSERT_TRUE(c.Run(lines));
    ASSERT_EQ(Message(c, "R.TXT"), expected::Installed("Alt+", "?"));
    for (const auto& k : DiskCases) {
        SCOPED_TRACE(k.letter);
        const Bytes without = c.ReadFile(std::string(k.letter) + "0.BIN");
        ASSERT_EQ(without.size(), 6u);
        EXPECT_EQ(WordAt(without, 0), k.bytesLeft);
        EXPECT_EQ(c.ReadFile(std::string(k.letter) + "1.BIN"), without);
    }
}

TEST(DosResident, AnActivationStartedAtIdleShowsTheViewerAndGivesTheScreenBack) {
    Drive c;
    DriveWithHelp(c);
    ASSERT_TRUE(c.Run({"VELKAR /R > R.TXT", "DUMP F", "DUMP S S0.BIN", "SNAP", "KEYS 4400",
                       "WAKE " + BuiltStateOffsets(), "DUMP S S1.BIN", "VELKAR /D > D.TXT"}));
    ASSERT_EQ(Message(c, "R.TXT"), expected::Installed("Alt+", "?"));
    const Bytes shown = c.ReadFile("SNAPA.BIN");
    EXPECT_EQ(ScreenRow(shown, 2).substr(0, 10), rig::Cp866(u8"║ Default."));
    // Back to idle, the screen and cursor as before, and the copy removable.
    EXPECT_EQ(c.ReadFile("WAKE.BIN"), Bytes{0});
    EXPECT_EQ(c.ReadFile("S1.BIN"), c.ReadFile("S0.BIN"));
    EXPECT_EQ(Message(c, "D.TXT"), expected::Removed);
}

}  // namespace
}  // namespace dostest

#endif  // VELKAR_DOSBOX
