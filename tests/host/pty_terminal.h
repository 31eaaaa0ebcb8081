// The built velkar in a pseudo-terminal whose screen libvterm keeps, and a
// help home on a temporary folder, for the tests that run the program.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <vterm.h>

#include "rig/help_folder.h"
#include "writer/writer.h"

namespace test {

constexpr auto Patience = std::chrono::seconds(20);

inline std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// UTF-8 text in the set `charset` (an iconv name).
std::string Encoded(const std::string& utf8, const char* charset);

// A wait status as a shell reports it: the exit status, or 128 and the signal.
int ExitCode(int status);

// Variables the child gets beyond a known terminal and a UTF-8 locale.
using Environment = std::vector<std::pair<std::string, std::string>>;

// The child's environment: a known terminal and a UTF-8 locale, none of ours.
void PrepareChildEnvironment(const Environment& extra = {});
[[noreturn]] void ExecVelkar(const std::vector<std::string>& args);
// The folder of the built velkar, for a PATH that finds it.
std::string VelkarFolder();

// velkar with pipes for its standard streams, and no standard input.
struct PipedRun {
    int status = -1;  // as a shell reports it
    std::string out, err;
};
PipedRun RunPiped(const std::vector<std::string>& args, const Environment& extra = {});

// A locale built for the test in a folder of its own (LOCPATH), so that no
// locale need be generated on the machine.
class BuiltLocale {
public:
    // localedef -i `source` -f `charmap`; `name` is empty when that fails.
    BuiltLocale(const std::string& source, const std::string& charmap);
    ~BuiltLocale();
    std::filesystem::path folder;
    std::string name;  // for LANG
    std::string why;   // when it could not be built
    bool noLocaledef = false;
};

// velkar in a pseudo-terminal of the given size; everything it writes is
// kept and fed to libvterm, which answers the terminal's queries. With
// `charset` (an iconv name), the terminal reads that set, not UTF-8. With
// `program`, that program (found on PATH) runs in place of velkar.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& args, int rows = 25, int columns = 80, const Environment& extra = {},
           const char* charset = nullptr, const char* program = nullptr);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    void Type(std::string_view bytes);

    // Feeds libvterm until `done` holds or the patience runs out.
    bool WaitUntil(const std::function<bool()>& done);
    bool WaitForText(const std::string& utf8);
    // Ends once velkar has exited and everything it wrote has been read.
    bool WaitForExit();
    void Drain();

    std::string Row(int row) const;
    VTermPos Find(const std::string& utf8) const;
    VTermScreenCell Cell(VTermPos pos) const;
    VTermPos Cursor() const;
    void Resize(int rows, int columns);
    void Signal(int sig);
    // The write calls velkar has made so far.
    long WriteCalls() const;
    // Stopped by a signal (state T), as job control sees it.
    bool Stopped() const;
    // What a shell does once velkar has stopped: the terminal in the shell's
    // own modes (those velkar found), and its words written over the screen.
    void ShellTakesTheTerminal(std::string_view says);
    // The terminal goes away, as when its window is closed.
    void HangUp();
    // While held, the terminal's answers to velkar's questions wait here
    // instead of being sent; a terminal over a slow line.
    bool holdAnswers = false;
    void SendHeldAnswers();
    // What was sent to velkar and nobody has read: what a shell would read next.
    std::string UnreadInput();

    bool altScreen = false;
    bool cursorVisible = true;
    int mouse = 0;  // VTERM_PROP_MOUSE_*
    bool reverseVideo = false;
    int bells = 0;
    std::string written;  // every byte velkar wrote
    bool Exited() const { return exited_; }
    // The wait status once velkar has exited.
    int Status() const { return status_; }
    // The exit status as a shell reports it, -1 while velkar runs.
    int ExitCode() const { return exited_ ? test::ExitCode(status_) : -1; }
    // The terminal's modes now, against those velkar found.
    bool ModesAsFound() const;
    // Raw: no line editing, no echo, no signals from keys.
    bool Raw() const;

private:
    bool Read();
    static void Answer(const char* bytes, std::size_t length, void* user);
    static int TermProp(VTermProp prop, VTermValue* value, void* user);
    static int Bell(void* user);

    pid_t pid_ = -1;
    int master_ = -1, slave_ = -1;
    termios before_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    void* fromCharset_ = nullptr;  // iconv_t to UTF-8, when the terminal reads another set
    bool exited_ = false;
    int status_ = 0;
    std::string heldAnswers_;
};

}  // namespace test
