// VELKAR.COM in DOSBox: the viewer's file and printer work over real DOS and
// BIOS calls: F9 rewriting the InfoFile's header, F5 waiting on a printer off
// line until Esc.
#ifdef VELKAR_DOSBOX

#include <gtest/gtest.h>

#include "dos/dosbox.h"

namespace dostest {
namespace {

void DriveWithTwoFiles(Drive& c) {
    c.WriteHelp("ONE.HLP", {"First file.\r", writer::Storage::Smallest, {{"FOPEN", "Opens a file.\r"}}});
    c.WriteHelp("TWO.HLP", {"Second file.\r", writer::Storage::Compressed, {}});
    c.WriteInfo({{"C:\\ONE.HLP", "First help"}, {"C:\\TWO.HLP", "Second help"}});
}

TEST(DosViewer, ChoosingADataFileRewritesTheInfoFileHeader) {
    Drive c;
    DriveWithTwoFiles(c);
    const Bytes info = c.ReadFile("VELKAR.INI");
    // F9, Down, Enter, then F10 in the second file.
    ASSERT_TRUE(c.Run({"SNAP", "KEYS 4300 5000 1C0D 4400", "VELKAR /Sfopen > OUT.TXT"}));

    Bytes expected = info;
    expected[3] = 1;
    EXPECT_EQ(c.ReadFile("VELKAR.INI"), expected);
    const Bytes shown = c.ReadFile("SNAPD.BIN");
    EXPECT_NE(ScreenRow(shown, 1).find(" Second help "), std::string::npos);
    EXPECT_EQ(ScreenRow(shown, 2).substr(0, 14), rig::Cp866(u8"║ Second file."));
    EXPECT_EQ(SplitBanner(Text(c.ReadFile("OUT.TXT"))).rest, "\r\n");
}

TEST(DosViewer, PrintingWaitsForAPrinterOffLineUntilEsc) {
    Drive c;
    DriveWithTwoFiles(c);
    // The printer answers off line; at its third status request Esc and F10
    // are typed.
    ASSERT_TRUE(c.Run({"OFFLINE 3", "SNAP", "KEYS 3F00", "VELKAR /Sfopen > OUT.TXT"}));

    const Bytes viewing = c.ReadFile("SNAPA.BIN");
    const Bytes printing = c.ReadFile("SNAPB.BIN");
    const Bytes after = c.ReadFile("SNAPC.BIN");
    ASSERT_EQ(printing.size(), 4000u);
    const std::string message = rig::Cp866(u8"Идет печать. Прерывание по ESC.");
    EXPECT_EQ(ScreenRow(printing, 0), std::string(25, ' ') + message + std::string(24, ' '));
    EXPECT_EQ(printing[2 * 160], 0x10);
    EXPECT_EQ(printing[2 * 160 + 79 * 2], 0x11);
    EXPECT_FALSE(c.Has("PRINTED.BIN"));
    // Esc brought the view from before F5 back, status line included.
    EXPECT_EQ(after, viewing);
    EXPECT_EQ(SplitBanner(Text(c.ReadFile("OUT.TXT"))).rest, "\r\n");
}

}  // namespace
}  // namespace dostest

#endif  // VELKAR_DOSBOX
