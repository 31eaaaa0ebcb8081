// UTF-8 decoding, the one decoder of every input: what is a character and
// what is refused; and the stand-ins for typographic characters.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "writer/cp866.h"

namespace {

// Checks the UTF-8 decoder and the character tables of cp866, by tables of cases and by sweeps
// over whole ranges. Sequences drives DecodeUtf8 and NextUtf8 through the edges of each sequence
// length. The typographic tests divide characters that have no byte into those replaced without
// asking, from NearestTypographic, and those merely proposed, from Suggestion, with StandIn
// covering both. The last tests hold FromUnicode against Glyph in both directions, so the two
// tables have to be changed together.
struct Sequence {
    const char* what;
    std::string_view bytes;
    std::optional<char32_t> decoded;
    // A refused sequence moves the index by one byte, whatever length its lead promises, so
    // decoding goes on at the very next byte. For a character it is the full length: D0 96 gives
    // 10h * 40h + 16h = 416h and an advance of 2.
    std::size_t advance;
};

constexpr Sequence Sequences[] = {
    {"ASCII", "A", U'A', 1},
    {"last of one byte", "\x7F", U'\x7F', 1},
    {"first of two bytes", "\xC2\x80", U'\u0080', 2},
    {"Cyrillic", "\xD0\x96", U'Ж', 2},
    {"last of two bytes", "\xDF\xBF", U'\u07FF', 2},
    {"first of three bytes", "\xE0\xA0\x80", U'\u0800', 3},
    {"last before the surrogates", "\xED\x9F\xBF", U'\uD7FF', 3},
    {"first after the surrogates", "\xEE\x80\x80", U'\uE000', 3},
    {"last of three bytes", "\xEF\xBF\xBF", U'\uFFFF', 3},
    {"first of four bytes", "\xF0\x90\x80\x80", U'\U00010000', 4},
    {"last character", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    {"overlong slash", "\xC0\xAF", std::nullopt, 1},
    {"overlong bracket", "\xC1\x9B", std::nullopt, 1},
    {"overlong zero", "\xC0\x80", std::nullopt, 1},
    {"overlong in three bytes", "\xE0\x80\xAF", std::nullopt, 1},
    {"overlong in four bytes", "\xF0\x80\x80\xAF", std::nullopt, 1},
    {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", std::nullopt, 1},
    {"first surrogate", "\xED\xA0\x80", std::nullopt, 1},
    {"last surrogate", "\xED\xBF\xBF", std::nullopt, 1},
    {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 1},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt, 1},
    {"byte FF", "\xFF", std::nullopt, 1},
    {"lone continuation", "\x80", std::nullopt, 1},
    {"cut off", "\xE2\x82", std::nullopt, 1},
    {"continuation missing", "\xE2\x41\x42", std::nullopt, 1},
};

TEST(Utf8, DecodesCharactersAndRefusesEveryBadForm) {
    for (const Sequence& s : Sequences) {
        std::size_t i = 0;
        EXPECT_EQ(cp866::DecodeUtf8(s.bytes, i), s.decoded) << s.what;
        EXPECT_EQ(i, s.advance) << s.what;
        // The first call has moved the index, so it is set back for NextUtf8 to read the same
        // bytes. That one reports a refusal as U+FFFD instead of no value.
        i = 0;
        EXPECT_EQ(cp866::NextUtf8(s.bytes, i), s.decoded.value_or(U'\uFFFD')) << s.what;
    }
}

TEST(Utf8, CodePage866TextStopsAtTheFirstBadSequence) {
    // Neither text below gives 99, so a 2 or a 0 proves that the offset was set. It counts bytes
    // from 0: C0 comes after a and b.
    std::size_t bad = 99;
    EXPECT_FALSE(cp866::FromUtf8("ab\xC0\xAFh", &bad));
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(cp866::FromUtf8("\xED\xA0\x80", &bad));
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(cp866::FromUtf8("/h"), "/h");
}

TEST(Typographic, StandsInForWhatCodePage866Lacks) {
    struct Case {
        char32_t c;
        std::string_view with;
    };
    constexpr Case cases[] = {
        {U'«', "\""}, {U'»', "\""}, {U'„', "\""}, {U'“', "\""}, {U'”', "\""}, {U'—', "-"},
        {U'–', "-"},  {U'…', "..."}, {U'’', "'"}, {U'‘', "'"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(cp866::FromUnicode(c.c)) << unsigned(c.c);
        EXPECT_EQ(cp866::NearestTypographic(c.c), c.with) << unsigned(c.c);
    }
    // The no-break space is code page 866's own FFh; letters need no stand-in.
    EXPECT_EQ(cp866::FromUnicode(U'\u00A0'), 0xFF);
    EXPECT_EQ(cp866::NearestTypographic(U'\u00A0'), "");
    EXPECT_EQ(cp866::NearestTypographic(U'я'), "");
    // Others are only suggested.
    EXPECT_EQ(cp866::NearestTypographic(U'€'), "");
    EXPECT_EQ(cp866::Suggestion(U'€'), "EUR");
    EXPECT_EQ(cp866::Suggestion(U'−'), "-");
    EXPECT_EQ(cp866::Suggestion(U'\U0001F600'), "");
}

// Text without an author to ask (man pages) takes both kinds.
TEST(Typographic, StandInsForTextWithoutAnAuthorAreBothKinds) {
    struct Case {
        char32_t c;
        std::string_view with;
        bool written;  // by the compiler without asking
    };
    constexpr Case cases[] = {
        {U'—', "-", true},    {U'…', "...", true}, {U'«', "\"", true},  {U'‐', "-", false},  {U'′', "'", false},
        {U'≤', "<=", false},  {U'≥', ">=", false}, {U'∗', "*", false},  {U'⟨', "<", false},  {U'⟩', ">", false},
        {U'é', "e", false},   {U'ü', "u", false},  {U'ß', "ss", false}, {U'©', "(c)", false}, {U'´', "'", false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(cp866::FromUnicode(c.c)) << unsigned(c.c);
        // The two kinds must not overlap: ≤ has <= both as its StandIn and as its Suggestion,
        // while NearestTypographic stays empty for it.
        EXPECT_EQ(cp866::StandIn(c.c), c.with) << unsigned(c.c);
        EXPECT_EQ(cp866::NearestTypographic(c.c), c.written ? c.with : "") << unsigned(c.c);
        EXPECT_EQ(cp866::Suggestion(c.c), c.written ? "" : c.with) << unsigned(c.c);
    }
    // Characters of code page 866 need none; the PC's glyph stands for itself.
    for (char32_t c : {U'•', U'·', U'я', U'\u00A0'}) {
        EXPECT_TRUE(cp866::FromUnicode(c)) << unsigned(c);
        EXPECT_EQ(cp866::StandIn(c), "") << unsigned(c);
    }
    EXPECT_EQ(cp866::StandIn(U'中'), "");
}

TEST(CodePage866, EveryByteComesBackFromItsGlyph) {
    // Byte 7Fh takes part although the character U+007F has no byte, so its glyph must be another
    // character. The loop starts at 1, as U+0000 has no byte either.
    for (unsigned b = 1; b < 256; ++b) {
        if (b == 0x20) continue;
        EXPECT_EQ(cp866::FromUnicode(cp866::Glyph(static_cast<std::uint8_t>(b))), b) << b;
    }
}

// No other character of any plane has a byte: the table's pages share no
// character between them.
TEST(CodePage866, OnlyTheGlyphsAndTheirOtherFormsHaveAByte) {
    // These have a byte and are accepted beside the glyphs. In a set, a character that turns up
    // twice still counts once, which the comparison of sizes at the end needs.
    std::set<char32_t> known = {U'►', U'◄', U'\t'};
    for (unsigned b = 1; b < 256; ++b) known.insert(cp866::Glyph(static_cast<std::uint8_t>(b)));
    std::size_t mapped = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (cp866::FromUnicode(c)) {
            ++mapped;
            EXPECT_TRUE(known.count(c)) << unsigned(c);
        }
    // Each mapped character was looked up in known, so equal counts mean that no character of
    // known lacks a byte either.
    EXPECT_EQ(mapped, known.size());
}

// The byte of a character that is no glyph of a byte, or none.
TEST(CodePage866, CharactersBesideTheGlyphs) {
    struct Case {
        char32_t c;
        std::optional<std::uint8_t> byte;
    };
    const Case cases[] = {
        {U'►', 0x10},   {U'◄', 0x11},          {U'\t', 0x09},         {U'A', 'A'},
        {U'~', '~'},    {U'\0', std::nullopt}, {U'\x7F', std::nullopt}, {U'\uFFFF', std::nullopt},
        {U'\U0001F600', std::nullopt},          {U'\U0010FFFF', std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cp866::FromUnicode(c.c), c.byte) << unsigned(c.c);
}

}  // namespace
