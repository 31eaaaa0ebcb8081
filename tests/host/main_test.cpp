// The built velkar as a user meets it: in a pseudo-terminal of 80 x 25 whose
// screen libvterm keeps, and with plain pipes for its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pty_terminal.h"
#include "rig/cp866.h"
#include "rig/expected.h"
#include "writer/cp866.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// A help home: VELKAR.INI naming HELP.HLP, whose FOPEN section links to two others.
class HelpHome : public rig::HelpFolder {
public:
    HelpHome() : HelpFolder("velkar-e2e-") {
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {
            {"FOPEN", "\x05" "FOPEN\r Opens a file.\r See also:\r  \x05" "FCLOSE\x04\r  \x05" "FREAD\x04\r", {}},
            {"FCLOSE", "\x05" "FCLOSE\r Closes a file.\r", {}},
            {"FREAD", "\x05" "FREAD\r Reads from a file.\r", {}},
        };
        WriteHelpHome(source, rig::Cp866(u8"Проба"));
    }
};

// A text the program prints, as standard output carries it under a UTF-8
// locale: each CR LF a line feed.
std::string OnStandardOutput(std::string_view cp866Text) {
    std::string text;
    for (auto end = cp866Text.find("\r\n"); end != std::string_view::npos; end = cp866Text.find("\r\n")) {
        text += cp866::ToUtf8(cp866Text.substr(0, end)) + "\n";
        cp866Text.remove_prefix(end + 2);
    }
    return text + cp866::ToUtf8(cp866Text);
}

const std::string BannerLine = OnStandardOutput(expected::BannerSecondLine);
// Without its line end, as a screen row shows it.
const std::string Banner = BannerLine.substr(0, BannerLine.size() - 1);

TEST(Velkar, ReadsFollowsLinksGoesBackAndLeaves) {
    HelpHome home;
    PtyRun run({"--home", home.folder.string(), "/Sfopen"});
    ASSERT_TRUE(run.WaitForText("FREAD")) << run.Row(2);
    EXPECT_TRUE(run.altScreen);
    // The frame is white on blue: PC colour 1 is the terminal's blue (4).
    VTermScreenCell frame = run.Cell({1, 0});
    EXPECT_EQ(frame.chars[0], U'╔');
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&frame.bg));
    EXPECT_EQ(frame.bg.indexed.idx, 4);
    EXPECT_NE(run.Find(Utf8(u8" Проба ")).row, -1);  // the title on the frame

    // Down selects FREAD below FCLOSE; Enter follows it.
    run.Type("\x1b[B");
    ASSERT_TRUE(run.WaitUntil([&] {
        VTermPos at = run.Find("FREAD");
        if (at.row < 0) return false;
        VTermScreenCell cell = run.Cell(at);
        return VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 7;
    }));
    run.Type("\r");
    ASSERT_TRUE(run.WaitForText("Reads from a file."));
    EXPECT_EQ(run.Find("Opens a file.").row, -1);

    // Esc comes back to FOPEN.
    run.Type("\x1b");
    ASSERT_TRUE(run.WaitForText("Opens a file."));

    // F10 leaves: the normal screen again, with the banner printed before the viewer.
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_TRUE(WIFEXITED(run.Status()));
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
    EXPECT_FALSE(run.altScreen);
    EXPECT_NE(run.Find(Banner).row, -1);
    EXPECT_TRUE(run.ModesAsFound());
    EXPECT_EQ(run.bells, 0);  // left normally
}

// Each frame reaches the terminal in one write, however much of the page changes.
TEST(Velkar, EachFrameIsOneWrite) {
    HelpHome home;
    PtyRun run({"--home", home.folder.string(), "/Sfopen"});
    ASSERT_TRUE(run.WaitForText("FREAD"));
    struct Step {
        const char* key;
        const char* shows;
    };
    static constexpr Step steps[] = {{"\r", "Closes a file."}, {"\x1b", "Opens a file."}};
    for (const Step& step : steps) {
        const long before = run.WriteCalls();
        ASSERT_GE(before, 0);
        run.Type(step.key);
        ASSERT_TRUE(run.WaitForText(step.shows));
        EXPECT_EQ(run.WriteCalls() - before, 1) << step.shows;
    }
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
}

// A key typed ahead ends the viewer before the terminal's answers to its
// questions are in: they are still taken, not left for the shell to read
// as if typed, however slow the line (a second and a half after the key),
// and what is typed after them is the shell's.
TEST(Velkar, AnswersOnTheirWayAtTheEndAreNotLeftForTheShell) {
    struct Case {
        std::chrono::milliseconds late;
        bool typedAfter;  // velkar waits for the answers by then, and reads no further
    };
    static constexpr Case cases[] = {{std::chrono::milliseconds(50), false}, {std::chrono::milliseconds(1500), true}};
    HelpHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.late.count());
        PtyRun run({"--home", home.folder.string(), "/Sfopen"});
        run.holdAnswers = true;
        ASSERT_TRUE(run.WaitForText("Opens a file."));
        run.Type("\x1b[21~");
        std::this_thread::sleep_for(c.late);
        run.SendHeldAnswers();
        if (c.typedAfter) run.Type("ls");
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_EQ(run.UnreadInput(), c.typedAfter ? "ls" : "");
    }
}

TEST(Velkar, TerminalIsGivenBackWhenKilled) {
    HelpHome home;
    PtyRun run({"--home", home.folder.string(), "/Sfopen"});
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_TRUE(WIFSIGNALED(run.Status()));
    EXPECT_EQ(WTERMSIG(run.Status()), SIGTERM);
    EXPECT_FALSE(run.altScreen);
    EXPECT_TRUE(run.ModesAsFound());
}

// Stopped and continued from outside (not by Ctrl+Z): the shell has had the
// terminal meanwhile, in its own modes and writing over the viewer.
TEST(Velkar, StoppedAndContinuedItTakesTheTerminalBackAndDrawsAgain) {
    HelpHome home;
    PtyRun run({"--home", home.folder.string(), "/Sfopen"});
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    run.Signal(SIGSTOP);
    ASSERT_TRUE(run.WaitUntil([&] { return run.Stopped(); }));
    run.ShellTakesTheTerminal("\r\n[1]+  Stopped   velkar\r\n$ fg\r\n");
    ASSERT_TRUE(run.WaitForText("Stopped"));
    ASSERT_FALSE(run.Raw());
    run.Signal(SIGCONT);
    ASSERT_TRUE(run.WaitUntil([&] {
        return run.Raw() && run.Find("Stopped").row < 0 && run.Find("Opens a file.").row >= 0 &&
               run.Find("FREAD").row >= 0;
    })) << run.Row(2);
    EXPECT_FALSE(run.cursorVisible);
    // And the keys are the viewer's again.
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_TRUE(run.ModesAsFound());
}

// 80 x 24 is enough (the page's bottom frame row is left off); anything
// smaller asks, in both languages, to be enlarged.
TEST(Velkar, SmallTerminalAsksToBeEnlargedThenShowsThePage) {
    HelpHome home;
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{20, 60}, Case{23, 80}, Case{24, 79}}) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        PtyRun run({"--home", home.folder.string(), "/Sfopen"}, c.rows, c.columns);
        ASSERT_TRUE(run.WaitForText("please make it larger"));
        EXPECT_NE(run.Find(Utf8(u8"увеличьте его")).row, -1);
        EXPECT_NE(run.Find(std::to_string(c.columns) + " x " + std::to_string(c.rows)).row, -1);
        run.Resize(24, 80);
        ASSERT_TRUE(run.WaitForText("Opens a file."));
        EXPECT_EQ(run.Cell({1, 0}).chars[0], U'╔');
        run.Type("\x1b[21~");
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
    }
}

// On a monochrome display the viewer's monochrome palette is drawn with the
// adapter's rules: accent (01h) underlined, links (1Eh) bright, the selected
// link (70h) reversed, text (03h) plain, and no colours.
TEST(Velkar, MonochromeDisplayLooksLikeTheAdapter) {
    HelpHome home;
    PtyRun run({"--mono", "--home", home.folder.string(), "/Sfopen"});
    auto cellAt = [&](const char* text) { return run.Cell(run.Find(text)); };
    // The page is drawn in several writes: wait for its last row.
    ASSERT_TRUE(run.WaitUntil([&] { return run.Find("FREAD").row >= 0 && cellAt("FREAD").attrs.bold; }));
    const VTermScreenCell heading = cellAt("FOPEN"), text = cellAt("Opens"), selected = cellAt("FCLOSE"),
                          link = cellAt("FREAD");
    EXPECT_TRUE(heading.attrs.underline);
    EXPECT_FALSE(heading.attrs.reverse);
    EXPECT_TRUE(link.attrs.bold);
    EXPECT_FALSE(link.attrs.underline);
    EXPECT_TRUE(selected.attrs.reverse);
    EXPECT_FALSE(text.attrs.bold || text.attrs.underline || text.attrs.reverse);
    EXPECT_FALSE(VTERM_COLOR_IS_INDEXED(&text.bg) && text.bg.indexed.idx != 0);
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
}

TEST(Velkar, PrintsTheSectionIntoThePrinterFile) {
    HelpHome home;
    const fs::path printed = home.folder / "printed.txt";
    PtyRun run({"--home", home.folder.string(), "--printer", printed.string(), "--printer-utf8", "/Sfopen"});
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    run.Type("\x1b[15~");  // F5
    auto contents = [&] {
        std::ifstream in(printed, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // One page: the text area's 22 rows, each ended by CR LF. Keys pressed
    // before the last row is out would be thrown away by the printing.
    auto lines = [&] {
        std::string c = contents();
        std::size_t n = 0;
        for (std::size_t at = c.find("\r\n"); at != std::string::npos; at = c.find("\r\n", at + 2)) ++n;
        return n;
    };
    ASSERT_TRUE(run.WaitUntil([&] { return lines() >= 22; })) << contents();
    EXPECT_EQ(lines(), 22u);
    EXPECT_NE(contents().find(" Opens a file.\r\n"), std::string::npos);
    EXPECT_NE(contents().find("FREAD"), std::string::npos);
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
}

TEST(Velkar, UsageTextInUtf8) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/h"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find(BannerLine), run.out.find('\n') + 1) << run.out;
    EXPECT_NE(run.out.find(OnStandardOutput(expected::Usage)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(Velkar, ViewerRefusesWithoutATerminal) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/Sfopen"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs a terminal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("velkar --print NAME writes a section as plain text instead"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(Banner), std::string::npos) << run.out;  // printed before the refusal
}

// Resident mode needs the terminal it passes through: without one nothing is
// installed or announced, and no escape sequence reaches the pipe.
TEST(Velkar, ResidentModeRefusesWithoutATerminalBeforeInstalling) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/R"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/R needs a terminal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("velkar --print NAME writes a section as plain text instead"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Velkar, BadHostOptionsEndWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--home", "/no/such/velkar/home"}, "/no/such/velkar/home"},
        {{"--drive", "D=/no/such/velkar/drive"}, "/no/such/velkar/drive"},
        {{"/S\xe2\x82\xac"}, "code page 866"},
    };
    for (const auto& c : cases) {
        PipedRun run = RunPiped(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The DOS program's message names only C:\VELKAR.INI or the data file's DOS
// path: velkar adds one line on standard error with the host file that was
// tried and how to point the program elsewhere, and ends with status 1.
TEST(Velkar, WhatCouldNotBeOpenedIsNamedInHostTerms) {
    const std::string elsewhere = "give a folder that holds VELKAR.INI with --home DIR or VELKAR_HOME=DIR\n";
    const std::string notFound = Utf8(u8"  Информационный файл C:\\VELKAR.INI не найден.\n");
    struct Case {
        const char* what;
        std::vector<writer::DataFileEntry> files;  // none: no InfoFile
        bool readOnly;
        std::vector<std::string> tail;
        std::string says;     // on standard output
        std::string explain;  // on standard error, after "velkar: ", with @ for the home folder
    };
    const Case cases[] = {
        {"no InfoFile", {}, false, {"/Sfopen"}, notFound, "there is no information file @/VELKAR.INI; " + elsewhere},
        {"no InfoFile, usage asked", {}, false, {"/h"}, notFound,
         "there is no information file @/VELKAR.INI; " + elsewhere},
        {"no InfoFile, resident mode without a terminal", {}, false, {"/R"}, notFound,
         "there is no information file @/VELKAR.INI; " + elsewhere},
        {"a read-only InfoFile", {{"C:\\HELP.HLP", "Help"}}, true, {"/Sfopen"}, notFound,
         "the information file @/VELKAR.INI is read-only for this user; " + elsewhere},
        {"no data file", {{"C:\\HELP\\GONE.HLP", "Gone"}}, false, {"/Sfopen"}, Banner,
         "the current help file cannot be opened: C:\\HELP\\GONE.HLP (@/HELP/GONE.HLP: no such folder), nor "
         "C:\\GONE.HLP (@/GONE.HLP: no such file); choose another with velkar-hc --info @/VELKAR.INI --current "
         "PATH, or " + elsewhere},
        {"a data file on a drive not mapped", {{"D:\\GONE.HLP", "Gone"}}, false, {}, Banner,
         "the current help file cannot be opened: D:\\GONE.HLP (drive D: is not mapped; --drive D=DIR maps it), "
         "nor C:\\GONE.HLP (@/GONE.HLP: no such file); choose another with velkar-hc --info @/VELKAR.INI "
         "--current PATH, or " + elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::HelpFolder home("velkar-unopened-");
        if (!c.files.empty()) home.WriteFile("VELKAR.INI", writer::BuildInfoFile(0, c.files));
        if (c.readOnly) fs::permissions(home.folder / "VELKAR.INI", fs::perms::owner_read);
        std::vector<std::string> args = {"--home", home.folder.string()};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        PipedRun run = RunPiped(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        std::string explain = "velkar: " + c.explain;
        for (std::size_t at; (at = explain.find('@')) != std::string::npos;) explain.replace(at, 1, home.folder.string());
        EXPECT_EQ(run.err, explain);
    }
}

// A current data file that opens but is none (a help source added by
// mistake, a file cut short) would give a banner and nothing else: the
// start says which file it is and what is wrong, with status 1, and /H
// still prints the usage.
TEST(Velkar, ACurrentFileThatIsNoDataFileIsRefusedAtStart) {
    const writer::Bytes data = writer::BuildDataFile({"D", writer::Storage::Smallest, {{"FOPEN", "text"}}});
    const std::string source = "#default Contents\n# FOPEN\ntext\n";
    struct Case {
        const char* what;
        writer::Bytes file;
    };
    const Case cases[] = {
        {"a help source", writer::Bytes(source.begin(), source.end())},
        {"an empty file", {}},
        {"a data file cut short", writer::Bytes(data.begin(), data.begin() + 10)},
    };
    const std::vector<std::string> tails[] = {{}, {"/Sfopen"}, {"/R"}};
    for (const Case& c : cases) {
        rig::HelpFolder home("velkar-nodata-");
        home.WriteHelpHome(c.file);
        for (const auto& tail : tails) {
            std::vector<std::string> args = {"--home", home.folder.string()};
            args.insert(args.end(), tail.begin(), tail.end());
            PipedRun run = RunPiped(args);
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_EQ(run.err.find("velkar: C:\\HELP.HLP (\"Help\"): the data file cannot be read"), 0u)
                << c.what << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.what;
        }
        PipedRun usage = RunPiped({"--home", home.folder.string(), "/h"});
        EXPECT_EQ(usage.status, 0) << c.what;
        EXPECT_NE(usage.out.find(OnStandardOutput(expected::Usage)), std::string::npos) << c.what;
    }
}

TEST(Velkar, FoundFilesNeedNoExplaining) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/h"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// A refused hot key is the program's own message, with or without a
// terminal: nothing is installed, so no terminal is needed to say so.
TEST(Velkar, ABadHotKeyIsReportedWithoutATerminal) {
    HelpHome home;
    for (const char* tail : {"/R0", "/R854"}) {
        SCOPED_TRACE(tail);
        PipedRun run = RunPiped({"--home", home.folder.string(), tail});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(Utf8(u8"  Некорректная скан-комбинация.\n")), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
