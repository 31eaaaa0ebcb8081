// The terminal modes followed from the bytes written to the terminal: what
// undoes them at the end, and what sets them again after a stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/monitor/modes.h"

namespace {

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
    std::string everything = "\x1b[?1049h\x1b=\x1b[1;2r";
    for (const auto& m : host::monitor::FollowedDecModes)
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
