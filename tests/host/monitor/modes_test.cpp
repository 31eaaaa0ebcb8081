// The terminal modes followed from the bytes written to the terminal: what
// undoes them at the end, and what sets them again after a stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vterm.h>

#include "host/monitor/modes.h"

namespace {

using host::monitor::ScreenPosition;
using host::monitor::TerminalModes;

// Reset when nothing was set: the end of any sequence, the character sets, the look.
const std::string Baseline = "\x18\x1b(B\x0f\x1b[0m";

struct Case {
    const char* name;
    std::vector<std::string> written;  // in pieces, as the writes went
    std::vector<std::string> undone;   // found in Reset
    std::vector<std::string> setAgain; // found in Reapply
    bool altScreen;
};

const Case cases[] = {
    {"nothing", {"plain text\r\n"}, {}, {}, false},
    {"an editor with the mouse",
     {"\x1b[?1049h\x1b[?1h\x1b=\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?25l text"},
     {"\x1b[?1049l", "\x1b[?1l", "\x1b>", "\x1b[?1000l", "\x1b[?1002l", "\x1b[?1006l", "\x1b[?2004l", "\x1b[?25h"},
     {"\x1b[?1h", "\x1b=", "\x1b[?1000h", "\x1b[?1002h", "\x1b[?1006h", "\x1b[?2004h", "\x1b[?25l"},
     true},
    {"several modes in one sequence", {"\x1b[?1003;1015;1004h"}, {"\x1b[?1003l", "\x1b[?1015l", "\x1b[?1004l"},
     {"\x1b[?1003h", "\x1b[?1015h", "\x1b[?1004h"}, false},
    {"a sequence cut between writes", {"x\x1b[?10", "4", "9h"}, {"\x1b[?1049l"}, {}, true},
    {"set, then unset", {"\x1b[?1000h\x1b[?2004h\x1b=\x1b[?47h", "\x1b[?1000l\x1b[?2004l\x1b>\x1b[?47l"}, {}, {}, false},
    {"the older alternate screen", {"\x1b[?47h"}, {"\x1b[?47l"}, {}, true},
    {"a scroll region", {"\x1b[3;20r"}, {"\x1b" "7\x1b[r\x1b" "8"}, {}, false},
    {"a scroll region reset", {"\x1b[3;20r\x1b[r"}, {}, {}, false},
    {"a full reset", {"\x1b[?1049h\x1b[?1000h\x1b=\x1b[3;9r\x1b" "c"}, {}, {}, false},
    {"a soft reset keeps the mouse", {"\x1b[?1h\x1b=\x1b[?25l\x1b[2;5r\x1b[?1000h\x1b[!p"}, {"\x1b[?1000l"},
     {"\x1b[?1000h"}, false},
    {"a sequence cancelled", {"\x1b[?10\x18", "49h \x1b[?20\x1a" "04h"}, {}, {}, false},
    {"modes in a title are text", {"\x1b]0;see ?1049h and ?1000h\x07"}, {}, {}, false},
    {"a private sequence other than a mode", {"\x1b[?1049$p\x1b[?1000s\x1b[>1h"}, {}, {}, false},
    // Insert, reverse video, no autowrap, a region and origin mode: undone,
    // never set again after a stop (the screen is drawn from the model first).
    {"the drawing modes", {"\x1b[4h\x1b[?5h\x1b[?7l\x1b[5;10r\x1b[?6h"},
     {"\x1b[4l", "\x1b[?5l", "\x1b[?6l", "\x1b[?7h", "\x1b" "7\x1b[r\x1b" "8"}, {}, false},
    {"insert mode among ANSI modes", {"\x1b[20;4h"}, {"\x1b[4l"}, {}, false},
    {"the drawing modes set back", {"\x1b[4h\x1b[?5;6h\x1b[?7l", "\x1b[4l\x1b[?5;6l\x1b[?7h"}, {}, {}, false},
    {"a soft reset ends insert and origin mode", {"\x1b[4h\x1b[?6h\x1b[!p"}, {}, {}, false},
};

TEST(TerminalModes, AreUndoneAtTheEndAndSetAgainAfterAStop) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModes modes;
        for (const auto& piece : c.written) modes.Follow(piece);
        EXPECT_EQ(modes.AltScreen(), c.altScreen);
        const std::string reset = modes.Reset(), reapply = modes.Reapply();
        EXPECT_EQ(reset.substr(0, 1), "\x18");
        for (const auto& s : c.undone) EXPECT_NE(reset.find(s), std::string::npos) << s;
        for (const auto& s : c.setAgain) EXPECT_NE(reapply.find(s), std::string::npos) << s;
        if (c.undone.empty()) {
            EXPECT_EQ(reset, Baseline);
        }
        if (c.setAgain.empty()) {
            EXPECT_EQ(reapply, "");
        }
        // Nothing the alternate screen or the margins do is set again.
        EXPECT_EQ(reapply.find("1049"), std::string::npos);
        EXPECT_EQ(reapply.find('r'), std::string::npos);

        // The reset undoes all of it, and setting again gives the same modes back.
        TerminalModes after = modes;
        after.Follow(reset);
        EXPECT_EQ(after.Reset(), Baseline);
        EXPECT_EQ(after.Reapply(), "");
        TerminalModes again;
        again.Follow(reapply);
        EXPECT_EQ(again.Reapply(), reapply);
    }
}

TEST(TerminalModes, TheSignalSafeResetIsTheSameAndFitsItsBuffer) {
    TerminalModes modes;
    // Every followed mode away from its usual state, the alternate screen, margins and keypad.
    std::string everything = "\x1b[?1049h\x1b=\x1b[1;2r\x1b[4h";
    for (const auto& m : host::monitor::FollowedDecModes)
        everything += "\x1b[?" + std::to_string(m.number) + (m.usual ? "l" : "h");
    for (const auto& m : host::monitor::DrawingDecModes)
        everything += "\x1b[?" + std::to_string(m.number) + (m.usual ? "l" : "h");
    modes.Follow(everything);
    modes.TakeAltKeys();
    char buffer[TerminalModes::MostResetBytes];
    const std::size_t length = modes.WriteReset(buffer, sizeof buffer);
    EXPECT_LT(length, sizeof buffer);  // nothing cut off
    EXPECT_EQ(std::string(buffer, length), modes.Reset());
    TerminalModes after = modes;
    after.Follow(modes.Reset());
    EXPECT_EQ(after.Reset(), Baseline + "\x1b[?1036r");
    EXPECT_FALSE(modes.CursorVisible());
    EXPECT_TRUE(after.CursorVisible());
}

// A terminal as libvterm keeps it, fed the program's bytes and ours.
class Screen {
public:
    Screen() : vt_(vterm_new(25, 80)), screen_(vterm_obtain_screen(vt_)) {
        vterm_screen_set_callbacks(screen_, &Callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    std::string Row(int row) const {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, {row, c}, &cell);
            text += cell.chars[0] ? static_cast<char>(cell.chars[0]) : ' ';
        }
        return text;
    }
    ScreenPosition Cursor() const {
        VTermPos at;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
        return {at.row, at.col};
    }
    bool reverse = false;

private:
    static int SetProperty(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_REVERSE) static_cast<Screen*>(user)->reverse = value->boolean;
        return 1;
    }
    // libvterm keeps a pointer to them.
    // damage, moverect, movecursor, settermprop, bell, resize, sb_pushline, sb_popline.
    static constexpr VTermScreenCallbacks Callbacks = {nullptr, nullptr, nullptr, SetProperty,
                                                       nullptr, nullptr, nullptr, nullptr};
    VTerm* vt_;
    VTermScreen* screen_;
};

// The viewer draws between the program's output and its own leaving: with
// the usual drawing modes it lands where it means to, and after the modes
// are set again the program's next bytes land as they would have.
TEST(TerminalModes, TheDrawingModesAreTheUsualOnesForTheViewerAndThenThePrograms) {
    struct Case {
        const char* name;
        std::string program;  // what it wrote, its cursor left where the next bytes go
    };
    const Case cases[] = {
        {"all of them", "\x1b[6;1Habc\x1b[4h\x1b[?5h\x1b[?7l\x1b[5;10r\x1b[?6h\x1b[2;2H"},
        {"a region alone", "\x1b[3;20r\x1b[7;4H"},
        {"origin mode alone", "\x1b[?6h\x1b[12;30H"},
        {"none", "\x1b[9;9H"},
    };
    const std::string next = "\rXY\x1b[1;1HZ" + std::string(90, 'w');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the program's next bytes do, on a terminal no viewer has drawn over.
        Screen alone;
        alone.Feed(c.program + next);

        Screen shared;
        shared.Feed(c.program);
        TerminalModes modes;
        modes.Follow(c.program);
        const ScreenPosition cursor = shared.Cursor();
        const std::string top = shared.Row(0).substr(0, 6), bottom = shared.Row(24).substr(74);
        // The viewer: at the top left it finds the top left, and writes over what is there.
        shared.Feed(std::string(TerminalModes::UsualDrawing()) + "\x1b[1;1Hviewer\x1b[25;75Hbottom");
        EXPECT_FALSE(shared.reverse);
        EXPECT_EQ(shared.Row(0).substr(0, 6), "viewer");
        EXPECT_EQ(shared.Row(24).substr(74), "bottom");
        // Its rows put back as they were, then the program's modes and cursor.
        shared.Feed("\x1b[1;1H" + top + "\x1b[25;75H" + bottom);
        shared.Feed(modes.Drawing(&cursor) + next);
        EXPECT_EQ(shared.reverse, alone.reverse);
        for (int r = 0; r < 25; ++r) EXPECT_EQ(shared.Row(r), alone.Row(r)) << "row " << r;
        EXPECT_EQ(shared.Cursor().row, alone.Cursor().row);
        EXPECT_EQ(shared.Cursor().column, alone.Cursor().column);
    }
}

// Each question of the program's for the cursor's position (plain or
// private) is answered once; other reports ask nothing.
TEST(TerminalModes, TheProgramsQuestionsForThePositionAreCountedTillAnswered) {
    TerminalModes modes;
    modes.Follow("\x1b[5n\x1b[?15n\x1b[16n text");
    EXPECT_FALSE(modes.TakePositionAnswer());
    modes.Follow("\x1b[6n\x1b[?6");
    modes.Follow("n");
    EXPECT_TRUE(modes.TakePositionAnswer());
    EXPECT_TRUE(modes.TakePositionAnswer());
    EXPECT_FALSE(modes.TakePositionAnswer());
}

// Alt with a key is asked for as ESC and the key, so that Alt+? reaches the
// monitor on terminals that would set the eighth bit; the terminal's own
// setting is saved first and given back at the end, and taken again after a stop.
TEST(TerminalModes, AltKeysAreTakenWithTheTerminalsSettingSavedAndGivenBack) {
    TerminalModes modes;
    EXPECT_EQ(modes.Reset(), Baseline);
    EXPECT_EQ(modes.TakeAltKeys(), "\x1b[?1036s\x1b[?1036h");
    modes.Follow("\x1b[?1000h");
    const std::string reset = modes.Reset();
    EXPECT_EQ(reset.substr(reset.size() - 8), "\x1b[?1036r");
    char buffer[TerminalModes::MostResetBytes];
    EXPECT_EQ(std::string(buffer, modes.WriteReset(buffer, sizeof buffer)), reset);
    EXPECT_NE(modes.Reapply().find("\x1b[?1036h"), std::string::npos);
    EXPECT_EQ(modes.Reapply().find("\x1b[?1036s"), std::string::npos);  // saved once, at the start
}

}  // namespace
