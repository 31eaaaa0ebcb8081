// UpperCaseChar: the CaseTable's rows and the characters they leave alone.
#include <gtest/gtest.h>

#include "helpdb/format.h"

namespace {

TEST(CaseTable, UpperCasesLatinAndCyrillicOnly) {
    struct Case {
        std::uint8_t in, out;
    };
    static constexpr Case cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'0', '0'}, {0x00, 0x00},
        {0xA0, 0x80},  // а
        {0xAF, 0x8F},  // п
        {0xE0, 0x90},  // р
        {0xEF, 0x9F},  // я
        {0xF1, 0xF0},  // ё
        {0xF0, 0xF0},  // Ё
        {0xF2, 0xF2},  // Є
        {0xF3, 0xF3},  // є stays
        {0x80, 0x80}, {0x9F, 0x9F}, {0xB0, 0xB0}, {0xDF, 0xDF}, {0xFF, 0xFF},
    };
    for (const auto& c : cases) EXPECT_EQ(helpdb::UpperCaseChar(c.in), c.out) << std::hex << int(c.in);
}

}  // namespace
