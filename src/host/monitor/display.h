// The viewer over the monitored program's terminal: the simulated PC's
// displayed page drawn with escape sequences (only changed cells), and the
// program's screen given back afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/charset.h"
#include "host/monitor/model.h"
#include "host/screen.h"

namespace host::monitor {

class ViewerDisplay {
public:
    // `drawing`: the terminal's alternate character set, for the frame where
    // the locale's set has no lines.
    explicit ViewerDisplay(bool noColour, LineDrawing drawing = LineDrawing::FromTerminfo())
        : noColour_(noColour), lines_(std::move(drawing)) {}

    // On the main screen the viewer takes the alternate one, and leaving it
    // gives the terminal's own screen back; a program on the alternate
    // screen has its screen drawn again from the model afterwards. Either
    // way the cursor, its look and the character sets are saved first.
    std::string Enter(bool programOnAltScreen);
    // The page (4000 bytes) as PlacePage places it in a terminal of this
    // size, or the request to enlarge the terminal.
    std::string Draw(const std::uint8_t* page, bool monochrome, int rows, int columns);
    // Everything is drawn again next time (after a resize).
    void Invalidate() {
        valid_ = false;
        requestShown_ = false;
    }
    std::string Leave(const ScreenModel& model);

private:
    std::string DrawTooSmall(int rows, int columns);

    bool noColour_;
    LineDrawing lines_;
    bool programOnAlt_ = false;
    bool valid_ = false;
    bool requestShown_ = false;
    bool shadowMonochrome_ = false;
    std::array<std::uint8_t, PageBytes> shadow_{};
};

// SGR parameters for a cell style of the PC's attributes.
std::string StyleParameters(const CellStyle& style);

}  // namespace host::monitor
