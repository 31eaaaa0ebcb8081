// The pseudo-terminal runner and help folder shared by the tests that run velkar.
#include "pty_terminal.h"

#include <csignal>
#include <fcntl.h>
#include <iconv.h>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include "writer/cp866.h"

namespace test {

namespace fs = std::filesystem;

// Converts the whole text in one call. Four output bytes are set aside for each input byte, and
// the unused rest is cut off at the end. A set the library lacks, or a character the set cannot
// hold, fails the test through the EXPECT lines.
std::string Encoded(const std::string& utf8, const char* charset) {
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    std::string in = utf8, out(utf8.size() * 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(::iconv(cd, &ip, &inLeft, &op, &outLeft), static_cast<std::size_t>(-1)) << utf8;
    ::iconv_close(cd);
    // iconv has lowered outLeft by what it wrote: "═" is 3 bytes in, 12 set aside, 1 written in
    // KOI8-R, so 12 - 11 leaves a string of 1.
    out.resize(out.size() - outLeft);
    return out;
}

// Takes a wait status, not an exit code, and folds both endings into one number as shells do: exit
// 3 gives 3, death by SIGKILL (9) gives 137.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Runs in the forked child, so the test program's own environment stays as it was.
void PrepareChildEnvironment(const Environment& extra) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // LC_ALL would override the LANG set above, and the others could carry the developer's own
    // settings into a test.
    for (const char* name : {"LC_ALL", "NO_COLOR", "VELKAR_HOME", "VELKAR_PRINTER", "VELKAR_MONITOR", "ESCDELAY", "ENV"})
        ::unsetenv(name);
    // Last, so that a test can give back a variable that was just removed, or replace TERM and
    // LANG.
    for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
}

// Never returns, so it may only be called in a forked child. _exit leaves out the exit handlers
// and stdio buffers inherited from the test program, which would otherwise run or be written
// twice.
void ExecVelkar(const std::vector<std::string>& args) {
    // The array borrows the strings of args. execv's signature wants char* but leaves the text
    // unchanged, hence the casts.
    std::vector<char*> argv{const_cast<char*>(VELKAR_EXECUTABLE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VELKAR_EXECUTABLE, argv.data());
    ::_exit(127);
}

// Runs velkar without a terminal and gathers both outputs side by side. Reading one to its end
// before the other could leave the child blocked on a full pipe.
PipedRun RunPiped(const std::vector<std::string>& args, const Environment& extra) {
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
        PrepareChildEnvironment(extra);
        ExecVelkar(args);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends have to be closed by now: while one is open here, its pipe never
    // reports end of file.
    PipedRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms, so that the deadline is checked even when the child stays
        // silent.
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A pipe closed with nothing left in it may report POLLHUP without POLLIN; the read
            // then returns 0 and the pipe is counted out.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll passes over negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A pipe still open here means the deadline has passed; such a run ends with status 137 (128 +
    // 9), unless the child ended by itself first.
    if (open > 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = ExitCode(status);
    return run;
}

BuiltLocale::BuiltLocale(const std::string& source, const std::string& charmap)
    : folder(fs::temp_directory_path() / ("velkar-locale-" + std::to_string(::getpid()) + "-" + charmap)) {
    // The process number and charmap in the name keep test programs running side by side apart; a
    // leftover folder of the same name is cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string wanted = source + "." + charmap;
    const std::string command = "localedef -i " + source + " -f " + charmap + " '" + (folder / wanted).string() +
                                "' >/dev/null 2>&1";
    // system() gives back a wait status, which ExitCode can read; 127 is the shell's word for a
    // command it did not find.
    const int status = std::system(command.c_str());
    // Exit status 1 is localedef's warnings, with the locale written.
    noLocaledef = ExitCode(status) == 127;
    // The written file decides, not the exit status, so warnings still count as success. Either
    // name or why is set, not both.
    if (fs::exists(folder / wanted / "LC_CTYPE"))
        name = wanted;
    else
        why = noLocaledef ? "localedef is missing (it comes with libc-bin)"
                          : "localedef could not build " + wanted + " (the locales package has its sources)";
}

// The locale can be used only as long as this object lives.
BuiltLocale::~BuiltLocale() { fs::remove_all(folder); }

std::string VelkarFolder() { return fs::path(VELKAR_EXECUTABLE).parent_path().string(); }

PtyRun::PtyRun(const std::vector<std::string>& args, int rows, int columns, const Environment& extra,
               const char* charset, const char* program) {
    if (charset) {
        iconv_t cd = ::iconv_open("UTF-8", charset);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
        // A null fromCharset_ tells Read to pass the bytes on as UTF-8 without conversion.
        if (cd != reinterpret_cast<iconv_t>(-1)) fromCharset_ = cd;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The modes are read before velkar exists, so that it cannot have changed them yet.
    ::openpty(&master_, &slave_, nullptr, nullptr, &size);
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(master_);
        ::login_tty(slave_);
        // Signals that dump core end the program here without a core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        PrepareChildEnvironment(extra);
        // ExecVelkar does not come back, so the lines below run only for another program, which
        // execvp looks up in PATH.
        if (!program) ExecVelkar(args);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(program, argv.data());
        ::_exit(127);
    }
    // The slave stays open here so that the terminal's modes can be read after velkar ends.
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    // Programs ask the terminal questions, such as where the cursor is; the emulator's replies
    // travel back through Answer as if typed.
    vterm_output_set_callback(vt_, &PtyRun::Answer, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer, not a copy, so the table has to outlive the constructor.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &PtyRun::TermProp;
    callbacks.bell = &PtyRun::Bell;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this the emulator ignores a switch to the alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

PtyRun::~PtyRun() {
    // Once WaitUntil has reaped the child, its number may belong to another process and must not
    // be signalled.
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    vterm_free(vt_);
    if (fromCharset_) ::iconv_close(static_cast<iconv_t>(fromCharset_));
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyRun::Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// The other waits are built on this loop. Each round feeds new output to the emulator and looks
// for the child's end, so `done` can test the screen, exited_ or any member set by the callbacks.
// It is asked before the clock, so a condition that already holds succeeds at once.
bool PtyRun::WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd fd{master_, POLLIN, 0};
        // After HangUp there is no terminal to poll, so this only sleeps between looks at the
        // child.
        if (master_ < 0)
            ::poll(nullptr, 0, 50);
        else if (::poll(&fd, 1, 50) > 0)
            Read();
        if (!exited_) {
            int status = 0;
            // A child can be reaped once only; exited_ keeps later rounds and the destructor from
            // waiting again.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = status;
            }
        }
    }
    return true;
}

bool PtyRun::WaitForText(const std::string& utf8) {
    return WaitUntil([&] { return Find(utf8).row >= 0; });
}

bool PtyRun::WaitForExit() {
    if (!WaitUntil([&] { return exited_; })) return false;
    // The child may have written its last output between the loop's read and the moment its end
    // was seen.
    Drain();
    return true;
}

void PtyRun::Drain() {
    if (master_ < 0) return;
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, 0) > 0 && Read()) {
    }
}

std::string PtyRun::Row(int row) const {
    std::string text;
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int col = 0; col < columns; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        // A cell never written holds 0. Turning it into a blank gives every column some text,
        // which Find needs to count columns.
        if (cell.chars[0] == 0)
            text += ' ';
        else
            cp866::AppendUtf8(text, cell.chars[0]);
    }
    return text;
}

VTermPos PtyRun::Find(const std::string& utf8) const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int r = 0; r < rows; ++r) {
        std::string row = Row(r);
        if (auto at = row.find(utf8); at != std::string::npos) {
            // The column: characters, not bytes, before the match.
            int column = 0;
            // UTF-8 continuation bytes look like 10xxxxxx and are skipped: in "══OK" the match is
            // at byte 6, 4 of those bytes continue a character, and the column is 2.
            for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
            return {r, column};
        }
    }
    return {-1, -1};
}

VTermScreenCell PtyRun::Cell(VTermPos pos) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, pos, &cell);
    return cell;
}

VTermPos PtyRun::Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

void PtyRun::Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The emulator changes first, so that what velkar redraws on SIGWINCH meets a screen of the
    // new size.
    vterm_set_size(vt_, rows, columns);
    ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void PtyRun::Signal(int sig) { ::kill(pid_, sig); }

bool PtyRun::Stopped() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pid (name) state ...: the name may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    // The state letter stands two places after the last parenthesis, as in "12 (a) b) T"; T is a
    // process stopped by a signal.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// The file is pairs of a name and a number. Gives -1 when it cannot be read or has no such entry.
long PtyRun::WriteCalls() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
    for (std::string name; in >> name;) {
        long value = 0;
        in >> value;
        if (name == "syscw:") return value;
    }
    return -1;
}

// Plays the shell's part after velkar is stopped: the first modes come back, and the text written
// on the slave side reaches the master like any program's output.
void PtyRun::ShellTakesTheTerminal(std::string_view says) {
    ::tcsetattr(slave_, TCSANOW, &before_);
    ASSERT_EQ(::write(slave_, says.data(), says.size()), ssize_t(says.size()));
}

void PtyRun::HangUp() {
    ::close(master_);
    // The -1 marks keep the destructor from closing the descriptors again and turn WaitUntil's
    // polling into plain sleep.
    master_ = -1;
    ::close(slave_);
    slave_ = -1;
}

bool PtyRun::Raw() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool PtyRun::ModesAsFound() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    // Control characters and c_cflag are not compared.
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
}

bool PtyRun::Read() {
    char buffer[65536];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    // Keeps the bytes as they came, before any conversion.
    written.append(buffer, static_cast<std::size_t>(n));
    if (!fromCharset_) {
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        return true;
    }
    // A single-byte set: every byte converts on its own.
    for (ssize_t k = 0; k < n; ++k) {
        char* in = buffer + k;
        char out[8];
        char* op = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        // A byte the set does not define still takes one cell, so the columns after it stay in
        // place.
        if (::iconv(static_cast<iconv_t>(fromCharset_), &in, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1))
            vterm_input_write(vt_, "?", 1);
        else
            vterm_input_write(vt_, out, sizeof out - outLeft);
    }
    return true;
}

void PtyRun::Answer(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<PtyRun*>(user);
    // While answers are held, the program sees a terminal that is slow to reply; SendHeldAnswers
    // delivers them in their order.
    if (self->holdAnswers) {
        self->heldAnswers_.append(bytes, length);
        return;
    }
    [[maybe_unused]] ssize_t n = ::write(self->master_, bytes, length);
}

void PtyRun::SendHeldAnswers() {
    holdAnswers = false;
    Type(heldAnswers_);
    heldAnswers_.clear();
}

std::string PtyRun::UnreadInput() {
    // Raw for a moment, so that a line not ended is read too.
    termios now{};
    ::tcgetattr(slave_, &now);
    termios raw = now;
    ::cfmakeraw(&raw);
    // With both at 0 a read returns 0 at once when no input is left, which ends the loop instead
    // of blocking it.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    std::string unread;
    char buffer[256];
    // What is read here is taken out of the terminal's queue, so velkar will not get it.
    for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;) unread.append(buffer, static_cast<std::size_t>(n));
    ::tcsetattr(slave_, TCSANOW, &now);
    return unread;
}

int PtyRun::TermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyRun*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN: self->altScreen = value->boolean; break;
    case VTERM_PROP_CURSORVISIBLE: self->cursorVisible = value->boolean; break;
    case VTERM_PROP_MOUSE: self->mouse = value->number; break;
    case VTERM_PROP_REVERSE: self->reverseVideo = value->boolean; break;
    default: break;
    }
    return 1;
}

int PtyRun::Bell(void* user) {
    ++static_cast<PtyRun*>(user)->bells;
    return 1;
}

}  // namespace test
