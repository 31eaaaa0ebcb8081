// Bytes that velkar sends to the terminal (the host's screen code, drawing
// only the cells that changed) for one Page Down, against a full redraw of
// the same page.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include "core/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "host/screen.h"
#include "rig.h"
#include "viewer/viewer.h"

namespace {

// A curses screen writing to a file, whose growth is what the terminal gets.
class Terminal {
public:
    Terminal() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ::setenv("LINES", "25", 1);
        ::setenv("COLUMNS", "80", 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        screen_ = newterm("xterm-256color", out_, in_);
        if (!screen_) throw std::runtime_error("no curses screen for xterm-256color");
        set_term(screen_);
        screen.Start(false);
    }
    ~Terminal() {
        endwin();
        delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
    }
    long Written() {
        std::fflush(out_);
        struct stat st{};
        ::fstat(fileno(out_), &st);
        return static_cast<long>(st.st_size);
    }
    host::Screen screen;

private:
    std::FILE* out_;
    std::FILE* in_;
    SCREEN* screen_;
};

void ShowHelpText(bench::Rig& rig) {
    rig.OpenHelp(writer::BuildDataFile({.defaultText = bench::HelpText(200), .defaultStorage = writer::Storage::Stored, .sections = {}}));
    viewer::SetUpWindow();
    if (!viewer::LookUpAndShow()) throw std::runtime_error("the lookup failed");
}

// Each iteration: Page Down and draw, Home and draw.
void TerminalPageDown(benchmark::State& state) {
    bench::Rig rig;
    ShowHelpText(rig);
    Terminal terminal;
    auto draw = [&] {
        viewer::PaintSelection();  // as the key loop shows the page
        terminal.screen.Draw(rig.machine.DisplayedPage(), false);
        viewer::UnpaintSelection();
    };
    draw();
    const long before = terminal.Written();
    for (auto _ : state) {
        viewer::PageDown();
        draw();
        viewer::Home();
        draw();
    }
    state.counters["bytes_per_move"] =
        static_cast<double>(terminal.Written() - before) / (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(TerminalPageDown);

void TerminalFullRedraw(benchmark::State& state) {
    bench::Rig rig;
    ShowHelpText(rig);
    Terminal terminal;
    viewer::PaintSelection();
    terminal.screen.Draw(rig.machine.DisplayedPage(), false);
    const long before = terminal.Written();
    for (auto _ : state) {
        // The terminal is cleared and every cell sent again, as after a resize.
        terminal.screen.Invalidate();
        clearok(curscr, TRUE);
        terminal.screen.Draw(rig.machine.DisplayedPage(), false);
    }
    state.counters["bytes_per_redraw"] =
        static_cast<double>(terminal.Written() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(TerminalFullRedraw);

}  // namespace
