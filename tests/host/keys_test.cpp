// Terminal key sequences turned into BIOS scan codes, characters and shift
// states, and the input that waits the Esc delay for a sequence's rest.
#include "host/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using host::DecodedKey;
using host::DecodeKey;
using Kind = DecodedKey::Kind;
constexpr std::uint8_t None = 0, Shift = sim::LeftShift, Ctrl = sim::CtrlHeld, Alt = sim::AltHeld;

struct Case {
    const char* name;
    std::string_view bytes;
    std::uint8_t scan, character, shift;
    std::size_t length;
};

// Whole sequences, decoded once the Esc delay has passed.
constexpr Case KeyCases[] = {
    {"up", "\x1b[A", 0x48, 0, None, 3},
    {"up in application mode", "\x1bOA", 0x48, 0, None, 3},
    {"down", "\x1b[B", 0x50, 0, None, 3},
    {"left", "\x1b[D", 0x4B, 0, None, 3},
    {"right", "\x1b[C", 0x4D, 0, None, 3},
    {"shift up keeps the plain code", "\x1b[1;2A", 0x48, 0, Shift, 6},
    {"ctrl left", "\x1b[1;5D", 0x73, 0, Ctrl, 6},
    {"ctrl right", "\x1b[1;5C", 0x74, 0, Ctrl, 6},
    {"alt up", "\x1b[1;3A", 0x98, 0, Alt, 6},
    {"alt up as esc then sequence", "\x1b\x1b[A", 0x98, 0, Alt, 4},
    {"home", "\x1b[H", 0x47, 0, None, 3},
    {"home vt220", "\x1b[1~", 0x47, 0, None, 4},
    {"home rxvt", "\x1b[7~", 0x47, 0, None, 4},
    {"end", "\x1b[F", 0x4F, 0, None, 3},
    {"end vt220", "\x1b[4~", 0x4F, 0, None, 4},
    {"page up", "\x1b[5~", 0x49, 0, None, 4},
    {"page down", "\x1b[6~", 0x51, 0, None, 4},
    {"ctrl page up", "\x1b[5;5~", 0x84, 0, Ctrl, 6},
    {"insert", "\x1b[2~", 0x52, 0, None, 4},
    {"delete", "\x1b[3~", 0x53, 0, None, 4},
    {"f1", "\x1bOP", 0x3B, 0, None, 3},
    {"f1 linux console", "\x1b[[A", 0x3B, 0, None, 4},
    {"f5 linux console", "\x1b[[E", 0x3F, 0, None, 4},
    {"f4", "\x1bOS", 0x3E, 0, None, 3},
    {"f5", "\x1b[15~", 0x3F, 0, None, 5},
    {"f8", "\x1b[19~", 0x42, 0, None, 5},
    {"f9", "\x1b[20~", 0x43, 0, None, 5},
    {"f10", "\x1b[21~", 0x44, 0, None, 5},
    {"shift f1", "\x1b[1;2P", 0x54, 0, Shift, 6},
    {"shift f1 old form", "\x1bO2P", 0x54, 0, Shift, 4},
    {"shift f10", "\x1b[21;2~", 0x5D, 0, Shift, 7},
    {"ctrl f1", "\x1b[1;5P", 0x5E, 0, Ctrl, 6},
    {"ctrl f1 rxvt", "\x1b[11^", 0x5E, 0, Ctrl, 5},
    {"ctrl f10", "\x1b[21;5~", 0x67, 0, Ctrl, 7},
    {"alt f1", "\x1b[1;3P", 0x68, 0, Alt, 6},
    {"alt f8", "\x1b[19;3~", 0x6F, 0, Alt, 7},
    {"alt f10", "\x1b[21;3~", 0x71, 0, Alt, 7},
    {"esc alone", "\x1b", 0x01, 0x1B, None, 1},
    {"two escs are two esc keys", "\x1b\x1b", 0x01, 0x1B, None, 1},
    {"enter", "\r", 0x1C, 0x0D, None, 1},
    {"ctrl enter sends line feed", "\n", 0x1C, 0x0A, Ctrl, 1},
    {"ctrl enter in csi u", "\x1b[13;5u", 0x1C, 0x0A, Ctrl, 7},
    {"ctrl enter in modify-other-keys", "\x1b[27;5;13~", 0x1C, 0x0A, Ctrl, 10},
    {"keypad enter", "\x1bOM", 0x1C, 0x0D, None, 3},
    {"backspace", "\x7f", 0x0E, 0x08, None, 1},
    {"backspace as ctrl h", "\b", 0x0E, 0x08, None, 1},
    {"tab", "\t", 0x0F, 0x09, None, 1},
    {"shift tab", "\x1b[Z", 0x0F, 0x00, Shift, 3},
    {"letter", "a", 0x1E, 'a', None, 1},
    {"capital letter", "A", 0x1E, 'A', Shift, 1},
    {"digit", "1", 0x02, '1', None, 1},
    {"shifted digit", "!", 0x02, '!', Shift, 1},
    {"slash", "/", 0x35, '/', None, 1},
    {"question mark", "?", 0x35, '?', Shift, 1},
    {"blank", " ", 0x39, ' ', None, 1},
    {"backslash", "\\", 0x2B, '\\', None, 1},
    {"tilde", "~", 0x29, '~', Shift, 1},
    {"ctrl c is a key", "\x03", 0x2E, 0x03, Ctrl, 1},
    {"ctrl a", "\x01", 0x1E, 0x01, Ctrl, 1},
    {"ctrl s", "\x13", 0x1F, 0x13, Ctrl, 1},
    {"ctrl backslash", "\x1c", 0x2B, 0x1C, Ctrl, 1},
    {"alt letter", "\x1bx", 0x2D, 0, Alt, 2},
    {"alt slash, the default hot key", "\x1b/", 0x35, 0, Alt, 2},
    {"alt digit has a code of its own", "\x1b" "1", 0x78, 0, Alt, 2},
    {"alt equals", "\x1b=", 0x83, 0, Alt, 2},
    {"alt ctrl letter", "\x1b\x01", 0x1E, 0, Alt | Ctrl, 2},
    {"cyrillic short i", "\xd0\xb9", 0x10, 0xA9, None, 2},
    {"cyrillic capital short i", "\xd0\x99", 0x10, 0x89, Shift, 2},
    {"cyrillic ef", "\xd1\x84", 0x1E, 0xE4, None, 2},
    {"cyrillic capital zhe", "\xd0\x96", 0x27, 0x86, Shift, 2},
    {"cyrillic yo", "\xd1\x91", 0x29, 0xF1, None, 2},
    {"cyrillic capital yo", "\xd0\x81", 0x29, 0xF0, Shift, 2},
    {"alt cyrillic", "\x1b\xd0\xb9", 0x10, 0, Alt, 3},
    {"numero sign has no key", "\xe2\x84\x96", 0x00, 0xFC, None, 3},
    {"only the first key is taken", "\x1b[Ax", 0x48, 0, None, 3},
};

class KeyTable : public testing::TestWithParam<Case> {};

TEST_P(KeyTable, GivesBiosCodes) {
    const Case& c = GetParam();
    DecodedKey d = DecodeKey(c.bytes, false);
    ASSERT_EQ(d.kind, Kind::Key);
    EXPECT_EQ(d.key.scan, c.scan);
    EXPECT_EQ(d.key.character, c.character);
    EXPECT_EQ(d.key.shift, c.shift);
    EXPECT_EQ(d.length, c.length);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(KeyCases), CaseName);

struct OtherCase {
    std::string_view bytes;
    bool moreMayCome;
    Kind kind;
    std::size_t length;  // for kinds that take bytes
};

constexpr OtherCase OtherCases[] = {
    {"\x1b", true, Kind::Incomplete, 0},         // may be the start of a sequence
    {"\x1b[", true, Kind::Incomplete, 0},
    {"\x1b[1;5", true, Kind::Incomplete, 0},
    {"\x1bO", true, Kind::Incomplete, 0},
    {"\xd0", true, Kind::Incomplete, 0},         // half a Cyrillic letter
    {"\x1a", false, Kind::Suspend, 1},           // Ctrl+Z
    {"\x1b[<0;10;5M", false, Kind::Ignored, 10}, // a mouse report
    {"\x1b[I", false, Kind::Ignored, 3},         // focus
    {"\x1b[99~", false, Kind::Ignored, 5},       // no such key
    {"\xe2\x82\xac", false, Kind::Ignored, 3},   // the euro sign: not in code page 866
    {"\xc0\xaf", false, Kind::Ignored, 1},       // an overlong slash is no key
    {"\xd0", false, Kind::Ignored, 1},           // cut off for good
    {"\x1b[200~", false, Kind::Ignored, 6},      // pasting begins
};

TEST(KeyDecoding, WaitsSuspendsOrSkips) {
    for (const auto& c : OtherCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        DecodedKey d = DecodeKey(c.bytes, c.moreMayCome);
        EXPECT_EQ(d.kind, c.kind);
        if (c.kind != Kind::Incomplete) {
            EXPECT_EQ(d.length, c.length);
        }
    }
}

// The terminal's answers: whether it knows side margins (usable when set or
// reset, for good or not; not when reset for good, 4, or not known, 0;
// another mode's answer is no answer), and what it is.
TEST(KeyDecoding, TheTerminalsAnswersAreNoKeys) {
    struct Answer {
        std::string_view bytes;
        Kind kind;
        bool keeps;
    };
    constexpr Answer answers[] = {
        {"\x1b[?69;1$y", Kind::Margins, true},  {"\x1b[?69;2$y", Kind::Margins, true},
        {"\x1b[?69;3$y", Kind::Margins, true},   {"\x1b[?69;4$y", Kind::Margins, false},
        {"\x1b[?69;0$y", Kind::Margins, false},
        {"\x1b[?69;5$y", Kind::Margins, false}, {"\x1b[?25;1$y", Kind::Answer, false},
        {"\x1b[69;1$y", Kind::Answer, false},   // an ANSI mode's, not the private one
        // What the terminal is, the answer that comes last.
        {"\x1b[?1;2c", Kind::Attributes, false}, {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", Kind::Attributes, false},
        // Answers to programs' questions.
        {"\x1b[>0;276;0c", Kind::Answer, false},      // what the terminal is, the secondary answer
        {"\x1b[0n", Kind::Answer, false},             // the terminal is well
        {"\x1b[?997;1n", Kind::Answer, false},        // a private state
        {"\x1b[12;40R", Kind::Answer, false},         // where the cursor is
        {"\x1b[?12;40;1R", Kind::Answer, false},      // and on which page
        {"\x1b[8;24;80t", Kind::Answer, false},       // the window's size
        {"\x1b[2;1;1;112;112;1;0x", Kind::Answer, false},
        {"\x1b[?1u", Kind::Answer, false},            // the keyboard's flags
        {"\x1b]11;rgb:0000/0000/0000\x07", Kind::Answer, false},  // a colour, ended by BEL
        {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\", Kind::Answer, false},  // and by ST
        {"\x1bP1$r0m\x1b\\", Kind::Answer, false},       // a setting
        {"\x1bP>|term(1.0)\x1b\\", Kind::Answer, false}, // the terminal's name and version
        {"\x1b_Gi=1;OK\x1b\\", Kind::Answer, false},     // a picture's
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(testing::PrintToString(std::string(a.bytes)));
        const DecodedKey d = DecodeKey(a.bytes, false);
        EXPECT_EQ(d.kind, a.kind);
        EXPECT_EQ(d.keepsMargins, a.keeps);
        EXPECT_EQ(d.length, a.bytes.size());
    }
    EXPECT_EQ(DecodeKey("\x1b[?69;2$", true).kind, Kind::Incomplete);
    EXPECT_EQ(DecodeKey("\x1b]11;rgb:00", true).kind, Kind::Incomplete);
    EXPECT_EQ(DecodeKey("\x1bP1$r0m\x1b", true).kind, Kind::Incomplete);
}

// What looks like the start of a string but holds a key is Alt with a key,
// and so is a string whose end never came; the row 1 of a position report
// is F3 with a modifier as well.
TEST(KeyDecoding, KeysThatStartLikeAnAnswerAreKeys) {
    struct Case {
        std::string_view bytes;
        std::uint8_t scan;
        std::size_t length;
    };
    constexpr Case cases[] = {
        {"\x1b]", 0x1B, 2},           // Alt+]
        {"\x1b]ab", 0x1B, 2},         // its end never came
        {"\x1b]a\r", 0x1B, 2},        // Alt+], a, Enter
        {"\x1b]\x1b[A", 0x1B, 2},     // Alt+], Up
        {"\x1bPx", 0x19, 2},          // Alt+P
        {"\x1b_", 0x82, 2},           // Alt+_ (Alt with the digit row has codes of its own)
        {"\x1b[1;5R", 0x60, 6},       // Ctrl+F3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const DecodedKey d = DecodeKey(c.bytes, false);
        EXPECT_EQ(d.kind, Kind::Key);
        EXPECT_EQ(d.key.scan, c.scan);
        EXPECT_EQ(d.length, c.length);
    }
    EXPECT_TRUE(host::MayBePositionReport("\x1b[1;5R"));
    EXPECT_TRUE(host::MayBePositionReport("\x1b[1;120R"));
    EXPECT_FALSE(host::MayBePositionReport("\x1b[1;R"));
    EXPECT_FALSE(host::MayBePositionReport("\x1b[15;5R"));
    EXPECT_FALSE(host::MayBePositionReport("\x1b[1;5~"));
}

TEST(KeyDecoding, StreamOfKeysComesOutInOrder) {
    std::string stream = "\x1b[B\rab\x1b[21~\x1b";
    std::vector<std::uint8_t> scans;
    while (!stream.empty()) {
        DecodedKey d = DecodeKey(stream, false);
        ASSERT_EQ(d.kind, Kind::Key);
        ASSERT_GT(d.length, 0u);
        scans.push_back(d.key.scan);
        stream.erase(0, d.length);
    }
    EXPECT_EQ(scans, (std::vector<std::uint8_t>{0x50, 0x1C, 0x1E, 0x30, 0x44, 0x01}));
}

TEST(KeyDecoding, EveryPrintableCharacterHasAKey) {
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        auto key = host::KeyForCharacter(c);
        ASSERT_TRUE(key) << static_cast<char>(c);
        EXPECT_NE(key->scan, 0) << static_cast<char>(c);
        EXPECT_EQ(key->character, c);
    }
    // Each key carries two characters at most: no scan code serves a third.
    std::map<std::uint8_t, int> perScan;
    for (char32_t c = 0x20; c < 0x7F; ++c) ++perScan[host::KeyForCharacter(c)->scan];
    for (auto [scan, count] : perScan) EXPECT_LE(count, scan == 0x39 ? 1 : 2) << int(scan);
}

TEST(KeyDecoding, EveryCyrillicLetterIsOnTheRussianLayout) {
    // а..я, А..Я, ё, Ё: each has a key, lower and upper case on the same one.
    for (char32_t lower = U'а'; lower <= U'я'; ++lower) {
        auto small = host::KeyForCharacter(lower), capital = host::KeyForCharacter(lower - 0x20);
        ASSERT_TRUE(small && capital);
        EXPECT_NE(small->scan, 0);
        EXPECT_EQ(small->scan, capital->scan);
        EXPECT_EQ(small->shift, 0);
        EXPECT_EQ(capital->shift, sim::LeftShift);
    }
}

// A key typed under a single-byte locale is the same PC key as in UTF-8,
// Alt with it too; the C locale reads what its set lacks as UTF-8.
TEST(KeyDecoding, CyrillicKeysAreTheSameInEveryLocale) {
    struct Case {
        const char* set;
        std::string_view bytes, utf8;
    };
    static constexpr Case cases[] = {
        {"KOI8-R", "\xca", "\xd0\xb9"},          // й
        {"KOI8-R", "\xe6", "\xd0\xa4"},          // Ф
        {"KOI8-R", "\xb3", "\xd0\x81"},          // Ё
        {"KOI8-R", "\x1b\xca", "\x1b\xd0\xb9"},  // Alt+й
        {"CP1251", "\xe9", "\xd0\xb9"},
        {"ISO-8859-5", "\xd9", "\xd0\xb9"},
        {"IBM866", "\xa9", "\xd0\xb9"},
        {"ANSI_X3.4-1968", "\xd0\xb9", "\xd0\xb9"},
    };
    const host::Charset utf8;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << testing::PrintToString(std::string(c.bytes)));
        const DecodedKey there = DecodeKey(c.bytes, false, host::Charset(c.set)), here = DecodeKey(c.utf8, false, utf8);
        ASSERT_EQ(there.kind, Kind::Key);
        EXPECT_EQ(there.length, c.bytes.size());
        EXPECT_EQ(there.key.scan, here.key.scan);
        EXPECT_EQ(there.key.character, here.key.character);
        EXPECT_EQ(there.key.shift, here.key.shift);
    }
}

// A lone Esc waits for its rest, once; with no delay the next look finds the
// delay passed. Keys come off one at a time with the bytes each took.
TEST(KeyInput, LoneEscWaitsOnceThenIsTheEscKey) {
    host::KeyInput input;
    input.escDelay = std::chrono::milliseconds(0);
    input.bytes = "\x1b";
    DecodedKey d;
    std::string taken = "old";
    EXPECT_FALSE(input.Next(d, &taken));
    EXPECT_TRUE(input.WaitingForRest());
    EXPECT_EQ(input.bytes, "\x1b");
    EXPECT_EQ(taken, "old");
    ASSERT_TRUE(input.Next(d, &taken));
    EXPECT_EQ(d.kind, Kind::Key);
    EXPECT_EQ(d.key.scan, 0x01);
    EXPECT_EQ(taken, "\x1b");
    EXPECT_FALSE(input.WaitingForRest());
    EXPECT_EQ(input.bytes, "");

    input.bytes = "\x1b[Aq";
    ASSERT_TRUE(input.Next(d, &taken));
    EXPECT_EQ(d.key.scan, 0x48);
    EXPECT_EQ(taken, "\x1b[A");
    EXPECT_EQ(input.bytes, "q");
}

}  // namespace
