// VELKAR.COM in DOSBox: the start-up messages byte for byte, the processor
// check's decision, and the direct mode showing a section and giving the
// screen back after F10 and Esc.
#ifdef VELKAR_DOSBOX

#include <gtest/gtest.h>

#include <algorithm>

#include "dos/dosbox.h"
#include "rig/expected.h"

namespace dostest {
namespace {

const writer::DataFileSource Help = {
    "The default section.\r",
    writer::Storage::Smallest,
    {{"FOPEN", "Opens a file.\rSee \x05" "FCLOSE\x05 too.\r"}, {"FCLOSE", "Closes a file.\r"}},
};

// Folders of drive C:, each with a copy of the program and its own InfoFile.
enum class Info { Valid, Missing, NoDataFile };

struct MessageCase {
    Info info;
    const char* folder;
    const char* tail;
    std::string message;
};

const MessageCase MessageCases[] = {
    {Info::Valid, "OK", "/H", expected::Usage},
    {Info::Valid, "OK", "/?", expected::Usage},
    {Info::Valid, "OK", "text /h more", expected::Usage},
    {Info::Valid, "OK", "/x", expected::WrongOption},
    {Info::Valid, "OK", "/D", expected::NotResident},
    {Info::Valid, "OK", "/R0", expected::BadCombination},
    {Info::Valid, "OK", "/R854", expected::BadCombination},
    {Info::Missing, "NONE", "/H", expected::InfoNotFound("C:\\NONE\\VELKAR.INI")},
    {Info::NoDataFile, "BAD", "/H", expected::InfoNotValid},
    // Program paths of 47 and 48 characters.
    {Info::Valid, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDD", "/H", expected::Usage},
    {Info::Valid, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDD", "/H", expected::PathTooLong},
};

TEST(DosProgram, PrintsTheBannerAndOneMessageForEachStart) {
    Drive c;
    std::vector<std::string> lines;
    for (const auto& k : MessageCases) {
        std::string folder = k.folder;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        std::filesystem::create_directories(c.folder / folder);
        std::filesystem::copy_file(c.folder / "VELKAR.COM", c.folder / folder / "VELKAR.COM",
                                   std::filesystem::copy_options::skip_existing);
        if (k.info == Info::Valid) c.WriteInfo({{"C:\\HELP.HLP", "Help"}}, 0, folder + "/VELKAR.INI");
        if (k.info == Info::NoDataFile) c.WriteFile(folder + "/VELKAR.INI", writer::BuildInfoFile(0, {}));
    }

    for (std::size_t i = 0; i < std::size(MessageCases); ++i)
        lines.push_back(std::string("C:\\") + MessageCases[i].folder + "\\VELKAR " + MessageCases[i].tail +
                        " > C:\\OUT" + std::to_string(i) + ".TXT");
    ASSERT_TRUE(c.Run(lines));

    for (std::size_t i = 0; i < std::size(MessageCases); ++i) {
        const auto& k = MessageCases[i];
        SCOPED_TRACE(std::string(k.folder) + " " + k.tail);
        const Printed printed = SplitBanner(Text(c.ReadFile("OUT" + std::to_string(i) + ".TXT")));
        EXPECT_EQ(printed.banner.rfind("VELKAR", 0), 0u);
        EXPECT_EQ(printed.banner.substr(printed.banner.find("\r\n") + 2), expected::BannerSecondLine + "\r\n");
        EXPECT_EQ(printed.rest, k.message);
    }
}

// DOSBox emulates a 386 or later; older processors are played by putting
// four bytes of 8086 code over AX in place of the check's FLAGS probe, which
// writes AX to FLAGS and reads FLAGS back.
struct ProcessorCase {
    const char* folder;
    std::vector<std::uint8_t> probe;  // empty: the program as built
    bool older;
};
const ProcessorCase ProcessorCases[] = {
    {"P8086", {0x0D, 0x00, 0xF0, 0x90}, true},  // OR AX,F000h: bits 12-15 always set
    {"P286", {0x25, 0xFF, 0x0F, 0x90}, true},   // AND AX,0FFFh: always clear
    // OR AH,30h: IOPL always 3, as under a virtual 8086 monitor; NT as written.
    {"V86", {0x80, 0xCC, 0x30, 0x90}, false},
    {"P386", {}, false},
};

TEST(DosProgram, OnAProcessorOlderThanThe386ItSaysSoAndEndsCleanly) {
    Drive c;
    Bytes program = c.ReadFile("VELKAR.COM");
    const std::size_t probe = BuiltProcessorProbe();
    ASSERT_LT(probe + 4, program.size());
    ASSERT_EQ(Bytes(program.begin() + probe, program.begin() + probe + 4), (Bytes{0x50, 0x9D, 0x9C, 0x58}))
        << "PUSH AX, POPF, PUSHF, POP AX";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(ProcessorCases); ++i) {
        const auto& k = ProcessorCases[i];
        Bytes played = program;
        std::copy(k.probe.begin(), k.probe.end(), played.begin() + probe);
        std::filesystem::create_directories(c.folder / k.folder);
        c.WriteFile(std::string(k.folder) + "/VELKAR.COM", played);
        c.WriteInfo({{"C:\\HELP.HLP", "Help"}}, 0, std::string(k.folder) + "/VELKAR.INI");
        const std::string n = std::to_string(i);
        lines.insert(lines.end(), {std::string("C:\\") + k.folder + "\\VELKAR /H > C:\\OUT" + n + ".TXT",
                                   "IF ERRORLEVEL 1 ECHO not 0 > C:\\STATUS" + n + ".TXT"});
    }
    lines.push_back("ECHO done > C:\\DONE.TXT");
    ASSERT_TRUE(c.Run(lines));

    EXPECT_TRUE(std::filesystem::exists(c.folder / "DONE.TXT"));
    for (std::size_t i = 0; i < std::size(ProcessorCases); ++i) {
        const auto& k = ProcessorCases[i];
        SCOPED_TRACE(k.folder);
        const std::string n = std::to_string(i);
        const std::string printed = Text(c.ReadFile("OUT" + n + ".TXT"));
        if (k.older)
            EXPECT_EQ(printed, expected::NeedsA386);
        else
            EXPECT_EQ(SplitBanner(printed).rest, expected::Usage);
        EXPECT_EQ(Text(c.ReadFile("STATUS" + n + ".TXT")), "") << "exit code not 0";
    }
}

struct DirectCase {
    const char* key;   // the key that closes the viewer, for KEYS
    const char* tail;
    std::u8string_view firstRow;  // row 2 of the viewer
};
constexpr DirectCase DirectCases[] = {
    {"4400", "/Sfopen", u8"║ Opens a file."},   // F10
    {"011B", "/Sfclose", u8"║ Closes a file."},  // Esc on an empty history
};

TEST(DosProgram, DirectModeShowsTheSectionAndGivesTheScreenBack) {
    Drive c;
    c.WriteHelp("HELP.HLP", Help);
    c.WriteInfo({{"C:\\HELP.HLP", "First help"}});
    std::vector<std::string> lines = {"SNAP", "DUMP F", "DUMP S BEFORE.BIN"};
    for (std::size_t i = 0; i < std::size(DirectCases); ++i) {
        const std::string n = std::to_string(i);
        lines.insert(lines.end(), {"DUMP F", std::string("KEYS ") + DirectCases[i].key,
                                   std::string("VELKAR ") + DirectCases[i].tail + " > OUT" + n + ".TXT",
                                   "DUMP S AFTER" + n + ".BIN"});
    }
    ASSERT_TRUE(c.Run(lines));

    const Bytes before = c.ReadFile("BEFORE.BIN");
    ASSERT_EQ(before.size(), 32004u);
    for (std::size_t i = 0; i < std::size(DirectCases); ++i) {
        const auto& k = DirectCases[i];
        SCOPED_TRACE(k.tail);
        const std::string n = std::to_string(i);
        const Bytes shown = c.ReadFile(std::string("SNAP") + static_cast<char>('A' + i) + ".BIN");
        const std::string first = rig::Cp866(k.firstRow);
        EXPECT_EQ(ScreenRow(shown, 2).substr(0, first.size()), first);
        EXPECT_NE(ScreenRow(shown, 1).find(" First help "), std::string::npos);
        // Video memory, the cursor, the page and the mode as before.
        EXPECT_EQ(c.ReadFile("AFTER" + n + ".BIN"), before);
        EXPECT_EQ(SplitBanner(Text(c.ReadFile("OUT" + n + ".TXT"))).rest, "\r\n");
    }
}

}  // namespace
}  // namespace dostest

#endif  // VELKAR_DOSBOX
