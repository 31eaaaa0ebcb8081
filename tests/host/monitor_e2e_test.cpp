// velkar /R in a pseudo-terminal whose screen libvterm keeps: the program
// under the resident copy, the hot key over it, its screen given back, the
// keys, bytes, size and exit status it sees, and /R and /D typed inside it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// A help home whose FOPEN section says "Opens a file."
class HelpHome : public HelpFolder {
public:
    HelpHome() : HelpFolder("velkar-monitor-") {
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {
            {"FOPEN", "\x05" "FOPEN\r Opens a file.\r", {}},
            {"FCLOSE", "\x05" "FCLOSE\r Closes a file.\r", {}},
        };
        Write("HELP.HLP", writer::BuildDataFile(source));
        Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", "Test"}}));
    }
};

// velkar under a plain shell with a known prompt; `escDelay`, when given, is
// how long the viewer waits for the rest of a sequence after Esc.
class Terminal : public PtyRun {
public:
    Terminal(const std::vector<std::string>& args, int rows = 25, int columns = 80, const char* escDelay = nullptr)
        : PtyRun(args, rows, columns, ShellEnvironment(escDelay)) {}

private:
    static Environment ShellEnvironment(const char* escDelay) {
        Environment environment{{"SHELL", "/bin/sh"}, {"PS1", "$ "}};
        if (escDelay) environment.emplace_back("ESCDELAY", escDelay);
        return environment;
    }
};

const std::string Installed = Utf8(u8"VELKAR стал резидентным. Для запуска нажмите Alt+?.");
constexpr const char* HotKey = "\x1b/";
constexpr const char* EndOfFile = "\x04";

std::vector<std::string> Monitor(const HelpHome& home, const std::string& command) {
    return {"--home", home.folder.string(), "--command", command, "/R"};
}

bool SameCell(VTermPos at, VTermPos expected) { return at.row == expected.row && at.col == expected.col; }

TEST(Monitor, HotKeyShowsTheWordsSectionAndEscGivesTheScreenBack) {
    HelpHome home;
    // A long wait for the rest of a sequence keeps the viewer up across timer ticks after Esc.
    Terminal t(Monitor(home, "printf '\\033[2J\\033[H  x = FOPEN(name, mode);\\033[1;9H'; exec cat"), 25, 80, "300");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Row(0).rfind("  x = FOPEN(name, mode);", 0) == 0 && SameCell(t.Cursor(), {0, 8}); }))
        << t.Row(0);
    EXPECT_NE(t.written.find(Installed), std::string::npos);

    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText("Opens a file.")) << t.Row(2);
    EXPECT_TRUE(t.altScreen);

    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.altScreen; }));
    EXPECT_EQ(t.Row(0).substr(0, 24), "  x = FOPEN(name, mode);");
    EXPECT_TRUE(SameCell(t.Cursor(), {0, 8}));

    // Typing goes on where it was, and neither the hot key nor Esc reached the program.
    t.Type("ab");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Row(0).rfind("  x = FOabN(name, mode);", 0) == 0; })) << t.Row(0);
    t.Type(EndOfFile);
    t.Type(EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_TRUE(t.ModesAsFound());
    // The viewer stayed up while it waited, timer ticks and all: one entry, one exit.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = t.written.find(what); at != std::string::npos; at = t.written.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\x1b[?1049h"), 1u);
    EXPECT_EQ(count("\x1b[?1049l"), 1u);
}

// The help that comes with velkar, with its reference of the C input and output functions chosen.
TEST(Monitor, TheBundledReferenceShowsFopenUnderTheCursor) {
    HelpHome home;
    const fs::path bundled = fs::path(VELKAR_EXECUTABLE).parent_path();
    for (const char* name : {"GUIDE.HLP", "STDIO.HLP"}) fs::copy_file(bundled / name, home.folder / name, fs::copy_options::overwrite_existing);
    home.Write("VELKAR.INI", writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"}, {"C:\\STDIO.HLP", "Stdio"}}));
    Terminal t(Monitor(home, "printf '\\033[2J\\033[H  f = fopen(path, mode);\\033[1;8H'; exec cat"));
    ASSERT_TRUE(t.WaitUntil([&] { return SameCell(t.Cursor(), {0, 7}) && t.Find("fopen(path").row == 0; }));
    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText(Utf8(u8"fopen - открыть поток"))) << t.Row(2);
    EXPECT_NE(t.Find("FILE *fopen(const char *filename, const char *mode);").row, -1);
    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.altScreen; }));
    t.Type(std::string(EndOfFile) + EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

TEST(Monitor, AProgramOnTheAlternateScreenIsDrawnAgainAsItWas) {
    HelpHome home;
    Terminal t(Monitor(home, "printf '\\033[?1049h\\033[H\\033[31mred\\033[0m FOPEN\\033[1;6H'; exec cat"));
    ASSERT_TRUE(t.WaitUntil([&] { return t.altScreen && t.Row(0).rfind("red FOPEN", 0) == 0 && SameCell(t.Cursor(), {0, 5}); }));
    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText("Opens a file."));
    t.Type("\x1b");
    // The cursor comes back last.
    ASSERT_TRUE(t.WaitUntil([&] { return t.Find("Opens a file.").row < 0 && SameCell(t.Cursor(), {0, 5}); }));
    EXPECT_TRUE(t.altScreen);
    EXPECT_EQ(t.Row(0).substr(0, 9), "red FOPEN");
    EXPECT_EQ(t.Row(1), std::string(80, ' '));
    VTermScreenCell red = t.Cell({0, 0}), plain = t.Cell({0, 4});
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&red.fg));
    EXPECT_EQ(red.fg.indexed.idx, 1);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&plain.fg));
    t.Type("z");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Row(0).rfind("red FzPEN", 0) == 0; })) << t.Row(0);
    t.Type(EndOfFile);
    t.Type(EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_FALSE(t.altScreen);
}

// What the program reads, byte for byte, printed back in hexadecimal.
TEST(Monitor, KeysReachTheProgramAsTheTerminalSentThem) {
    const std::string keys = std::string("a\x03") + "\x1b[A" + "\x1b[23~" + "\x1b[<0;1;1M" + "\x1a" + Utf8(u8"ж") +
                             "\x1b" "x" + "\x1bOP" + "\r";
    std::string hex;
    for (unsigned char c : keys) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    HelpHome home;
    Terminal t(Monitor(home, "stty raw -echo; printf 'ready\\n'; head -c " + std::to_string(keys.size()) +
                                 " | od -An -v -tx1 | tr -d ' \\n' | sed 's/^/got:/;s/$/:end/'; stty sane"));
    ASSERT_TRUE(t.WaitForText("ready"));
    t.Type(keys);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find("got:" + hex + ":end"), std::string::npos) << t.written;
    EXPECT_EQ(t.ExitCode(), 0);
}

TEST(Monitor, TheProgramsOutputReachesTheTerminalUnchanged) {
    const std::string output = "A\x1b[31mB\x1b[0mC" + Utf8(u8"é") + "D\x1b]0;title\x07" "E\x1b[?25l\x1b[?25h";
    HelpHome home;
    Terminal t(Monitor(home, "printf 'A\\033[31mB\\033[0mC\\303\\251D\\033]0;title\\007E\\033[?25l\\033[?25h'"));
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find(output), std::string::npos);
}

TEST(Monitor, ExitsWithTheProgramsStatusAndTheTerminalAsItWas) {
    struct Case {
        const char* command;
        int status;
    };
    static constexpr Case cases[] = {
        {"exit 7", 7},
        {"printf '\\033[?1049h\\033[?25l'; exit 0", 0},
        {"kill -TERM $$", 128 + SIGTERM},
        {"exec /nonexistent/program", 127},
    };
    HelpHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Terminal t(Monitor(home, c.command));
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitCode(), c.status);
        EXPECT_TRUE(t.ModesAsFound());
        EXPECT_FALSE(t.altScreen);
    }
}

TEST(Monitor, TheProgramLearnsTheTerminalsNewSize) {
    HelpHome home;
    Terminal t(Monitor(home, "stty size; read x; stty size; read x"));
    ASSERT_TRUE(t.WaitForText("25 80"));
    t.Resize(30, 100);
    t.Type("\r");
    ASSERT_TRUE(t.WaitForText("30 100"));
    t.Type("\r");
    ASSERT_TRUE(t.WaitForExit());
}

TEST(Monitor, RAndDTypedInTheShellFindTheResidentCopy) {
    HelpHome home;
    Terminal t({"--home", home.folder.string(), "/R"});
    ASSERT_TRUE(t.WaitForText("$ "));
    const std::string velkar = VELKAR_EXECUTABLE;
    t.Type(velkar + " /R\r");
    ASSERT_TRUE(t.WaitForText(Utf8(u8"VELKAR уже запущен.")));
    t.Type(velkar + " /D\r");
    ASSERT_TRUE(t.WaitForText(Utf8(u8"VELKAR удален из резидента.")));
    t.Type(velkar + " /D\r");
    ASSERT_TRUE(t.WaitForText(Utf8(u8"VELKAR не запущен.")));
    // Removed: the hot key is the program's like any other key.
    t.Type("od -An -c\r");
    t.Type(std::string(HotKey) + "\r" + EndOfFile);
    ASSERT_TRUE(t.WaitForText("033   /  \\n"));
    t.Type("exit 3\r");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 3);
}

TEST(Monitor, SaysWhenNoTerminalSendsTheHotKey) {
    HelpHome home;
    // Shift(R)+A: terminals do not tell the right Shift from the left one.
    Terminal t({"--home", home.folder.string(), "--command", "exit 0", "/R11E"});
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find(Utf8(u8"Shift(R)+A.")), std::string::npos);
    EXPECT_NE(t.written.find("no terminal sends this hot key"), std::string::npos);
}

}  // namespace
