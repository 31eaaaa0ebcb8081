// The activation: the name under the cursor, the refusals, page and cursor, the ways it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "resident_fixture.h"

namespace residenttest {
namespace {

// Single activations of a loaded copy run over a prepared screen, and the machine's state before
// and after is compared. The usual order is to load the copy, set the screen, take the Given
// snapshot, queue keys and then call Activate, which comes back only when the activation is over.
// What happens while the viewer is up is therefore recorded by callbacks queued before the key
// that leaves it. Afterwards the tests check the beeps, the state given back and the copy at rest.
// Refusals and failed look-ups go the same way with no keys queued.
class Activation : public ActivationTest {};

struct CaptureCase {
    const char* what;
    std::uint8_t page;
    std::string row;
    std::uint8_t column;
    std::string name;
    std::string nextRow = "";  // row 6
};

// The alphabet repeats every 26 letters, so a name taken from a wrong column differs from the
// expected one.
std::string Letters(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// The name begins after the nearest blank at or left of the cursor and runs to column 79, but for
// no more than 64 characters. With the cursor at 8 in the first row, the blank is at 5 and the
// name starts at 6: 18 characters of text and 46 blanks. A blank in column 70 leaves 71 to 79,
// nine characters; one in column 79 leaves none.
TEST_F(Activation, CaptureNameTakesTheRowFromTheNearestBlankLeftOfTheCursor) {
    const CaptureCase cases[] = {
        {"the word under the cursor runs on", 0, "  x = FOPEN(name, mode);", 8,
         "FOPEN(name, mode);" + std::string(46, ' ')},
        {"the cursor on a blank", 0, std::string(30, 'a') + " tail", 30, "tail" + std::string(45, ' ')},
        {"no blank left of the cursor", 0, Letters(80), 40, Letters(64)},
        {"the blank in column 70", 0, std::string(70, 'x') + " 123456789", 75, "123456789"},
        {"the cursor on a blank in column 79", 0, "word", 79, ""},
        {"the page given is read", 1, "  x = FREAD(f)", 9, "FREAD(f)" + std::string(56, ' ')},
        // Read on, the columns past the row would be the next row's.
        {"the cursor past the last column", 0, std::string(70, 'x') + " 123456789", 85, "123456789", "next row"},
    };
    LoadCopy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.SetVideoMode(3);
        FillVideoMemory(m, Mode3Segment);
        // Padding gives the row known blanks instead of the fill pattern. A row must not exceed 80
        // characters, as the subtraction is unsigned and would wrap to a huge count.
        m.PutText(c.page, 5, 0, c.row + std::string(80 - c.row.size(), ' '));
        if (!c.nextRow.empty()) m.PutText(c.page, 6, 0, c.nextRow);
        // Overwriting the whole buffer keeps the last row's name, or its closing zero, from making
        // this row pass.
        std::memset(Self().nameBuffer, '#', sizeof Self().nameBuffer);
        // The cursor goes in as one word, row in the high byte and column in the low: 0508h is row
        // 5, column 8.
        resident::CaptureName(c.page, static_cast<std::uint16_t>(0x0500 | c.column));
        EXPECT_EQ(std::string(Self().nameBuffer), c.name);
    }
}

struct NameCase {
    const char* what;
    std::string row5;
    std::uint8_t column;
    const char* given;  // a name from the command line, or null
    std::string looked;  // the NameBuffer while the viewer runs
    const char* shown;
};

TEST_F(Activation, TheNameIsUpperCasedAndLookedUp) {
    const NameCase cases[] = {
        {"lower case on the screen", "  x = fopen(a);", 8, nullptr, "FOPEN(A);" + std::string(55, ' '),
         "Opens a file"},
        {"Cyrillic letters", "  " + rig::Cp866(u8"ёжик"), 3, nullptr,
         rig::Cp866(u8"ЁЖИК") + std::string(60, ' '), "Default section"},
        {"a given name does not read the screen", "  FOPEN", 3, "fread", "FREAD", "Reads a file"},
        {"the cursor on a blank in column 79", "  FOPEN", 79, nullptr, "", "Default section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCopy();
        Screen(c.row5, c.column);
        // A given name needs both the flag and the text in the buffer. The screen says FOPEN here,
        // so finding FREAD shows that the screen was not read.
        if (c.given) {
            Self().startup.nameGiven = 1;
            std::strcpy(Self().nameBuffer, c.given);
        }
        const Given before = Given::Take(m);
        // The machine and its beep counter are shared by all rows, so only the difference counts.
        const unsigned beeps = m.Beeps();
        std::string looked;
        bool shown = false;
        // The callback runs before F10 is delivered, while the viewer is up. It copies the buffer,
        // which is thus judged as it was then and not after the activation.
        pc.keys.Do([&](sim::Machine&) {
                looked = Self().nameBuffer;
                shown = ShowsText(pc, c.shown);
            })
            .Key(scan::F10);
        Activate();
        EXPECT_EQ(looked, c.looked);
        EXPECT_TRUE(shown);
        EXPECT_EQ(m.Beeps(), beeps);
        ExpectGivenBack(m, before);
        ExpectCopyAtRest(Self());
    }
}

TEST_F(Activation, PageOneIsDisplayedAgainWithItsCursorAndPageZeroKeepsTheHiddenCursor) {
    LoadCopy();
    Screen("  FOPEN", 2, 1);
    m.SetCursor(1, 10, 4);
    m.SetCursor(0, 3, 3);
    const Given before = Given::Take(m);
    // FFh is no page the test uses, so the check for page 0 fails if the callback never ran.
    std::uint8_t pageWhileViewing = 0xFF;
    pc.keys.Do([&](sim::Machine& mm) { pageWhileViewing = mm.ActivePage(); }).Key(scan::F10);
    Activate();
    EXPECT_EQ(pageWhileViewing, 0);
    EXPECT_EQ(m.ActivePage(), 1);
    // The cursor word has the row in its high byte: 0A04h is row 10, column 4, as set above. Page
    // 0 had its cursor at row 3, column 3, but comes back hidden.
    EXPECT_EQ(m.Cursor(1), 0x0A04);
    EXPECT_EQ(m.Cursor(0), HiddenCursor);
    ExpectGivenBack(m, before, true);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectCopyAtRest(Self());
}

TEST_F(Activation, MonochromeModeDrawsInTheMonochromeSegment) {
    m.SetMonochrome(true);
    LoadCopy();
    FillVideoMemory(m, 0xB000);
    // The text is 7 characters long, and 73 blanks complete the row of 80.
    m.PutText(0, 5, 0, "  FOPEN" + std::string(73, ' '));
    m.SetCursor(0, 5, 3);
    const Given before = Given::Take(m);
    std::uint16_t segment = 0;
    bool shown = false;
    pc.keys.Do([&](sim::Machine&) {
            segment = Self().resident.workSegment;
            shown = ShowsText(pc, "Opens a file");
        })
        .Key(scan::F10);
    Activate();
    EXPECT_EQ(segment, 0xB000);
    EXPECT_TRUE(shown);
    ExpectGivenBack(m, before);
}

TEST_F(Activation, DrawsEvenWhenAnEarlierActivationEndedMeasuring) {
    LoadCopy();
    Screen();
    // The flag is left set as if by an earlier run. An activation that did not clear it would not
    // show the text expected below.
    Self().viewer.measureOnly = 1;
    bool shown = false;
    pc.keys.Do([&](sim::Machine&) { shown = ShowsText(pc, "Opens a file"); }).Key(scan::F10);
    Activate();
    EXPECT_TRUE(shown);
}

TEST_F(Activation, AScreenDriversColoursAndFrameLastOnlyWhileTheWindowIsUp) {
    // A driver whose colours D[i] are 40h + i and whose table maps c to c + 1.
    sim::ScreenDriverSetup driver;
    // The cast wraps the last entry: 255 maps to 0.
    for (unsigned c = 0; c < 256; ++c) driver.table[c] = static_cast<std::uint8_t>(c + 1);
    for (unsigned i = 0; i < 11; ++i) driver.colours[i] = static_cast<std::uint8_t>(0x40 + i);
    struct Case {
        const char* what;
        bool lookUpFails;
    };
    static constexpr Case cases[] = {{"left with F10", false}, {"the section cannot be read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCopy();
        Screen();
        m.InstallScreenDriver(driver);
        // A copy of the whole state, taken after the driver is installed but before the
        // activation, so the driver's colours must not be in it.
        const viewer::State before = Self().viewer;
        const Given given = Given::Take(m);
        std::uint8_t textAttrWhileUp = 0;
        if (c.lookUpFails) {
            // The first read of the help file fails, so the viewer never asks for a key. None is
            // queued, and the colour recorded by the callback is checked only in the other case.
            sim::Controls(m).FailNext(sim::FileOp::Read, 1, "HELP.HLP");
        } else {
            pc.keys.Do([&](sim::Machine&) { textAttrWhileUp = Self().viewer.palette[viewer::TextAttr]; })
                .Key(scan::F10);
        }
        Activate();
        if (!c.lookUpFails) {
            EXPECT_NE(textAttrWhileUp, before.palette[viewer::TextAttr]);
        }
        // The palette and frame must be restored on both ways out, after a normal exit and after a
        // look-up that failed once the driver was in place.
        EXPECT_TRUE(std::equal(std::begin(before.palette), std::end(before.palette), Self().viewer.palette));
        EXPECT_TRUE(
            std::equal(std::begin(before.frameChars), std::end(before.frameChars), Self().viewer.frameChars));
        ExpectGivenBack(m, given);
    }
}

struct RefusalCase {
    const char* what;
    std::uint8_t mode;
    bool keyboardVectorChanged;
};

TEST_F(Activation, RefusesWithABeepAndChangesNothingElse) {
    static constexpr RefusalCase cases[] = {
        {"40-column text mode", 1, false},
        {"graphics mode", 4, false},
        {"the INT 9 vector changed since the hot key", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCopy();
        Screen();
        if (c.mode != 3) m.SetVideoMode(c.mode);
        // The saved vector first equals the current one, so the mode rows are not refused because
        // of it. Hooking INT 9 afterwards makes them differ in the third row alone.
        Self().resident.savedKeyboardVector = m.Vector(9);
        if (c.keyboardVectorChanged) m.HookVector(9);
        const Given before = Given::Take(m);
        const unsigned beeps = m.Beeps();
        // Loading the copy may have touched files, so the log is emptied here. An empty log
        // afterwards shows that the refusal came before any file was opened.
        sim::Controls(m).FileCalls().clear();
        Activate(false);
        EXPECT_EQ(m.Beeps(), beeps + 1);
        EXPECT_TRUE(sim::Controls(m).FileCalls().empty());
        ExpectGivenBack(m, before);
        ExpectCopyAtRest(Self());
    }
}

struct EndCase {
    const char* what;
    void (*prepare)(rig::Pc&);
    std::uint8_t key;  // 0: the viewer is not reached
    bool beeps;
};

TEST_F(Activation, BeepsUnlessTheViewerIsLeftNormally) {
    // The lambdas capture nothing and so convert to plain function pointers, which lets the table
    // be constexpr.
    static constexpr EndCase cases[] = {
        {"Esc on an empty history", [](rig::Pc&) {}, scan::Esc, false},
        {"F10", [](rig::Pc&) {}, scan::F10, false},
        {"the section cannot be read", [](rig::Pc& p) { p.controls.FailNext(sim::FileOp::Read, 1, "HELP.HLP"); },
         0, true},
        {"the data file is missing", [](rig::Pc& p) { std::filesystem::remove(p.folder / "HELP.HLP"); }, 0, true},
        {"the InfoFile is missing", [](rig::Pc& p) { std::filesystem::remove(p.folder / "VELKAR.INI"); }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The files are written again for each row because two of the rows delete one of them.
        pc.WriteHelp("HELP.HLP", HelpSource());
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        LoadCopy();
        Screen();
        c.prepare(pc);
        const Given before = Given::Take(m);
        const unsigned beeps = m.Beeps();
        if (c.key) pc.keys.Key(c.key);
        Activate();
        EXPECT_EQ(m.Beeps(), beeps + (c.beeps ? 1 : 0));
        // An empty script shows that the viewer took its key. Rows with key 0 queued none, so
        // there the activation must end by itself.
        EXPECT_TRUE(pc.keys.Empty());
        EXPECT_EQ(m.CriticalErrorPrompts(), 0u);
        ExpectGivenBack(m, before);
        ExpectCopyAtRest(Self());
    }
}

TEST_F(Activation, ACriticalErrorIsAnsweredFailWithoutAPrompt) {
    std::filesystem::create_directories(pc.folder / "floppy");
    m.MapDrive('A', pc.folder / "floppy");
    // The drive is mapped to a real folder but not ready, so the access ends in a critical error
    // and not in a missing path.
    sim::Controls(m).SetDriveNotReady('A');
    pc.WriteInfo({{"A:\\OTHER.HLP", "Help"}});
    LoadCopy();
    Screen();
    const Given before = Given::Take(m);
    sim::Controls(m).FileCalls().clear();
    Activate();
    bool triedFloppy = false;
    // The log must name drive A:. Without this check, an activation that gave up before reaching
    // the drive would also show no prompt and one beep.
    for (const auto& call : sim::Controls(m).FileCalls()) triedFloppy |= call.path.find("A:") != std::string::npos;
    EXPECT_TRUE(triedFloppy);
    EXPECT_EQ(m.CriticalErrorPrompts(), 0u);
    EXPECT_EQ(m.Beeps(), 1u);
    ExpectGivenBack(m, before);
    ExpectCopyAtRest(Self());
}

TEST_F(Activation, TheDirectModeRunsOneActivationOverTheScreen) {
    // The program's console output is kept off the screen, which would otherwise differ from the
    // snapshot taken below.
    m.consoleToScreen = false;
    Screen("  FREAD", 3);
    const Given before = Given::Take(m);
    bool shown = false;
    pc.keys.Do([&](sim::Machine&) { shown = ShowsText(pc, "Opens a file"); }).Key(scan::F10);
    // Run loads the program itself, so there is no LoadCopy here. The screen says FREAD but the
    // command line asks for fopen, and it is the text for fopen that must appear.
    auto run = m.Run("/Sfopen");
    EXPECT_EQ(run.kind, sim::RunResult::Kind::Exited);
    EXPECT_TRUE(shown);
    EXPECT_EQ(m.Beeps(), 0u);
    ExpectGivenBack(m, before);
}

}  // namespace
}  // namespace residenttest
