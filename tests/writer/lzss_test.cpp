// LZSS coding: round trips over many inputs, the coded form the viewer expands.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>
#include <string>

#include "writer/writer.h"

namespace {

using writer::Bytes;

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

void ExpectRoundTrip(const Bytes& text, const std::string& what) {
    Bytes coded = writer::LzssEncode(text);
    ASSERT_EQ(writer::LzssDecode(coded), text) << what;
}

// Random bytes, a small alphabet, and help-like text with marks and line ends.
Bytes Generate(std::mt19937& rng, unsigned kind, std::size_t size) {
    static constexpr std::string_view words[] = {"FOPEN", "file", " ", "  ", "\r", "\x05" "FCLOSE\x04",
                                                 "\x07" "Note\x04", "the ", "stream", "\x08" "41", "----"};
    Bytes out;
    while (out.size() < size) {
        switch (kind) {
        case 0: out.push_back(static_cast<std::uint8_t>(rng())); break;
        case 1: out.push_back(static_cast<std::uint8_t>('a' + rng() % 3)); break;
        case 2: {
            auto w = words[rng() % std::size(words)];
            out.insert(out.end(), w.begin(), w.end());
            break;
        }
        default: out.insert(out.end(), 1 + rng() % 40, static_cast<std::uint8_t>(rng() % 2 ? ' ' : 'x'));
        }
    }
    out.resize(size);
    return out;
}

TEST(Lzss, RoundTripsRandomAndTextLikeInputs) {
    std::mt19937 rng(866);
    for (int round = 0; round < 300; ++round) {
        unsigned kind = round % 4;
        std::size_t size = rng() % (round < 200 ? 300 : 6000);
        ExpectRoundTrip(Generate(rng, kind, size), "kind " + std::to_string(kind) + " size " + std::to_string(size));
    }
}

TEST(Lzss, RoundTripsTheSizesThatMatter) {
    std::mt19937 rng(1);
    static constexpr std::size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 4095, 4096, 4097, 0x3FFF, 16384, 20000};
    for (std::size_t size : sizes)
        for (unsigned kind = 0; kind < 4; ++kind)
            ExpectRoundTrip(Generate(rng, kind, size), "kind " + std::to_string(kind) + " size " + std::to_string(size));
}

TEST(Lzss, LongRunsAndBlanksCodeShortly) {
    struct Case {
        std::string text;
        std::size_t maxCoded;
    };
    // A run costs one literal and a reference per 18 bytes; blanks need no
    // literal at all, since the window starts full of them.
    const Case cases[] = {
        {std::string(16384, 'A'), 1 + 1 + 2 * (16384 / 18 + 1) + 16384 / 18 / 8 + 2},
        {std::string(16384, ' '), 2 * (16384 / 18 + 1) + 16384 / 18 / 8 + 2},
        {std::string(18, ' '), 3},
        {std::string(3, ' '), 3},
    };
    for (const Case& c : cases) {
        Bytes coded = writer::LzssEncode(Of(c.text));
        EXPECT_LE(coded.size(), c.maxCoded) << c.text.size() << " x '" << c.text[0] << "'";
        EXPECT_EQ(writer::LzssDecode(coded), Of(c.text));
    }
}

TEST(Lzss, LeadingBlanksAreTakenFromTheInitialWindow) {
    // Blanks at the very start can only come from the window's initial
    // blanks; a reference must be the first item.
    Bytes text = Of("      x");
    Bytes coded = writer::LzssEncode(text);
    ASSERT_GE(coded.size(), 3u);
    EXPECT_EQ(coded[0] & 1, 0) << "first item is a reference";
    EXPECT_EQ(writer::LzssDecode(coded), text);
}

TEST(Lzss, DecodesTheViewersExamples) {
    struct Case {
        Bytes coded;
        std::string text;
    };
    const Case cases[] = {
        {{0x01, 0x41, 0xEE, 0xF2}, "AAAAAA"},           // a reference overlapping its own output
        {{0x03, 0x41, 0x42, 0xEE, 0xF0}, "ABABA"},
        {{0x00, 0x00, 0x00}, "   "},                     // a reference into the untouched blanks
        {{0x01, 0x41, 0xEE}, "A"},                       // a reference cut off by the end
        {{0xFF}, ""},                                    // a flag byte with nothing after it
    };
    for (const Case& c : cases) EXPECT_EQ(writer::LzssDecode(c.coded), Of(c.text));
}

// The coded size when every position gets its longest match, found by trying
// every place of the window (the 4096 blanks before the text included), and
// the same cheapest parse: 9 bits a literal, 17 a reference.
std::size_t BestCodedSize(const Bytes& text) {
    constexpr std::size_t Window = 4096, MaxMatch = 18, MinMatch = 3;
    Bytes stream;
    stream.reserve(Window + text.size());
    stream.resize(Window, ' ');
    stream.insert(stream.end(), text.begin(), text.end());
    const std::size_t n = text.size();
    std::vector<std::size_t> longest(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t cur = Window + i, limit = std::min(MaxMatch, n - i);
        for (std::size_t cand = cur - Window; cand < cur; ++cand) {
            std::size_t k = 0;
            while (k < limit && stream[cand + k] == stream[cur + k]) ++k;
            longest[i] = std::max(longest[i], k);
        }
    }
    std::vector<std::size_t> bits(n + 1, 0), items(n + 1, 0), refs(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        bits[i] = 9 + bits[i + 1];
        items[i] = 1 + items[i + 1];
        refs[i] = refs[i + 1];
        for (std::size_t k = MinMatch; k <= longest[i]; ++k)
            if (17 + bits[i + k] < bits[i]) {
                bits[i] = 17 + bits[i + k];
                items[i] = 1 + items[i + k];
                refs[i] = 1 + refs[i + k];
            }
    }
    const std::size_t literals = items[0] - refs[0];
    return literals + 2 * refs[0] + (items[0] + 7) / 8;
}

// Indented text, as manual pages are: runs of blanks of a few lengths, then
// words, and rules of dashes.
Bytes Indented(std::mt19937& rng, std::size_t size) {
    static constexpr std::string_view words[] = {"file ", "the ", "stream ", "--all ", "of ", "FOPEN "};
    Bytes out;
    while (out.size() < size) {
        out.insert(out.end(), std::size_t{7} * (1 + rng() % 3), ' ');
        if (rng() % 9 == 0) out.insert(out.end(), 3 + rng() % 30, '-');
        for (unsigned w = rng() % 8; w > 0; --w) {
            auto word = words[rng() % std::size(words)];
            out.insert(out.end(), word.begin(), word.end());
        }
        out.push_back('\r');
    }
    out.resize(size);
    return out;
}

TEST(Lzss, CodesAsShortlyAsTheLongestMatchAtEveryPosition) {
    std::mt19937 rng(2);
    for (int round = 0; round < 12; ++round) {
        const std::size_t size = 50 + rng() % 900;
        const Bytes text = round % 3 == 0 ? Generate(rng, 3, size) : round % 3 == 1 ? Indented(rng, size)
                                                                                 : Generate(rng, 2, size);
        const Bytes coded = writer::LzssEncode(text);
        EXPECT_EQ(coded.size(), BestCodedSize(text)) << "round " << round;
        EXPECT_EQ(writer::LzssDecode(coded), text) << "round " << round;
    }
}

TEST(Lzss, CompressesHelpTextWell) {
    std::mt19937 rng(7);
    Bytes text = Generate(rng, 2, 12000);
    EXPECT_LT(writer::LzssEncode(text).size(), text.size() / 3);
}

}  // namespace
