// The built velkar as a user meets it: in a pseudo-terminal of 80 x 25 whose
// screen libvterm keeps, and with plain pipes for its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include <vterm.h>

#include "writer/cp866.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

std::string Cp(const char8_t* utf8) {
    return *cp866::FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8)));
}
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A help home: VELKAR.INI naming HELP.HLP, whose FOPEN section links to two others.
class HelpHome {
public:
    HelpHome() : folder(fs::temp_directory_path() / ("velkar-e2e-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {
            {"FOPEN", "\x05" "FOPEN\r Opens a file.\r See also:\r  \x05" "FCLOSE\x04\r  \x05" "FREAD\x04\r", {}},
            {"FCLOSE", "\x05" "FCLOSE\r Closes a file.\r", {}},
            {"FREAD", "\x05" "FREAD\r Reads from a file.\r", {}},
        };
        Write("HELP.HLP", writer::BuildDataFile(source));
        Write("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\HELP.HLP", Cp(u8"Проба")}}));
    }
    ~HelpHome() { fs::remove_all(folder); }
    void Write(const std::string& name, const writer::Bytes& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path folder;
};

// The child's environment: a known terminal and a UTF-8 locale, none of ours.
void PrepareChildEnvironment() {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    for (const char* name : {"NO_COLOR", "VELKAR_HOME", "VELKAR_PRINTER", "ESCDELAY"}) ::unsetenv(name);
}

[[noreturn]] void ExecVelkar(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VELKAR_EXECUTABLE));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELKAR_EXECUTABLE, argv.data());
    ::_exit(127);
}

constexpr auto Patience = std::chrono::seconds(20);

// velkar in a pseudo-terminal, its output fed to libvterm.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& args, int rows = 25, int columns = 80) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            PrepareChildEnvironment();
            ExecVelkar(args);
        }
        // Held open so that the terminal's modes can be read after velkar ends.
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ::tcgetattr(slave_, &before_);
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &PtyRun::Answer, this);
        screen_ = vterm_obtain_screen(vt_);
        static VTermScreenCallbacks callbacks{};
        callbacks.settermprop = &PtyRun::TermProp;
        callbacks.bell = &PtyRun::Bell;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~PtyRun() {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        vterm_free(vt_);
        ::close(slave_);
        ::close(master_);
    }

    void Type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Feeds libvterm until `done` holds or the patience runs out.
    bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0) {
                char buffer[4096];
                ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            }
            if (!exited_) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    status_ = status;
                }
            }
        }
        return true;
    }
    bool WaitForText(const std::string& utf8) {
        return WaitUntil([&] { return Find(utf8).row >= 0; });
    }
    // Ends once velkar has exited and everything it wrote has been read.
    bool WaitForExit() {
        if (!WaitUntil([&] { return exited_; })) return false;
        Drain();
        return true;
    }
    void Drain() {
        pollfd fd{master_, POLLIN, 0};
        char buffer[4096];
        while (::poll(&fd, 1, 0) > 0) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        }
    }

    std::string Row(int row) const {
        std::string text;
        int rows = 0, columns = 0;
        vterm_get_size(vt_, &rows, &columns);
        for (int col = 0; col < columns; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
            if (cell.chars[0] == 0)
                text += ' ';
            else
                cp866::AppendUtf8(text, cell.chars[0]);
        }
        return text;
    }
    VTermPos Find(const std::string& utf8) const {
        int rows = 0, columns = 0;
        vterm_get_size(vt_, &rows, &columns);
        for (int r = 0; r < rows; ++r) {
            std::string row = Row(r);
            if (auto at = row.find(utf8); at != std::string::npos) {
                // The column: characters, not bytes, before the match.
                int column = 0;
                for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
                return {r, column};
            }
        }
        return {-1, -1};
    }
    VTermScreenCell Cell(VTermPos pos) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, pos, &cell);
        return cell;
    }
    void Resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        vterm_set_size(vt_, rows, columns);
        ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
    }
    void Signal(int sig) { ::kill(pid_, sig); }

    bool altScreen = false;
    int bells = 0;
    bool Exited() const { return exited_; }
    int Status() const { return status_; }
    // The terminal's modes now, against those velkar found.
    bool ModesAsFound() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
    }

private:
    static void Answer(const char* bytes, std::size_t length, void* user) {
        [[maybe_unused]] ssize_t n = ::write(static_cast<PtyRun*>(user)->master_, bytes, length);
    }
    static int TermProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_ALTSCREEN) static_cast<PtyRun*>(user)->altScreen = value->boolean;
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<PtyRun*>(user)->bells;
        return 1;
    }

    pid_t pid_ = -1;
    int master_ = -1, slave_ = -1;
    termios before_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool exited_ = false;
    int status_ = 0;
};

const std::string Banner = Utf8(u8"Наберите: VELKAR /h|/? для справки");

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

TEST(Velkar, SmallTerminalAsksToBeEnlargedThenShowsThePage) {
    HelpHome home;
    PtyRun run({"--home", home.folder.string(), "/Sfopen"}, 20, 60);
    ASSERT_TRUE(run.WaitForText("please make it larger"));
    run.Resize(25, 80);
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    run.Type("\x1b[21~");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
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

// velkar with pipes for its standard streams.
struct PipedRun {
    int status = -1;
    std::string out, err;
};

PipedRun RunPiped(const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        PrepareChildEnvironment();
        ExecVelkar(args);
    }
    ::close(out[1]);
    ::close(err[1]);
    PipedRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(Velkar, UsageTextInUtf8) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/h"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find(Banner + "\n"), run.out.find('\n') + 1) << run.out;
    EXPECT_NE(run.out.find(Utf8(u8"  Запуск: VELKAR [option]\n")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(Utf8(u8"    /H,/?                  : Данная подсказка\n")), std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(Velkar, ViewerRefusesWithoutATerminal) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/Sfopen"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs a terminal"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(Banner), std::string::npos) << run.out;  // printed before the refusal
}

// Resident mode needs the terminal it passes through: without one nothing is
// installed or announced, and no escape sequence reaches the pipe.
TEST(Velkar, ResidentModeRefusesWithoutATerminalBeforeInstalling) {
    HelpHome home;
    PipedRun run = RunPiped({"--home", home.folder.string(), "/R"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/R needs a terminal"), std::string::npos) << run.err;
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

TEST(Velkar, MissingInfoFileIsTheProgramsOwnMessage) {
    const fs::path empty = fs::temp_directory_path() / ("velkar-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    PipedRun run = RunPiped({"--home", empty.string(), "/Sfopen"});
    fs::remove_all(empty);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(Utf8(u8"  Информационный файл C:\\VELKAR.INI не найден.\n")), std::string::npos)
        << run.out;
}

}  // namespace
