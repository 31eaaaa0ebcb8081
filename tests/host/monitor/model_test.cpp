// The model of the monitored program's screen: drawn again it gives the
// screen a terminal shows for the same output, and its 80 x 25 piece around
// the cursor is what the simulated PC's text page receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vterm.h>

#include "host/monitor/model.h"
#include "writer/cp866.h"

namespace {

using host::monitor::ScreenModel;

// A u8 literal is an array of char8_t, which std::string does not take, so the same bytes are read
// as char. The length runs to the first zero byte, so text with a zero inside would be cut there.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A terminal as libvterm's own screen keeps it.
class Reference {
public:
    // The alternate screen has to be enabled before any output is fed: without its buffer libvterm
    // turns down the switch made by "\x1b[?1049h", and the alternate screen cases would draw over
    // the main one. The hard reset comes last and gives the terminal a defined starting state.
    Reference(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    // The screen belongs to the VTerm and goes with it, so screen_ is not freed by itself.
    ~Reference() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // The position must lie inside the screen, since libvterm leaves the cell unfilled for one
    // outside it. The loops below stay within Rows and Columns.
    VTermScreenCell Cell(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {row, column}, &cell);
        return cell;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// A default colour still carries a concrete value beside its flag. Once either side is a default,
// only the default flags are compared: two default foregrounds match whatever values they hold,
// and a default never matches an explicit red.
bool SameColour(VTermColor a, VTermColor b) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a) || VTERM_COLOR_IS_DEFAULT_FG(&b) ||
        VTERM_COLOR_IS_DEFAULT_BG(&b))
        return (a.type & VTERM_COLOR_DEFAULT_MASK) == (b.type & VTERM_COLOR_DEFAULT_MASK);
    return vterm_color_is_equal(&a, &b);
}

// This serves failure messages only. Colours are shown by type and not by value, so two cells that
// differ just in shade print alike.
std::string Describe(const VTermScreenCell& c) {
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) cp866::AppendUtf8(text, c.chars[i]);
    return "'" + text + "' bold " + std::to_string(c.attrs.bold) + " underline " + std::to_string(c.attrs.underline) +
           " reverse " + std::to_string(c.attrs.reverse) + " fg type " + std::to_string(c.fg.type) + " bg type " +
           std::to_string(c.bg.type);
}

// A cell never written and a blank look the same.
bool SameCell(VTermScreenCell a, VTermScreenCell b) {
    // Both cells are copies, so turning an empty one into a blank changes nothing for the caller.
    // The colours are still compared below, so a blank on blue differs from a cell never written.
    if (a.chars[0] == 0) a.chars[0] = ' ';
    if (b.chars[0] == 0) b.chars[0] = ' ';
    // A base character and up to two combining marks are compared. A zero found in both cells ends
    // the text, and what follows it is not looked at.
    for (int i = 0; i < 3; ++i) {
        if (a.chars[i] != b.chars[i]) return false;
        if (a.chars[i] == 0) break;
    }
    // Underline is a number and not a flag, so the double line set by "\x1b[21m" differs here from
    // the single one set by "\x1b[4m".
    return a.width == b.width && a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
           a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink && a.attrs.reverse == b.attrs.reverse &&
           a.attrs.strike == b.attrs.strike && SameColour(a.fg, b.fg) && SameColour(a.bg, b.bg);
}

TEST(ScreenModel, DrawnAgainItShowsWhatTheTerminalShows) {
    struct Case {
        const char* name;
        std::string output;
    };
    // The sizes matter on the 8 x 20 screen. 25 letters wrap and leave 5 on the next row, while
    // exactly 20 fill a row with the wrap still pending, so the following line end moves down one
    // row and not two. In the scroll region case "a" is pushed out of rows 2 to 4, which end up
    // holding b, c and d under an untouched "top".
    const Case cases[] = {
        {"text and line ends", "one\r\ntwo\r\n\tthree"},
        {"looks", "\x1b[1mbold\x1b[0m \x1b[4munder\x1b[24m \x1b[3;5;7;9mall\x1b[0m \x1b[21mdouble"},
        {"colours", "\x1b[31mred\x1b[92mbright\x1b[38;5;200mindexed\x1b[38;2;1;2;3mrgb\x1b[44mblue\x1b[49mx"},
        {"wide and combining", Utf8(u8"中文 e\u0301 ж")},
        {"scrolling off the top", [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "line " + std::to_string(i) + "\r\n";
             return s;
         }()},
        {"a scroll region", "top\x1b[2;4r\x1b[4;1Ha\r\nb\r\nc\r\nd\x1b[r\x1b[6;1Hbelow"},
        {"scrolled down", "first\x1b[H\x1bM\x1bMnew"},
        {"erased in a background colour", "xxxxxx\r\nyyyy\x1b[44m\x1b[1;3H\x1b[K\x1b[2;2H\x1b[1X"},
        {"inserted and deleted characters", "abcdef\x1b[1;2H\x1b[2@\x1b[2;1Hghijkl\x1b[2;2H\x1b[3P"},
        {"inserted and deleted lines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[L\x1b[4;1H\x1b[2M"},
        {"the alternate screen", "main\x1b[?1049h\x1b[Halt \x1b[32mscreen"},
        {"back from the alternate screen", "main\x1b[?1049halt\x1b[?1049l"},
        {"cleared", "junk\x1b[2J\x1b[3;3Hafter"},
        {"wrapped at the last column", std::string(25, 'w') + "\r\n" + std::string(20, 'f') + "\r\nnext"},
        {"tabs among text", "a\tbc\tdef\r\n\tindented"},
        {"line drawing", "\x1b(0lqqk\x1b(B box \x1b)0\x0ex\x0fx"},
    };
    constexpr int Rows = 8, Columns = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model(Rows, Columns);
        model.Feed(c.output);
        Reference asShown(Rows, Columns), redrawn(Rows, Columns);
        asShown.Feed(c.output);
        // The new terminal starts on the main screen, so it is switched first when the model is on
        // the alternate one, and the redraw then lands on the same kind of screen.
        if (model.AltScreen()) redrawn.Feed("\x1b[?1049h");
        redrawn.Feed(model.Redraw());
        for (int r = 0; r < Rows; ++r)
            for (int col = 0; col < Columns; ++col) {
                const VTermScreenCell want = asShown.Cell(r, col), got = redrawn.Cell(r, col);
                // A mismatch ends the whole test here, so the cases after it do not run. The
                // cursor's place is not compared, only the cells.
                ASSERT_TRUE(SameCell(want, got))
                    << "row " << r << ", column " << col << ": " << Describe(want) << " / " << Describe(got);
            }
    }
}

TEST(ScreenModel, ThePcPageIsThePartAroundTheCursor) {
    struct Case {
        const char* name;
        int rows, columns;
        std::string output;
        // The screen row and column, counted from 0, that land in the page's upper left corner.
        int top, left;
        // The cursor inside the page, so top + row and left + column give its place on the screen.
        unsigned row, column;
        std::string rowText;  // code page 866, from the page's first column
    };
    // Escape sequences count from 1 and the page from 0. "\x1b[31;1H" is screen row 30, shown as
    // page row 24 with top 6; column 101 is screen column 100, shown as page column 16 with left
    // 84. In the last case the wide character takes two columns, a question mark and a blank, and
    // the euro sign one question mark, so the cursor ends at column 5.
    const Case cases[] = {
        {"a small screen", 25, 80, "  x = FOPEN(a);\x1b[1;9H", 0, 0, 0, 8, "  x = FOPEN(a);"},
        {"a tall screen, cursor low", 40, 80, "\x1b[31;1Hfopen here", 6, 0, 24, 10, "fopen here"},
        {"a wide screen, cursor right", 25, 200, "\x1b[3;101HFOPEN\x1b[3;101H", 0, 84, 2, 16,
         std::string(16, ' ') + "FOPEN"},
        {"Cyrillic in code page 866", 25, 80, Utf8(u8"Файл"), 0, 0, 0, 4, "\x94\xa0\xa9\xab"},
        {"characters code page 866 lacks", 25, 80, Utf8(u8"a中€b"), 0, 0, 0, 5, "a? ?b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model(c.rows, c.columns);
        model.Feed(c.output);
        const auto page = model.CapturePage();
        EXPECT_EQ(page.top, c.top);
        EXPECT_EQ(page.left, c.left);
        EXPECT_EQ(page.row, c.row);
        EXPECT_EQ(page.column, c.column);
        // The page is one run of bytes, 80 to a row with no line ends, so row 24 starts at byte
        // 1920. The row checked is the one the cursor is on.
        const std::string row = page.chars.substr(page.row * 80u, 80);
        EXPECT_EQ(row.substr(0, c.rowText.size()), c.rowText);
        // Nothing but blanks may follow the expected text up to the end of the row.
        EXPECT_EQ(row.find_first_not_of(' ', c.rowText.size()), std::string::npos);
    }
}

// Under a single-byte locale the program writes in that set, pieces cut
// anywhere: the PC page gets code page 866, and the screen is drawn again in
// the set, with the lines it lacks from the alternate set.
TEST(ScreenModel, ReadsAndDrawsAgainInTheLocalesSet) {
    const host::Charset koi8("KOI8-R"), cp1251("CP1251");
    // The horizontal line is the letter q, drawn between "\x1b(0" and "\x1b(B".
    const auto xterm = host::LineDrawing::From(nullptr, "\x1b(0", "\x1b(B", "qq");
    struct Case {
        // A reference, so the sets are declared ahead of the table and outlive it.
        const host::Charset& set;
        std::string first, second;  // the output, in two pieces
        std::string page;           // code page 866
        std::string redrawn;        // the first row, drawn again
    };
    // KOI8-R has the horizontal line as byte 0x80, so the redraw uses that byte although the
    // program drew it through the alternate set. CP1251 has no such character, so the redraw goes
    // through "\x1b(0q\x1b(B". On the PC page both become 0xC4. The second case is cut right after
    // the escape byte, so the sequence must be carried over to the next piece.
    const Case cases[] = {
        {koi8, "\xf0\xd2", "\xc9 \x1b(0q\x1b(B", "\x8f\xe0\xa8 \xc4", "\xf0\xd2\xc9 \x80"},
        {cp1251, "\xcf\xf0\x1b", "(0q\x1b(B", "\x8f\xe0\xc4", "\xcf\xf0\x1b(0q\x1b(B"},
    };
    for (const auto& c : cases) {
        ScreenModel model(2, 10, c.set);
        model.Feed(c.first);
        model.Feed(c.second);
        const auto page = model.CapturePage();
        EXPECT_EQ(page.chars.substr(0, c.page.size()), c.page);
        const std::string redraw = model.Redraw(xterm);
        // The blank after the expected text is the next, empty column: the line must be finished,
        // and the alternate set left, before it is drawn.
        EXPECT_NE(redraw.find(c.redrawn + " "), std::string::npos) << testing::PrintToString(redraw);
    }
}

TEST(ScreenModel, ACharacterCutBetweenTwoPiecesIsReadWhole) {
    const std::string text = "ab" + Utf8(u8"中") + "c" + Utf8(u8"ж");
    const std::u32string want = U"ab中c\u0436";
    // The text is 8 bytes, so cuts 1 to 7 are tried. Cuts 3 and 4 fall inside the three-byte
    // character and cut 7 inside the last, two-byte one; the others fall between characters. Both
    // ways of reading output are put through them, since each must keep the unfinished bytes.
    for (bool parseEverything : {false, true})
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            SCOPED_TRACE("cut after byte " + std::to_string(cut) + (parseEverything ? ", all parsed" : ""));
            ScreenModel model(2, 20);
            if (parseEverything) model.ParseEverything();
            model.Feed(text.substr(0, cut));
            model.Feed(text.substr(cut));
            std::u32string got;
            // The text takes 6 columns, because the wide character has two. Its right half has
            // width 0 and is passed over, and the seventh column would show a stray extra
            // character.
            for (int c = 0; c < 7; ++c)
                if (model.At(0, c).width != 0 && model.At(0, c).chars[0] != 0) got += model.At(0, c).chars[0];
            EXPECT_TRUE(got == want);
        }
}

TEST(ScreenModel, FollowsTheCursorsVisibilityAndTheScreenInUse) {
    ScreenModel model(5, 10);
    EXPECT_TRUE(model.CursorVisible());
    model.Feed("\x1b[?25l\x1b[?1049h");
    EXPECT_FALSE(model.CursorVisible());
    EXPECT_TRUE(model.AltScreen());
    // Both are undone in the opposite order, which shows that the two states do not depend on each
    // other.
    model.Feed("\x1b[?1049l\x1b[?25h");
    EXPECT_TRUE(model.CursorVisible());
    EXPECT_FALSE(model.AltScreen());
}

}  // namespace

namespace {

// Plain text written into the cells by the model itself must leave the
// screen as libvterm alone leaves it, however the output is cut into pieces.
void ExpectSameScreen(const ScreenModel& fast, const ScreenModel& parsed) {
    const VTermPos a = fast.Cursor(), b = parsed.Cursor();
    // An ASSERT in a helper leaves only the helper. A caller that must stop as well has to ask
    // HasFatalFailure.
    ASSERT_TRUE(a.row == b.row && a.col == b.col)
        << "cursor " << a.row << "," << a.col << " / " << b.row << "," << b.col;
    ASSERT_EQ(fast.AltScreen(), parsed.AltScreen());
    for (int r = 0; r < fast.Rows(); ++r)
        for (int c = 0; c < fast.Columns(); ++c) {
            const host::monitor::Cell &x = fast.At(r, c), &y = parsed.At(r, c);
            // This is stricter than SameCell: the cells must agree exactly, so one never written
            // and one holding a blank count as different when their stored characters differ.
            ASSERT_TRUE(std::equal(std::begin(x.chars), std::end(x.chars), std::begin(y.chars)) &&
                        x.width == y.width && x.pen == y.pen)
                << "row " << r << ", column " << c << ": U+" << std::hex << unsigned(x.chars[0]) << " width "
                << int(x.width) << " / U+" << unsigned(y.chars[0]) << " width " << int(y.width);
        }
}

TEST(ScreenModel, PlainTextWrittenDirectlyLeavesTheScreenAsLibvtermDoes) {
    struct Case {
        const char* name;
        std::string output;
    };
    // As wide as the screen, so it leaves the cursor at the last column with a wrap pending, the
    // state in which the next character, mark or line end is easiest to get wrong.
    const std::string full(20, 'x');
    // Some literals are split, as in "\xd0" "abc", because a hex escape takes in all hex digits
    // after it. In the wide character case the second of the pair finds one free column, the 20th,
    // and must go to the next row whole. After a cancelled sequence the rest of it, such as "1m",
    // is ordinary text.
    const Case cases[] = {
        {"lines and line feeds", "one two\r\nthree four five\r\n\r\nsix"},
        {"a line that wraps at the last column", full + "ab\r\n" + full + "\r\nc"},
        {"a line as wide as the screen, then a combining mark", full + Utf8(u8"\u0301") + "d"},
        {"a combining mark after a run", "abc" + Utf8(u8"\u0301x\u0302")},
        {"wide characters near the end of a row", std::string(17, 'a') + Utf8(u8"中") + "bc" +
                                                    std::string(16, 'd') + Utf8(u8"中中") + "ef"},
        {"text after UTF-8 on the same line", Utf8(u8"Файл") + " opened\r\n" + "name: " + Utf8(u8"ж") + "zz"},
        {"a cut UTF-8 character before text", "\xd0" "abc\r\n\xe4\xb8" "def"},
        {"tabs and backspaces", "a\tb\tc\bd\r\n\t\tlong text here past the tabs"},
        {"cursor moves mixed in", "abc\x1b[2;5Hdef\x1b[Ag\x1b[10Ch\x1b[3Di\x1b[Hj"},
        {"scroll region", "\x1b[2;4r\x1b[4;1H1 one\r\n2 two\r\n3 three\r\n4 four\x1b[r\x1b[8;1Hend"},
        {"origin mode in a region", "\x1b[3;6r\x1b[?6h\x1b[2;3Hinside" + full + "\x1b[?6l\x1b[r"},
        {"autowrap off", "\x1b[?7l" + full + "overflow\x1b[?7h\r\n" + full + "wrap"},
        {"the alternate screen", "main\x1b[?1049h\x1b[Halt text\x1b[3;3Hmore\x1b[?1049lback"},
        {"colours and looks", "\x1b[1;31mred bold\x1b[0m plain \x1b[44mblue ground\x1b[0m"},
        {"line drawing in G0", "\x1b(0lqqk\x1b(B lqk \x1b(0x\x1b(Bx"},
        {"line drawing in G1, shifted out and in", "\x1b)0a\x0eqqq\x0fqqq"},
        {"line drawing in G2 by a locking shift", "\x1b*0\x1bnqq\x1b(Bqq"},
        {"a single shift", "\x1b*0\x1bNqqq\x1b+0\x1bOqq"},
        {"the British set", "\x1b(A#1 \x1b(B#2"},
        {"a set libvterm does not know", "\x1b(Z#q\x1b(Bq"},
        {"a full reset", "\x1b(0\x1b[4hqq\x1b" "cqq"},
        {"insert mode", "abcdef\x1b[1;2H\x1b[4hXY\x1b[4lZ"},
        {"insert mode second in a list", "abcdef\x1b[1;2H\x1b[20;4hXY\x1b[4;20lZ"},
        {"left and right margins", "\x1b[?69h\x1b[2;8s\x1b[1;3Habcdefghijkl\x1b[?69l"},
        {"double-width lines", "\x1b#6wide line text\r\n\x1b#3tall\r\n\x1b#5" + full + "narrow"},
        {"a window title, ended each way", "\x1b]0;title\x07" "a\x1b]2;t\x1b\\b\x1bP1$r\x1b\\c"},
        {"an escape inside a title", "\x1b]0;ab\x1b[31mred"},
        {"a shift inside a title", "\x1b)0\x1b]0;a\x0e" "b\x07q\x0fq"},
        {"a cancelled sequence", "\x1b[3\x18" "1mx\x1b(\x1a" "0q"},
        {"a leader in the middle", "\x1b[1?4habc"},
        {"a control inside a sequence", "\x1b[1\r;5Habc"},
        {"scrolling off the top", [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "line " + std::to_string(i) + " of text\r\n";
             return s;
         }()},
        {"deletes and inserts among text", "abcdefgh\x1b[1;3H\x1b[2P\x1b[2@xy\x1b[2;1Hline\x1b[L\x1b[M"},
    };
    constexpr int Rows = 8, Columns = 20;
    for (const auto& c : cases) {
        // Pieces of one byte cut each sequence and each multi-byte character at every place; the
        // last size feeds the output whole.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.output.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
            ScreenModel fast(Rows, Columns), parsed(Rows, Columns);
            // This has to come before the first piece, so that libvterm reads the output from the
            // start.
            parsed.ParseEverything();
            for (std::size_t at = 0; at < c.output.size(); at += piece) {
                // substr shortens the last piece when fewer bytes are left. With 10 bytes in
                // pieces of 7 it gives 7 and then 3.
                fast.Feed(std::string_view(c.output).substr(at, piece));
                parsed.Feed(std::string_view(c.output).substr(at, piece));
            }
            // A mismatch ends only the helper, so the remaining piece sizes and cases still run
            // and show which cuts matter.
            ExpectSameScreen(fast, parsed);
        }
    }
}

// Output made of pieces that move the text's state about, in a fixed
// pseudo-random order and cut anywhere: a mismatch names the output.
// VELKAR_MODEL_ROUNDS=N makes N outputs instead of 3000, for a longer hunt.
TEST(ScreenModel, PlainTextWrittenDirectlyHoldsOverMixedOutput) {
    // Several fragments are unfinished on purpose: a lone escape, or the first byte of a two-byte
    // character, joins with whatever comes next. Adding, removing or moving a fragment changes the
    // outputs the seed yields, so an output worth keeping belongs in the table of the test above.
    const std::string fragments[] = {
        "text ", "a longer run of plain text", std::string(23, 'w'), "\r\n", "\n", "\r", "\t", "\b",
        "\x1b[H", "\x1b[5;17H", "\x1b[3C", "\x1b[2D", "\x1b[A", "\x1b[K", "\x1b[2J", "\x1b[3@", "\x1b[2P", "\x1b[L",
        "\x1b[2;6r", "\x1b[r", "\x1b[?6h", "\x1b[?6l", "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b[1;4h",
        "\x1b[?69h\x1b[3;9s", "\x1b[?69l", "\x1b(0", "\x1b(B", "\x1b)0", "\x1b(A", "\x0e", "\x0f", "\x1bN", "\x1b*0",
        "\x1bn", "\x1b" "c", "\x1b#6", "\x1b#5", "\x1b" "7", "\x1b" "8", "\x1b[?1049h", "\x1b[?1049l", "\x1b[1;31m",
        "\x1b[0m", "\x1b]0;ti\x0etle\x07", "\x1b]2;x\x1b[1m", "\x1b_apc\x1b\\", "\x1b[1?4h", "\x18", "\x1b",
        Utf8(u8"ж"), Utf8(u8"中"), Utf8(u8"\u0301"), Utf8(u8"é"), "\xd0", "\x80", "\x7f",
    };
    constexpr int Rows = 6, Columns = 12;
    // The standard fixes the numbers mt19937 gives for a seed, and taking remainders keeps them
    // the same on each platform, which the library's distributions do not promise.
    std::mt19937 random(14);
    const int outputs = std::getenv("VELKAR_MODEL_ROUNDS") ? std::atoi(std::getenv("VELKAR_MODEL_ROUNDS")) : 3000;
    for (int n = 0; n < outputs; ++n) {
        std::string output;
        // From 1 to 24 fragments, so an output is never empty.
        const int count = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) output += fragments[random() % std::size(fragments)];
        const std::size_t piece = 1 + random() % 9;
        ScreenModel fast(Rows, Columns), parsed(Rows, Columns);
        parsed.ParseEverything();
        for (std::size_t at = 0; at < output.size(); at += piece) {
            fast.Feed(std::string_view(output).substr(at, piece));
            parsed.Feed(std::string_view(output).substr(at, piece));
        }
        // The output is printed with its control bytes escaped, so a failing one can be read and
        // copied, and the piece size tells how it was cut.
        SCOPED_TRACE(testing::PrintToString(output) + " in pieces of " + std::to_string(piece));
        ExpectSameScreen(fast, parsed);
        // Without this the loop would go on after a mismatch and bury the first failing output
        // under later ones.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
