// velkar /R in a pseudo-terminal whose screen libvterm keeps: the program
// under the resident copy, the hot key over it, its screen given back, the
// keys, bytes, size and exit status it sees, and /R and /D typed inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

#include "host/pty_terminal.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// A help home whose FOPEN section says "Opens a file."
class HelpHome : public rig::HelpFolder {
public:
    HelpHome() : HelpFolder("velkar-monitor-") {
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {
            {"FOPEN", "\x05" "FOPEN\r Opens a file.\r", {}},
            {"FCLOSE", "\x05" "FCLOSE\r Closes a file.\r", {}},
        };
        WriteHelpHome(source, "Test");
    }
};

// velkar under a plain shell with a known prompt; `escDelay`, when given, is
// how long the viewer waits for the rest of a sequence after Esc.
class Terminal : public PtyRun {
public:
    Terminal(const std::vector<std::string>& args, int rows = 25, int columns = 80, const char* escDelay = nullptr,
             const Environment& extra = {})
        : PtyRun(args, rows, columns, ShellEnvironment(escDelay, extra)) {}

private:
    static Environment ShellEnvironment(const char* escDelay, const Environment& extra) {
        Environment environment{{"SHELL", "/bin/sh"}, {"PS1", "$ "}};
        if (escDelay) environment.emplace_back("ESCDELAY", escDelay);
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }
};

// A folder of mode 0700 for the monitors' sockets, as $XDG_RUNTIME_DIR is.
class RuntimeFolder : public rig::HelpFolder {
public:
    RuntimeFolder() : HelpFolder("velkar-runtime-") { fs::permissions(folder, fs::perms::owner_all); }
    Environment Variables() const { return {{"XDG_RUNTIME_DIR", folder.string()}}; }
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
        return found;
    }
    // The socket of the one monitor running, once it listens.
    std::string Socket() const {
        const auto entries = Entries();
        return entries.size() == 1 && fs::exists(entries[0] / "monitor") ? (entries[0] / "monitor").string() : "";
    }
};

const std::string Installed = Utf8(u8"VELKAR стал резидентным. Для запуска нажмите Alt+?.");
constexpr const char* HotKey = "\x1b/";
constexpr const char* EndOfFile = "\x04";

std::vector<std::string> Monitor(const HelpHome& home, const std::string& command) {
    return {"--home", home.folder.string(), "--command", command, "/R"};
}

bool SameCell(VTermPos at, VTermPos expected) { return at.row == expected.row && at.col == expected.col; }

bool Holds(const std::string& bytes, const std::vector<std::string>& parts) {
    for (const auto& p : parts)
        if (bytes.find(p) == std::string::npos) return false;
    return true;
}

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

// The viewer fits an 80 x 24 terminal, leaving off the frame's bottom row,
// and asks for more below that.
// A program that leaves insert mode, reverse video, no autowrap, a scroll
// region and origin mode on, with FOPEN under its cursor: the viewer draws
// as on any terminal, and afterwards the program's next bytes land as
// those modes have them land; at the end all of them are undone.
TEST(Monitor, TheViewerDrawsInModesOfItsOwnAndGivesTheProgramsBack) {
    struct Case {
        const char* name;
        const char* screen;  // where the program draws
    };
    static constexpr Case cases[] = {{"main screen", ""}, {"alternate screen", "\\033[?1049h"}};
    HelpHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(Monitor(home, std::string("printf '") + c.screen +
                                     "\\033[2J\\033[5;1HFOPEN xyz\\033[4h\\033[?5h\\033[?7l\\033[5;10r\\033[?6h'; "
                                     "stty -echo; read x; printf '\\033[HA\\033[3;1H%090d' 0; read x"));
        ASSERT_TRUE(t.WaitUntil([&] { return t.reverseVideo && SameCell(t.Cursor(), {4, 0}); }));
        const std::size_t mark = t.written.size();
        t.Type(HotKey);
        ASSERT_TRUE(t.WaitForText("Opens a file."));
        EXPECT_FALSE(t.reverseVideo);
        // The frame and the text where they belong.
        EXPECT_EQ(t.Cell({1, 0}).chars[0], U'╔');
        EXPECT_EQ(t.Cell({1, 79}).chars[0], U'╗');
        EXPECT_EQ(t.Cell({24, 0}).chars[0], U'╚');
        EXPECT_EQ(t.Cell({24, 79}).chars[0], U'╝');
        EXPECT_EQ(t.Find("Opens a file.").col, 3);

        t.Type("\x1b");
        ASSERT_TRUE(t.WaitUntil([&] { return t.Find("Opens a file.").row < 0 && SameCell(t.Cursor(), {4, 0}); }));
        EXPECT_TRUE(t.reverseVideo);
        t.Type("\r");
        // At the region's top in origin mode, inserted; no wrap at the end of the row.
        ASSERT_TRUE(t.WaitUntil([&] { return t.Row(6).back() == '0'; })) << t.Row(4) << "\n" << t.Row(6);
        EXPECT_EQ(t.Row(4).substr(0, 11), "AFOPEN xyz ");
        EXPECT_EQ(t.Row(6), std::string(79, '0') + "0");
        EXPECT_EQ(t.Row(7), std::string(80, ' '));
        t.Type("\r");
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitCode(), 0);
        EXPECT_FALSE(t.reverseVideo);
        EXPECT_TRUE(Holds(t.written.substr(mark), {"\x1b[4l", "\x1b[?5l", "\x1b[?6l", "\x1b[?7h", "\x1b[r"}));
        EXPECT_TRUE(t.ModesAsFound());
    }
}

TEST(Monitor, TheViewerFitsEightyByTwentyFourAndAsksForMoreBelow) {
    HelpHome home;
    Terminal t(Monitor(home, "printf '\\033[2J\\033[H FOPEN\\033[1;3H'; exec cat"), 23, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Find("FOPEN").row == 0 && SameCell(t.Cursor(), {0, 2}); }));
    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText("please make it larger")) << t.Row(11);
    t.Resize(24, 80);
    ASSERT_TRUE(t.WaitForText("Opens a file."));
    EXPECT_EQ(t.Cell({1, 0}).chars[0], U'╔');
    EXPECT_EQ(t.Cell({23, 0}).chars[0], U'║');
    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.altScreen; }));
    t.Type(std::string(EndOfFile) + EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
}

// The help that comes with velkar, with its reference of the C input and output functions chosen.
TEST(Monitor, TheBundledReferenceShowsFopenUnderTheCursor) {
    HelpHome home;
    const fs::path bundled = fs::path(VELKAR_EXECUTABLE).parent_path();
    for (const char* name : {"GUIDE.HLP", "STDIO.HLP"}) fs::copy_file(bundled / name, home.folder / name, fs::copy_options::overwrite_existing);
    home.WriteFile("VELKAR.INI", writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"}, {"C:\\STDIO.HLP", "Stdio"}}));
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

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// What the program reads, byte for byte, printed back in hexadecimal.
TEST(Monitor, KeysReachTheProgramAsTheTerminalSentThem) {
    const std::string keys = std::string("a\x03") + "\x1b[A" + "\x1b[23~" + "\x1b[<0;1;1M" + "\x1a" + Utf8(u8"ж") +
                             "\x1b" "x" + "\x1bOP" + "\r";
    const std::string hex = Hex(keys);
    HelpHome home;
    Terminal t(Monitor(home, "stty raw -echo; printf 'ready\\n'; head -c " + std::to_string(keys.size()) +
                                 " | od -An -v -tx1 | tr -d ' \\n' | sed 's/^/got:/;s/$/:end/'; stty sane"));
    ASSERT_TRUE(t.WaitForText("ready"));
    t.Type(keys);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find("got:" + hex + ":end"), std::string::npos) << t.written;
    EXPECT_EQ(t.ExitCode(), 0);
}

// The terminal answers the program's questions while the viewer is up: the
// answers are the program's all the same, the one that looks like Ctrl+F3
// (the cursor on row 1) too, and the viewer takes none of them for a key.
TEST(Monitor, TheTerminalsAnswersReachTheProgramWhileTheViewerIsUp) {
    const std::string typed = "\x1b]11;rgb:0000/0000/0000\x07" "\x1b[?64;1;2c" "\x1b[0n" "\x1bP>|term\x1b\\" "\x1b[2;7R";
    const std::string position = "\x1b[1;3R";  // the terminal's own answer to the program's question
    const std::string expected = position + typed + "z";
    HelpHome home;
    Terminal t(Monitor(home, "stty raw -echo; printf '\\033[2J\\033[HFOPEN\\033[1;3H\\033[6n'; head -c " +
                                 std::to_string(expected.size()) +
                                 " | od -An -v -tx1 | tr -d ' \\n' | sed 's/^/got:/;s/$/:end/'; stty sane"));
    t.holdAnswers = true;
    ASSERT_TRUE(t.WaitUntil([&] { return t.Find("FOPEN").row == 0 && SameCell(t.Cursor(), {0, 2}); }));
    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText("Opens a file."));
    t.SendHeldAnswers();
    t.Type(typed);
    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.altScreen; }));
    t.Type("z");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find("got:" + Hex(expected) + ":end"), std::string::npos) << t.written;
    EXPECT_EQ(t.ExitCode(), 0);
}

// The hot key comes while the program's output waits for a terminal that
// reads nothing: the activation waits too, and a key typed meanwhile is the
// program's, not the viewer's.
TEST(Monitor, AKeyTypedWhileTheActivationWaitsIsThePrograms) {
    HelpHome home;
    Terminal t(Monitor(home, "stty raw -echo; head -c 400000 /dev/zero | tr '\\0' x; head -c 1 | od -An -v -tx1 | "
                             "tr -d ' \\n' | sed 's/^/got:/;s/$/:end/'; head -c 1 >/dev/null; stty sane"));
    // Not read meanwhile, the terminal is full, and the output waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    t.Type(HotKey);
    t.Type("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(t.WaitUntil([&] { return t.altScreen; }));
    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.altScreen; }));
    t.Type("zz");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find("got:71:end"), std::string::npos) << t.written.substr(t.written.size() - 200);
}

TEST(Monitor, TheProgramsOutputReachesTheTerminalUnchanged) {
    const std::string output = "A\x1b[31mB\x1b[0mC" + Utf8(u8"é") + "D\x1b]0;title\x07" "E\x1b[?25l\x1b[?25h";
    HelpHome home;
    Terminal t(Monitor(home, "printf 'A\\033[31mB\\033[0mC\\303\\251D\\033]0;title\\007E\\033[?25l\\033[?25h'"));
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_NE(t.written.find(output), std::string::npos);
}

// The program's last output, in the pseudo-terminal's buffers when it exits.
TEST(Monitor, AllThatTheProgramWroteBeforeItExitedReachesTheTerminal) {
    HelpHome home;
    constexpr std::size_t Bytes = 300000;
    Terminal t(Monitor(home, "head -c " + std::to_string(Bytes) + " /dev/zero | tr '\\0' x; printf END"));
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_EQ(std::count(t.written.begin(), t.written.end(), 'x'), static_cast<std::ptrdiff_t>(Bytes));
    EXPECT_NE(t.written.find("END"), std::string::npos);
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
        // Alt keys asked for as ESC and the key, and the terminal's own setting given back.
        const std::size_t taken = t.written.find("\x1b[?1036s\x1b[?1036h");
        ASSERT_NE(taken, std::string::npos);
        EXPECT_GT(t.written.rfind("\x1b[?1036r"), taken);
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

// A program that has set what an editor with the mouse sets, and the word
// FOPEN under the cursor.
const std::string EditorLike =
    "printf '\\033[?1049h\\033[?1h\\033=\\033[?1000h\\033[?1006h\\033[?2004h\\033[?25l\\033[3;20r"
    "\\033[HFOPEN ready\\033[H'; exec cat";
// What undoes that on the terminal, beyond what libvterm shows.
const std::vector<std::string> EditorLikeUndone = {"\x1b[?1l", "\x1b>", "\x1b[?1006l", "\x1b[?2004l", "\x1b[r",
                                                 "\x1b[?1036r"};

TEST(Monitor, ASignalThatEndsItGivesTheTerminalBackAsItWas) {
    struct Case {
        int signal;
        bool viewerUp;
    };
    static constexpr Case cases[] = {
        {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGSEGV, false}, {SIGTERM, true},
    };
    HelpHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal) + std::string(c.viewerUp ? ", viewer up" : ""));
        RuntimeFolder runtime;
        Terminal t(Monitor(home, EditorLike), 25, 80, nullptr, runtime.Variables());
        ASSERT_TRUE(t.WaitUntil([&] { return t.altScreen && t.mouse != 0 && t.Find("ready").row == 0; }));
        ASSERT_NE(runtime.Socket(), "");
        // The viewer draws with the whole screen to scroll: its start undoes the region.
        const std::size_t mark = t.written.size();
        if (c.viewerUp) {
            t.Type(HotKey);
            ASSERT_TRUE(t.WaitForText("Opens a file."));
        }
        t.Signal(c.signal);
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_TRUE(WIFSIGNALED(t.Status()));
        EXPECT_EQ(WTERMSIG(t.Status()), c.signal);
        EXPECT_FALSE(t.altScreen);
        EXPECT_TRUE(t.cursorVisible);
        EXPECT_EQ(t.mouse, VTERM_PROP_MOUSE_NONE);
        EXPECT_TRUE(Holds(t.written.substr(mark), EditorLikeUndone));
        EXPECT_TRUE(t.ModesAsFound());
        EXPECT_TRUE(runtime.Entries().empty());  // the socket's folder too
    }
}

TEST(Monitor, AKilledMonitorsFolderIsRemovedByTheNextOne) {
    HelpHome home;
    RuntimeFolder runtime;
    fs::path left;
    {
        Terminal t(Monitor(home, "exec cat"), 25, 80, nullptr, runtime.Variables());
        ASSERT_TRUE(t.WaitUntil([&] { return runtime.Socket() != ""; }));
        t.Signal(SIGKILL);
        ASSERT_TRUE(t.WaitForExit());
        ASSERT_EQ(runtime.Entries().size(), 1u);
        left = runtime.Entries()[0];
    }
    // Left long enough ago not to be a monitor that is just starting.
    timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), old, 0), 0);
    Terminal next(Monitor(home, "exit 0"), 25, 80, nullptr, runtime.Variables());
    ASSERT_TRUE(next.WaitForExit());
    EXPECT_EQ(next.ExitCode(), 0);
    EXPECT_TRUE(runtime.Entries().empty());
}

TEST(Monitor, AProgramThatIgnoresTheHangUpIsEndedWhenTheTerminalGoes) {
    HelpHome home;
    Terminal t(Monitor(home, "trap '' HUP TERM; echo \"pid $$\"; exec sleep 60"));
    ASSERT_TRUE(t.WaitForText("pid "));
    const pid_t program = std::stoi(t.Row(t.Find("pid ").row).substr(4));
    // Should velkar leave it behind, it is not left running.
    struct Leftover {
        pid_t pid;
        ~Leftover() {
            if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
        }
    } leftover{program};
    t.HangUp();
    t.Signal(SIGHUP);  // the shell whose job it was passes the hang-up on too
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(::kill(program, 0), -1);  // ended and reaped
    EXPECT_EQ(errno, ESRCH);
}

// A client of the socket that sends its request a byte at a time, far slower
// than a velkar would: keys and output go on meanwhile, and it is dropped.
TEST(Monitor, ASlowSocketClientHoldsUpNeitherKeysNorOutput) {
    HelpHome home;
    RuntimeFolder runtime;
    Terminal t(Monitor(home, "exec cat"), 25, 80, nullptr, runtime.Variables());
    ASSERT_TRUE(t.WaitUntil([&] { return runtime.Socket() != ""; }));
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", runtime.Socket().c_str());
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::atomic<bool> stop = false, dropped = false;
    std::thread trickle([&] {
        const std::string request = "RUN /D" + std::string(400, ' ');
        for (char c : request) {
            if (stop) break;
            if (::send(client, &c, 1, MSG_NOSIGNAL) != 1) {
                dropped = errno == EPIPE || errno == ECONNRESET;
                break;
            }
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 300) > 0) {  // closed by the monitor
                dropped = true;
                break;
            }
        }
    });
    // Once the monitor has taken the connection.
    ::poll(nullptr, 0, 500);
    t.Type("hello\r");
    // Echoed by the program's terminal, and written back by cat.
    const bool echoed = t.WaitUntil([&] {
        int rows = 0;
        for (int r = 0; r < 25; ++r) rows += t.Row(r).rfind("hello", 0) == 0;
        return rows == 2;
    });
    const bool gone = t.WaitUntil([&] { return dropped.load(); });
    stop = true;
    trickle.join();
    ::close(client);
    EXPECT_TRUE(echoed) << t.Row(0);
    EXPECT_TRUE(gone);
    t.Type(EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// Stopped and continued from outside: the shell has had the terminal
// meanwhile, in its own modes, writing over the screen and turning off what
// its line editor does not use.
TEST(Monitor, StoppedAndContinuedItTakesTheTerminalBackAndDrawsAgain) {
    HelpHome home;
    Terminal t(Monitor(home, "printf '\\033[?1049h\\033[?2004h\\033[?1000h\\033[HFOPEN here'; exec cat"));
    ASSERT_TRUE(t.WaitUntil([&] { return t.altScreen && t.mouse != 0 && t.Row(0).rfind("FOPEN here", 0) == 0; }));
    auto stopAndContinue = [&] {
        t.Signal(SIGSTOP);
        ASSERT_TRUE(t.WaitUntil([&] { return t.Stopped(); }));
        t.ShellTakesTheTerminal("\x1b[?2004l\x1b[?1000l\r\n[1]+  Stopped   velkar /R\r\n$ fg\r\n");
        ASSERT_TRUE(t.WaitUntil([&] { return t.Find("Stopped").row >= 0 && t.mouse == 0; }));
        t.Signal(SIGCONT);
    };

    // The program's screen, from the model.
    stopAndContinue();
    std::size_t mark = t.written.size();
    ASSERT_TRUE(t.WaitUntil([&] {
        return t.Raw() && t.Find("Stopped").row < 0 && t.Row(0).rfind("FOPEN here", 0) == 0 && t.mouse != 0 &&
               SameCell(t.Cursor(), {0, 10});
    })) << t.Row(1);
    EXPECT_NE(t.written.find("\x1b[?2004h", mark), std::string::npos);
    t.Type("x");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Row(0).rfind("FOPEN herex", 0) == 0; })) << t.Row(0);

    // The viewer, drawn whole again.
    t.Type(HotKey);
    ASSERT_TRUE(t.WaitForText("Nothing here."));  // no word under the cursor
    stopAndContinue();
    ASSERT_TRUE(t.WaitUntil([&] { return t.Raw() && t.Find("Stopped").row < 0 && t.Find("Nothing here.").row >= 0; }))
        << t.Raw() << "\n" << t.Row(0) << "\n" << t.Row(1) << "\n" << t.Row(2) << "\n" << t.Row(3);
    t.Type("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Find("Nothing here.").row < 0 && t.Row(0).rfind("FOPEN herex", 0) == 0; }));
    t.Type(std::string(EndOfFile) + EndOfFile);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_TRUE(t.ModesAsFound());
}

}  // namespace
