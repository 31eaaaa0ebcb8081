// Hexadecimal digits read and written, and ASCII upper case: the edges of each
// range of digits and letters, and the bytes around them that are none.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "writer/ascii.h"

namespace {

struct Digit {
    char32_t c;
    std::optional<std::uint8_t> value;
};

constexpr Digit Digits[] = {
    {U'0', 0},  {U'9', 9},  {U'A', 10}, {U'F', 15},         {U'a', 10},          {U'f', 15},
    {U'/', {}}, {U':', {}}, {U'@', {}}, {U'G', {}},         {U'`', {}},          {U'g', {}},
    {U' ', {}}, {0, {}},    {U'Ａ', {}}, {U'0' + 0x100, {}}, {U'a' + 0x10000, {}},
};

TEST(Hex, DigitsOfEitherCaseAndNothingElse) {
    for (const Digit& d : Digits) EXPECT_EQ(writer::HexDigit(d.c), d.value) << "U+" << std::hex << static_cast<unsigned>(d.c);
}

TEST(Hex, ByteOfTwoDigitsNeedsBoth) {
    EXPECT_EQ(writer::HexByte(U'0', U'0'), 0x00);
    EXPECT_EQ(writer::HexByte(U'f', U'F'), 0xFF);
    EXPECT_EQ(writer::HexByte(U'1', U'a'), 0x1A);
    EXPECT_EQ(writer::HexByte(U'A', U'1'), 0xA1);
    EXPECT_EQ(writer::HexByte(U'g', U'0'), std::nullopt);
    EXPECT_EQ(writer::HexByte(U'0', U'g'), std::nullopt);
}

TEST(Hex, EveryByteReadsBackFromItsDigits) {
    for (unsigned b = 0; b < 256; ++b) {
        const std::string digits = writer::Hex2(static_cast<std::uint8_t>(b));
        ASSERT_EQ(digits.size(), 2u);
        EXPECT_EQ(digits, writer::AsciiUpper(digits)) << b;
        EXPECT_EQ(writer::HexByte(digits[0], digits[1]), b) << digits;
    }
}

TEST(AsciiUpper, OnlyLatinLettersChange) {
    EXPECT_EQ(writer::AsciiUpper("azAZ09`{@["), "AZAZ09`{@[");
    EXPECT_EQ(writer::AsciiUpper("stdio.src"), "STDIO.SRC");
    // Code page 866 and UTF-8 bytes above 7Fh are left alone.
    EXPECT_EQ(writer::AsciiUpper("\xA0\xE0\xD0\xB6"), "\xA0\xE0\xD0\xB6");
    EXPECT_EQ(writer::AsciiUpper(std::string_view("a\0b", 3)), std::string_view("A\0B", 3));
    EXPECT_EQ(writer::AsciiUpper('c'), 'C');
    EXPECT_EQ(writer::AsciiUpper('\xE3'), '\xE3');
}

}  // namespace
