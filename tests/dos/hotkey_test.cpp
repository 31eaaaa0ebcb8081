// VELKAR.COM in DOSBox with real keys: the resident copy's hot key pressed
// over the DOS prompt and over programs waiting for a key in each of the three
// ways (DOS, BIOS, a polling loop), the viewer's keys, the screen given back,
// the keys typed afterwards reaching the program, the keys typed before the
// hot key kept for a program that computes, the history kept between
// activations, another hot key chosen with /R, and the monochrome display.
#include <gtest/gtest.h>

#ifdef VELKAR_DOSBOX

#include <algorithm>

#include "dos/window.h"

namespace dostest {
namespace {

void DriveWithHelp(Drive& c) {
    c.WriteHelp("ONE.HLP", {"Contents.\r",
                          writer::Storage::Smallest,
                          {{"FOPEN", "\x05" "Opens a file.\x04\rSee \x05" "FCLOSE\x04 too.\r"},
                           {"FCLOSE", "Closes a file.\r"},
                           {"REMOVE", "Removes a file.\r"}}});
    c.WriteHelp("TWO.HLP", {"Second file.\r", writer::Storage::Compressed, {}});
    c.WriteInfo({{"C:\\ONE.HLP", "First help"}, {"C:\\TWO.HLP", "Second help"}});
}

// The installation and PEEK, which records every key wait from then on.
const std::vector<std::string> Resident = {"VELKAR /R", "PEEK"};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// What WAITKEY writes before and after it waits: the 32000 bytes of video
// memory, then the BIOS's video state from 40h:49h, whose page 0 cursor is
// at 40h:50h.
constexpr std::size_t StateBytes = 32000 + 0x67 - 0x49;
constexpr std::size_t PageZeroCursor = 32000 + 0x50 - 0x49;
constexpr std::size_t Mode = 32000;

Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (std::uint16_t w : words) b.insert(b.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
    return b;
}

// The first text row of a section in the viewer.
std::string TextRow(std::u8string_view text) { return rig::Cp866(u8"║ ") + rig::Cp866(text); }

void ExpectSection(const KeyWait& shown, std::u8string_view text, std::string_view title = " First help ") {
    const std::string row = TextRow(text);
    EXPECT_EQ(shown.At(2, 0, row), row);
    EXPECT_NE(shown.Row(1).find(title), std::string::npos) << shown.Row(1);
    // The cursor is hidden below the screen while the viewer is up.
    EXPECT_EQ(shown.row, 25);
    EXPECT_EQ(shown.column, 0);
}

// Types into the viewer's name dialog, which waits for a key after each
// character; the screen after the last one.
KeyWait TypeInDialog(Window& w, std::string_view text) {
    w.Type(text);
    KeyWait shown;
    for (std::size_t i = 0; i < text.size(); ++i) shown = w.NextView();
    return shown;
}

TEST(DosHotKey, OverThePromptTheViewerKeysWorkAndThePixelsComeBack) {
    Drive c;
    DriveWithHelp(c);
    Window w(c, Resident);
    w.NextWait();  // the prompt waits

    // The cursor on the e of fopen, with a blank before the word.
    w.Type("rem fopen");
    w.Press("Left Left");
    // The prompt's waits, until it has taken all of these keys.
    KeyWait prompt;
    do prompt = w.NextWait();
    while (prompt.column != 11 || prompt.At(prompt.row, 0, "C:\\>rem fopen") != "C:\\>rem fopen");
    const auto before = w.SettledShot("before");

    w.Press("alt+slash");
    const KeyWait first = w.NextView();
    ExpectSection(first, u8"Opens a file.");

    w.Press("Return");  // the selected link
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("Escape");
    EXPECT_EQ(w.NextView().page, first.page);  // the same page, the same link selected

    w.Press("F1");
    const std::string title = rig::Cp866(u8" Справка по VELKAR ");
    EXPECT_EQ(w.NextView().At(4, 28, title), title);
    w.Press("space");
    EXPECT_EQ(w.NextView().page, first.page);

    w.Press("F8");
    const std::string dialog = rig::Cp866(u8" Введите нужное имя раздела ");
    EXPECT_EQ(w.NextView().At(11, 25, dialog), dialog);
    EXPECT_EQ(TypeInDialog(w, "remove").At(12, 8, "REMOVE"), "REMOVE");
    w.Press("Return");
    ExpectSection(w.NextView(), u8"Removes a file.");

    w.Press("F10");
    EXPECT_EQ(w.WaitForPixels(before), 0u) << "the screen differs from the one before the hot key";
}

// The three programs wait in turn, each with "    fclose(fp);" and its
// cursor on the f; after the viewer "Hi!" and Enter are typed.
struct WayCase {
    const char* name;
    char way;
    unsigned page;
    std::initializer_list<std::uint16_t> typed;
};
const WayCase WayCases[] = {
    {"INT21", 'D', 1, {0x0048, 0x0069, 0x0021, 0x000D}},  // DOS gives the characters
    {"INT16", 'B', 0, {0x2348, 0x1769, 0x0221, 0x1C0D}},  // the BIOS their scan codes too
    {"POLL", 'P', 0, {0x2348, 0x1769, 0x0221, 0x1C0D}},
};

std::string Command(const WayCase& k) {
    return std::string("WAITKEY ") + k.way + " " + std::to_string(k.page) + " " + k.name;
}

TEST(DosHotKey, OverAProgramWaitingInEachWayTheScreenAndTheKeysAreItsOwnAgain) {
    Drive c;
    DriveWithHelp(c);
    std::vector<std::string> programs;
    for (const auto& k : WayCases) programs.push_back(Command(k));
    Window w(c, With(Resident, programs));

    for (const auto& k : WayCases) {
        SCOPED_TRACE(Command(k));
        const std::string name = k.name;
        const Bytes before = w.WaitForFile(name + ".BEF", StateBytes);
        w.Press("alt+slash");
        ExpectSection(w.NextView(), u8"Closes a file.");
        w.Press("Escape");
        w.Type("Hi!");
        w.Press("Return");
        Bytes after = w.WaitForFile(name + ".AFT", StateBytes);
        EXPECT_EQ(c.ReadFile(name + ".KEY"), Words(k.typed));
        // On page 1 the program finds page 0's cursor where the viewer hid
        // it, below the screen; everything else is as it left it.
        if (k.page == 1) {
            EXPECT_EQ(Words({0x1900}), Bytes(after.begin() + PageZeroCursor, after.begin() + PageZeroCursor + 2));
            std::copy_n(before.begin() + PageZeroCursor, 2, after.begin() + PageZeroCursor);
        }
        EXPECT_EQ(after, before);
    }
}

TEST(DosHotKey, KeysTypedAheadOfTheHotKeyReachTheComputingProgramAfterTheViewer) {
    Drive c;
    // Had the viewer taken the Enter, it would have followed FCLOSE's link,
    // and Esc would have gone back to FCLOSE instead of leaving.
    c.WriteHelp("ONE.HLP", {"Contents.\r",
                          writer::Storage::Smallest,
                          {{"FCLOSE", "\x05" "Closes a file.\x04\rSee \x05" "FOPEN\x04 too.\r"},
                           {"FOPEN", "Opens a file.\r"}}});
    c.WriteInfo({{"C:\\ONE.HLP", "First help"}});
    Window w(c, With(Resident, {"WAITKEY C 0 BUSY"}));
    const Bytes before = w.WaitForFile("BUSY.BEF", StateBytes);
    w.Type("ab");
    w.Press("Return alt+slash");
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("Escape");
    w.Type("c");
    EXPECT_EQ(w.WaitForFile("BUSY.AFT", StateBytes), before);
    EXPECT_EQ(c.ReadFile("BUSY.KEY"), Words({0x1E61, 0x3062, 0x1C0D, 0x2E63}));
}

TEST(DosHotKey, TheHistoryOutlivesTheActivationAndAnotherDataFileEmptiesIt) {
    Drive c;
    DriveWithHelp(c);
    Window w(c, With(Resident, {"WAITKEY B 0 ONE", "WAITKEY B 0 TWO", "WAITKEY B 0 THREE"}));

    w.WaitForFile("ONE.BEF", StateBytes);
    w.Press("alt+slash");
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("F8");
    w.NextView();
    TypeInDialog(w, "fopen");
    w.Press("Return");
    ExpectSection(w.NextView(), u8"Opens a file.");
    w.Press("F10 Return");

    // F10 left FOPEN on the history, F8 FCLOSE under it.
    const Bytes two = w.WaitForFile("TWO.BEF", StateBytes);
    w.Press("alt+slash");
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("Escape");
    ExpectSection(w.NextView(), u8"Opens a file.");
    w.Press("Escape");
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("Escape Return");
    EXPECT_EQ(w.WaitForFile("TWO.AFT", StateBytes), two);

    const Bytes three = w.WaitForFile("THREE.BEF", StateBytes);
    const Bytes info = c.ReadFile("VELKAR.INI");
    w.Press("alt+slash");
    w.NextView();
    w.Press("F9");
    const KeyWait chooser = w.NextView();
    EXPECT_EQ(chooser.At(2, 2, " First help"), " First help");
    EXPECT_EQ(chooser.At(4, 2, " Second help"), " Second help");
    w.Press("Down");
    w.NextView();
    w.Press("Return");
    ExpectSection(w.NextView(), u8"Second file.", " Second help ");
    Bytes chosen = info;
    chosen[3] = 1;
    EXPECT_EQ(c.ReadFile("VELKAR.INI"), chosen);
    // The switch emptied the history: Esc leaves at once.
    w.Press("Escape Return");
    EXPECT_EQ(w.WaitForFile("THREE.AFT", StateBytes), three);
    EXPECT_EQ(c.ReadFile("THREE.KEY"), Words({0x1C0D}));
}

TEST(DosHotKey, AnotherHotKeyChosenWithSlashRReplacesAltQuestionMark) {
    Drive c;
    DriveWithHelp(c);
    Window w(c, {"VELKAR /R83B", "PEEK", "WAITKEY B 0 ALTF1"});
    const Bytes before = w.WaitForFile("ALTF1.BEF", StateBytes);
    // Alt+? is a key like any other now: the a typed after it reaches the
    // program, and the viewer has not waited for a key.
    w.Press("alt+slash");
    w.Type("a");
    w.WaitForFile("ALTF1.KEY", [](const Bytes& b) { return b == Words({0x1E61}); });
    EXPECT_EQ(w.ViewerWaitsSoFar(), 0u);

    w.Press("alt+F1");
    ExpectSection(w.NextView(), u8"Closes a file.");
    w.Press("Escape Return");
    EXPECT_EQ(w.WaitForFile("ALTF1.AFT", StateBytes), before);
    EXPECT_EQ(c.ReadFile("ALTF1.KEY"), Words({0x1E61, 0x1C0D}));
}

TEST(DosHotKey, OnAMonochromeDisplayTheViewerDrawsInItsVideoMemory) {
    Drive c;
    DriveWithHelp(c);
    Window w(c, With(Resident, {"WAITKEY B 0 MONO"}), Machine::Hercules);

    const Bytes before = w.WaitForFile("MONO.BEF", StateBytes);
    ASSERT_EQ(before[Mode], 7);
    w.Press("alt+slash");
    const KeyWait shown = w.NextView();
    ExpectSection(shown, u8"Closes a file.");
    EXPECT_EQ(shown.page[2 * 160 + 2 * 2 + 1], 0x03);  // the monochrome text attribute
    w.Press("Escape Return");
    EXPECT_EQ(w.WaitForFile("MONO.AFT", StateBytes), before);
}

}  // namespace
}  // namespace dostest

#else

TEST(DosHotKey, NeedsDosbox) { GTEST_SKIP() << "the DOSBox tests are left out: " VELKAR_DOSBOX_MISSING; }

#endif  // VELKAR_DOSBOX
