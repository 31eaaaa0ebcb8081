// The viewer over the monitored program's terminal: the screen taken from the
// program (its cursor saved, or the alternate screen), the simulated PC's
// displayed page drawn there, and the program's screen given back afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "host/capabilities.h"
#include "host/monitor/model.h"
#include "host/monitor/modes.h"
#include "host/screen.h"

namespace host::monitor {

class ViewerDisplay {
public:
    // The scroll region is the program's, so the page is drawn without the
    // terminal's scrolling.
    ViewerDisplay(bool noColour, const Capabilities& terminal)
        : lines_(terminal.lines), screen_(terminal.WithoutScrolling(), noColour) {}

    // On the main screen the viewer takes the alternate one, and leaving it
    // gives the terminal's own screen back; a program on the alternate
    // screen has its screen drawn again from the model afterwards. Either
    // way the cursor, its look and the character sets are saved first.
    // The viewer draws in the usual drawing modes (no insert or origin
    // mode, no reverse video, autowrap, the whole screen to scroll), and
    // the program's, as `program` holds them, are set again on leaving.
    std::string Enter(const ScreenModel& model, const TerminalModes& program);
    // The page (4000 bytes) as PlacePage places it in a terminal of this
    // size, or the request to enlarge the terminal.
    std::string Draw(const std::uint8_t* page, bool monochrome, int rows, int columns);
    // Everything is drawn again next time (after a resize).
    void Invalidate() { screen_.Invalidate(); }
    std::string Leave(const ScreenModel& model);

private:
    LineDrawing lines_;
    Screen screen_;
    bool programOnAlt_ = false;
    TerminalModes program_;
};

}  // namespace host::monitor
