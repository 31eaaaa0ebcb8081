// DOSBox in a real window on a private X server (Xvfb), driven as a user
// drives it: xdotool sends X key events, which DOSBox turns into scan codes at
// port 60h and keyboard interrupts, so the resident copy's INT 9 handler sees
// the hot key itself. What a program shows while it waits for a key is read
// from the files of the PEEK helper (every key wait in order, with its
// screen); what the window shows is taken with ImageMagick's import and
// compared pixel for pixel with compare -metric AE.
//
//   Drive c;                                       // VELKAR.COM, helpers, help
//   Window w(c, {"VELKAR /R", "PEEK"});            // the autoexec's lines
//   w.Type("rem fopen");
//   w.Press("alt+slash");
//   KeyWait shown = w.NextView();                  // the viewer waits for a key
//
// Every wait has a deadline; one that passes throws, naming what was awaited.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "dos/dosbox.h"

namespace dostest {

enum class Machine { Vga, Hercules };

// One key wait of a program, as PEEK recorded it.
struct KeyWait {
    Bytes page;  // display page 0, 4000 bytes
    bool byViewer = false;
    std::uint8_t column = 0, row = 0;  // the cursor of page 0

    std::string Row(unsigned r) const { return ScreenRow(page, r); }
    // The characters of row r from column `column` on, as many as `text` has.
    std::string At(unsigned r, unsigned column, std::string_view text) const;
};

class Window {
public:
    // Starts the X server and DOSBox with drive C: on `c`; the autoexec runs
    // `keyb ru 866` (the Russian font on VGA) and then the lines. Returns once
    // the window is up and has the keyboard focus.
    Window(const Drive& c, const std::vector<std::string>& autoexec, Machine machine = Machine::Vga);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Types the characters as key presses, Shift where a character needs it.
    void Type(std::string_view text);
    // Presses the blank-separated keys in turn, each an X key name with its
    // modifiers: "alt+slash", "F8", "Down Return".
    void Press(std::string_view keys);

    // The next key wait of any program.
    KeyWait NextWait();
    // The next key wait of the viewer; the waits of other programs before it
    // are passed over.
    KeyWait NextView();
    // The viewer's key waits among all recorded so far.
    std::size_t ViewerWaitsSoFar() const;

    // The file `name` of drive C: once `done` holds for its bytes.
    Bytes WaitForFile(std::string_view name, const std::function<bool(const Bytes&)>& done);
    Bytes WaitForFile(std::string_view name, std::size_t size);

    // A screenshot of the window once the screen has settled (the cursor's
    // blink aside), as a PNG file.
    std::filesystem::path SettledShot(std::string_view name);
    // Takes screenshots until one shows exactly the pixels of `shot`; returns
    // the number of pixels that differed in the last one, 0 when one matched.
    std::uint64_t WaitForPixels(const std::filesystem::path& shot);

private:
    void StartServer();
    void Shutdown(bool keepShots);
    std::filesystem::path Shot(std::string_view name);
    std::uint64_t Differing(const std::filesystem::path& a, const std::filesystem::path& b);
    void Focus();
    std::string Tool(const std::vector<std::string>& command, int* status = nullptr);

    const Drive& drive_;
    std::filesystem::path shots_;  // screenshots, logs and DOSBox's home
    std::string display_;
    pid_t server_ = -1, dosbox_ = -1;
    std::string window_;
    unsigned nextWait_ = 0, shotCount_ = 0;
};

}  // namespace dostest
