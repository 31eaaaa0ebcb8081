// Where the program's output may be cut: never inside an escape sequence or
// a UTF-8 character, so that the viewer can draw between two pieces.
#include <gtest/gtest.h>

#include <string>

#include "host/monitor/output.h"

namespace {

TEST(CompleteLength, EndsOutsideSequencesAndCharacters) {
    struct Case {
        const char* bytes;
        std::size_t complete;
    };
    static constexpr Case cases[] = {
        {"plain text", 10},
        {"ab\x1b[31m", 7},
        {"ab\x1b[3", 2},
        {"ab\x1b[", 2},
        {"ab\x1b", 2},
        {"ab\x1b" "7", 4},             // ESC 7: whole
        {"ab\x1b(", 2},                // ESC ( waits for its final byte
        {"ab\x1b(B", 5},
        {"ab\x1b]0;title", 2},         // a title not yet ended
        {"ab\x1b]0;title\x07" "c", 13},
        {"ab\x1b]0;t\x1b\\", 9},      // ended by ESC backslash
        {"\x1b[1mab\xd0", 6},          // the first byte of a two-byte character
        {"ab\xe2\x94", 2},             // two of three
        {"ab\xe2\x94\x80", 5},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(host::monitor::CompleteLength(c.bytes), c.complete) << c.bytes;
}

TEST(CompleteLength, ASequenceLongerThanTheWindowIsPassedOn) {
    const std::string title = "\x1b]0;" + std::string(host::monitor::LongestHeldSequence, 't');
    EXPECT_EQ(host::monitor::CompleteLength(title), title.size());
}

}  // namespace
