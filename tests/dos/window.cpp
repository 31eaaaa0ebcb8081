#ifdef VELKAR_DOSBOX

#include "dos/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dostest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Generous: CI is a shared machine of two cores running other tests too.
constexpr auto Deadline = 60s;
constexpr auto Poll = 50ms;
constexpr auto ToolDeadline = 30s;
// xdotool's pause between key events, long enough for DOSBox to take each.
constexpr const char* KeyDelayMs = "40";
constexpr std::size_t PeekBytes = 4003;
// X displays :200 to :999 are tried, from one that the process id picks.
constexpr unsigned FirstDisplay = 200, Displays = 800;

// The window takes real keys: scan codes from X key codes, not from the
// characters of the layout; no scaling, so a screenshot is the picture as
// DOSBox draws it.
constexpr const char* WindowSettings = R"([sdl]
output=surface
usescancodes=true
[render]
scaler=none
aspect=false
frameskip=0
)";

void Require(const char* path, const char* what) {
    if (path[0] == '\0' || !fs::exists(path))
        throw std::runtime_error(std::string(what) + " not found: scripts/setup.sh installs it");
}

// Forks `argv` with `env` set and its output on `output` (when not -1); the
// child keeps the descriptor `keep` open.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            int output, int keep = -1) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Spawn with the output appended to the file `log`.
pid_t SpawnLogged(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                  const fs::path& log, int keep = -1) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + log.string());
    const pid_t pid = Spawn(argv, env, fd, keep);
    ::close(fd);
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + 5s;
    int status;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(Poll);
    }
    pid = -1;
}

// Reads from `fd` until end of file or `until`.
std::string ReadAll(int fd, Clock::time_point until, bool lineIsEnough = false) {
    std::string out;
    char buffer[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (lineIsEnough && out.find('\n') != std::string::npos) break;
    }
    return out;
}

std::string LastLine(const fs::path& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

std::string PeekName(unsigned n) {
    char name[16];
    std::snprintf(name, sizeof name, "PEEK%03u.BIN", n);
    return name;
}

KeyWait ParseWait(const Bytes& b) {
    KeyWait k;
    k.page.assign(b.begin(), b.begin() + 4000);
    k.byViewer = b[4000] == 1;
    k.column = b[4001];
    k.row = b[4002];
    return k;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

std::string KeyWait::At(unsigned r, unsigned c, std::string_view text) const {
    return Row(r).substr(c, text.size());
}

Window::Window(const Drive& c, const std::vector<std::string>& autoexec, Machine machine)
    : drive_(c), shots_(c.folder.string() + ".x") {
    Require(VELKAR_XVFB, "Xvfb (Debian package xvfb)");
    Require(VELKAR_XDOTOOL, "xdotool (Debian package xdotool)");
    Require(VELKAR_IMPORT, "import (Debian package imagemagick)");
    Require(VELKAR_COMPARE, "compare (Debian package imagemagick)");
    fs::create_directories(shots_ / "home");
    try {
        StartServer();
        std::vector<std::string> lines = {"keyb ru 866"};
        lines.insert(lines.end(), autoexec.begin(), autoexec.end());
        const std::string settings =
            std::string(WindowSettings) + (machine == Machine::Hercules ? "[dosbox]\nmachine=hercules\n" : "");
        const fs::path config = c.WriteConfig(settings, lines);
        // DOSBox's own settings file goes to a home of its own.
        dosbox_ = SpawnLogged({VELKAR_DOSBOX, "-conf", config.string()},
                              {{"DISPLAY", display_},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"HOME", (shots_ / "home").string()}},
                              shots_ / "dosbox.log");

        const auto until = Clock::now() + Deadline;
        while (window_.empty()) {
            int status = 0;
            if (::waitpid(dosbox_, &status, WNOHANG) == dosbox_) {
                dosbox_ = -1;
                throw std::runtime_error("DOSBox ended at once: " + LastLine(shots_ / "dosbox.log"));
            }
            if (Clock::now() > until) throw std::runtime_error("no DOSBox window within the deadline");
            const std::string found = Tool({VELKAR_XDOTOOL, "search", "--onlyvisible", "--class", "dosbox"}, &status);
            if (status == 0 && !found.empty()) window_ = found.substr(0, found.find('\n'));
            else std::this_thread::sleep_for(Poll);
        }
        Focus();
    } catch (...) {
        Shutdown(true);
        throw;
    }
}

// The display number is chosen here: the search of Xvfb -displayfd races
// when several servers start at once. A number in use makes Xvfb end, and
// the next one is tried; -displayfd then only tells when the server is up.
void Window::StartServer() {
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        const std::string number = std::to_string(FirstDisplay + (::getpid() + attempt) % Displays);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        server_ = SpawnLogged({VELKAR_XVFB, ":" + number, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                         "1024x768x24", "-nolisten", "tcp", "-noreset"},
                        {}, shots_ / "xvfb.log", ready[1]);
        ::close(ready[1]);
        const std::string line = ReadAll(ready[0], Clock::now() + Deadline, true);
        ::close(ready[0]);
        display_ = ":" + number;
        int status = 0;
        if (line.find('\n') != std::string::npos) {
            Tool({VELKAR_XDOTOOL, "getdisplaygeometry"}, &status);
            if (status == 0) return;
        }
        Stop(server_);
    }
    throw std::runtime_error("Xvfb did not start: " + LastLine(shots_ / "xvfb.log"));
}

// A failed check or a wait that throws keeps the pictures and logs.
Window::~Window() { Shutdown(::testing::Test::HasFailure() || std::uncaught_exceptions() > 0); }

void Window::Shutdown(bool keepShots) {
    Stop(dosbox_);
    Stop(server_);
    std::error_code ignored;
    fs::remove(drive_.folder.string() + ".conf", ignored);
    if (keepShots)
        std::cerr << "Screenshots and the DOSBox and Xvfb logs are kept in " << shots_ << "\n";
    else
        fs::remove_all(shots_, ignored);
}

std::string Window::Tool(const std::vector<std::string>& command, int* status) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(command, {{"DISPLAY", display_}}, out[1]);
    ::close(out[1]);
    const auto until = Clock::now() + ToolDeadline;
    std::string output = ReadAll(out[0], until);
    ::close(out[0]);
    int result = 0;
    while (::waitpid(pid, &result, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result, 0);
            throw std::runtime_error(command[0] + " did not end within its deadline");
        }
        std::this_thread::sleep_for(Poll);
    }
    const int code = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    if (status) *status = code;
    else if (code != 0) throw std::runtime_error(command[0] + " " + command[1] + " failed: " + output);
    return output;
}

// Without a window manager the focus stays where it is put, but it is
// checked before every key, so that no key goes astray on a slow machine.
void Window::Focus() {
    const auto until = Clock::now() + Deadline;
    for (;;) {
        int status = 0;
        Tool({VELKAR_XDOTOOL, "windowfocus", window_}, &status);
        const std::string focused = Tool({VELKAR_XDOTOOL, "getwindowfocus"}, &status);
        if (status == 0 && focused.substr(0, focused.find('\n')) == window_) return;
        if (Clock::now() > until) throw std::runtime_error("the DOSBox window does not take the keyboard focus");
        std::this_thread::sleep_for(Poll);
    }
}

void Window::Type(std::string_view text) {
    Focus();
    Tool({VELKAR_XDOTOOL, "type", "--delay", KeyDelayMs, "--", std::string(text)});
}

void Window::Press(std::string_view keys) {
    Focus();
    std::vector<std::string> command = {VELKAR_XDOTOOL, "key", "--delay", KeyDelayMs};
    for (auto& k : Words(keys)) command.push_back(k);
    Tool(command);
}

KeyWait Window::NextWait() {
    const std::string name = PeekName(nextWait_);
    const Bytes b = WaitForFile(name, PeekBytes);
    ++nextWait_;
    return ParseWait(b);
}

KeyWait Window::NextView() {
    try {
        for (;;) {
            KeyWait k = NextWait();
            if (k.byViewer) return k;
        }
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("the viewer did not wait for a key: ") + e.what());
    }
}

std::size_t Window::ViewerWaitsSoFar() const {
    std::size_t views = 0;
    for (unsigned n = 0;; ++n) {
        const Bytes b = drive_.ReadFile(PeekName(n));
        if (b.size() != PeekBytes) return views;
        views += ParseWait(b).byViewer;
    }
}

Bytes Window::WaitForFile(std::string_view name, const std::function<bool(const Bytes&)>& done) {
    const auto until = Clock::now() + Deadline;
    for (;;) {
        const Bytes b = drive_.ReadFile(name);
        if (drive_.Has(name) && done(b)) return b;
        if (Clock::now() > until)
            throw std::runtime_error("waited in vain for " + std::string(name) + " (" + std::to_string(b.size()) +
                                     " bytes at the deadline)");
        std::this_thread::sleep_for(Poll);
    }
}

Bytes Window::WaitForFile(std::string_view name, std::size_t size) {
    return WaitForFile(name, [size](const Bytes& b) { return b.size() == size; });
}

fs::path Window::Shot(std::string_view name) {
    const fs::path path = shots_ / (std::to_string(shotCount_++) + "-" + std::string(name) + ".png");
    Tool({VELKAR_IMPORT, "-window", window_, path.string()});
    return path;
}

// compare -metric AE prints the number of pixels that differ; it ends with
// 0 when none does, 1 when some do, 2 when the pictures cannot be compared.
std::uint64_t Window::Differing(const fs::path& a, const fs::path& b) {
    int status = 0;
    const std::string out = Tool({VELKAR_COMPARE, "-metric", "AE", a.string(), b.string(), "null:"}, &status);
    if (status == 0) return 0;
    if (status == 1) return static_cast<std::uint64_t>(std::strtod(out.c_str(), nullptr));
    return UINT64_MAX;
}

fs::path Window::SettledShot(std::string_view name) {
    std::vector<fs::path> shots;
    const auto until = Clock::now() + Deadline;
    for (;;) {
        shots.push_back(Shot(name));
        const std::size_t n = shots.size();
        // The cursor blinks, so the settled screen is one of two pictures.
        if ((n >= 2 && Differing(shots[n - 1], shots[n - 2]) == 0) ||
            (n >= 3 && Differing(shots[n - 1], shots[n - 3]) == 0))
            return shots.back();
        if (Clock::now() > until) throw std::runtime_error("the screen did not settle");
    }
}

std::uint64_t Window::WaitForPixels(const fs::path& shot) {
    const auto until = Clock::now() + Deadline / 4;
    fs::path last;
    for (;;) {
        if (!last.empty()) fs::remove(last);
        last = Shot("after");
        const std::uint64_t differing = Differing(shot, last);
        if (differing == 0 || Clock::now() > until) return differing;
    }
}

}  // namespace dostest

#endif  // VELKAR_DOSBOX
