// LoadSection and ExpandSection: stored and LZSS texts into the text region,
// chunked reads, the accent mark, and texts the file holds only in part.
#include "helpdb/helpdb_fixture.h"

#include <algorithm>

namespace {

using helpdbtest::HelpDb;
using rig::RawDataFile;
namespace work = core::work;
using Bytes = std::vector<std::uint8_t>;

class Section : public HelpDb {
protected:
    // Opens a file whose default section is `text` under `lengthWord`, puts
    // its descriptor at 1F40h as the lookup would, and loads it.
    bool Load(std::uint16_t lengthWord, const Bytes& text) {
        OpenHelp(RawDataFile(lengthWord, text));
        return LoadDefault();
    }
    bool LoadDefault() {
        Bytes head = pc.ReadFile("HELP.HLP");
        for (std::uint16_t i = 0; i < 6; ++i) core::WorkView().SetByte(work::Descriptor + i, head[i]);
        return helpdbtest::LoadSection();
    }
};

TEST_F(Section, ExpandsLzss) {
    struct Case {
        const char* what;
        std::uint16_t lengthWord;
        Bytes coded;
        std::string text;
    };
    const Case cases[] = {
        {"literal then a reference over it", 0x8004, {0x01, 'A', 0xEE, 0xF2}, "AAAAAA"},
        {"reference overlapping its output", 0x8005, {0x03, 'A', 'B', 0xEE, 0xF0}, "ABABA"},
        {"reference into the blank window", 0x8003, {0x00, 0x00, 0x00}, "   "},
        {"reference from the window on into the text", 0x8005, {0x03, 'A', 'B', 0xEC, 0xF1}, "AB  AB"},
        {"reference to the position about to be written: a window back", 0x8004, {0x01, 'A', 0xEF, 0xF0},
         "A   "},
        {"longest reference", 0x8003, {0x00, 0x00, 0x0F}, std::string(18, ' ')},
        {"reference cut off by the end", 0x8003, {0x01, 'A', 0xEE}, "A"},
        {"flag byte alone", 0x8001, {0xFF}, ""},
        {"no data", 0x8000, {}, ""},
        {"flags reloaded after eight items", 0x800B,
         {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01, 'i'}, "abcdefghi"},
        {"bit 14 is not looked at", 0xC004, {0x01, 'A', 0xEE, 0xF2}, "AAAAAA"},
        {"the length word counts what is used", 0x8002, {0x01, 'A', 0xEE, 0xF2}, "A"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(c.lengthWord, c.coded)) << c.what;
        EXPECT_EQ(Text(), c.text) << c.what;
        EXPECT_EQ(TextEnd(), work::TextStart + c.text.size() - 1) << c.what;
    }
}

TEST_F(Section, ReadsStoredTexts) {
    struct Case {
        const char* what;
        std::uint16_t lengthWord;
        std::string text;
    };
    const Case cases[] = {
        {"plain", 0x0003, "xyz"},
        {"empty", 0x0000, ""},
        {"bit 14 is not looked at", 0x4003, "xyz"},
        {"longest", 0x3FFF, std::string(0x3FFF, 'L')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(c.lengthWord, Bytes(c.text.begin(), c.text.end()))) << c.what;
        EXPECT_EQ(Text(), c.text) << c.what;
        EXPECT_EQ(TextEnd(), work::TextStart + c.text.size() - 1) << c.what;
    }
    EXPECT_EQ(TextEnd(), 0x6F3E);
}

TEST_F(Section, WriterTextsComeBackWhole) {
    // Repeats that compress, and noise that does not, over several chunks.
    std::string text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245 + 12345;
        text += char(0x20 + (seed >> 16) % 90);
    }
    for (int i = 0; i < 200; ++i) text += "LINE ";
    for (auto storage : {writer::Storage::Compressed, writer::Storage::Stored}) {
        OpenHelp(writer::BuildDataFile({.defaultText = text, .defaultStorage = storage, .sections = {}}));
        ASSERT_TRUE(LoadDefault());
        EXPECT_EQ(Text(), text);
    }
}

// Whatever the coded bytes say, the expansion gives what the writer's
// reference decoder gives, cut to the text region: coded bytes at random
// (references anywhere in the window, before and inside the text), and
// texts of several kinds as the writer codes them.
TEST_F(Section, ExpansionEqualsTheReferenceDecoder) {
    std::uint32_t seed = 2027;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    // `size` bytes, each from `pick`, coded by the writer.
    auto coded = [&](std::size_t size, auto pick) {
        Bytes t;
        while (t.size() < size) {
            const std::string piece = pick();
            t.insert(t.end(), piece.begin(), piece.end());
        }
        t.resize(size);
        return writer::LzssEncode(t);
    };
    const char* const words[] = {"the ", "file ", "descriptor ", "returns ", "        ", "\x04", "-1 ", "\x05link\x04"};
    auto word = [&] { return std::string(words[next() % 8]); };
    auto letter = [&] { return std::string(1, static_cast<char>('A' + next() % 26)); };
    auto blanksOrLetter = [&] { return next() < 200 ? std::string(" ") : std::string(1, static_cast<char>('a' + next() % 3)); };
    struct Case {
        const char* what;
        Bytes coded;
    };
    std::vector<Case> cases = {
        {"an empty text", coded(0, word)},
        {"prose", coded(15000, word)},
        {"runs of blanks and letters", coded(16384, blanksOrLetter)},
        {"random letters", coded(9000, letter)},
        {"a text longer than the region", coded(20000, word)},
    };
    for (std::size_t size : {40u, 700u, 3600u, 9000u}) {
        Bytes random(size);
        for (auto& b : random) b = next();
        cases.push_back({"coded bytes at random", random});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.coded.size()) + " coded bytes");
        Bytes expected = writer::LzssDecode(c.coded);
        if (expected.size() > helpdb::TextRegionSize) expected.resize(helpdb::TextRegionSize);
        // The first link mark among the first 16364 bytes becomes an accent.
        const std::size_t searched = std::min<std::size_t>(expected.size(), 0x3FEC);
        auto link = std::find(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(searched), helpdb::MarkLink);
        if (link != expected.begin() + static_cast<std::ptrdiff_t>(searched)) *link = helpdb::MarkAccent;
        ASSERT_TRUE(Load(static_cast<std::uint16_t>(0x8000 | c.coded.size()), c.coded));
        EXPECT_EQ(Text(), std::string(expected.begin(), expected.end()));
    }
}

// Past the first 4096 bytes the text region is not blanked at a load: a
// reference a whole window back takes the text's own byte there, never
// what an earlier text left.
TEST_F(Section, AReferenceAWholeWindowBackTakesTheTextsByte) {
    Bytes coded;
    std::string text;
    for (unsigned i = 0; i < helpdb::LzssWindowSize; ++i) {
        if (i % 8 == 0) coded.push_back(0xFF);
        text += static_cast<char>('a' + i % 26);
        coded.push_back(static_cast<std::uint8_t>(text.back()));
    }
    // Position FEEh, where the next byte goes and the first one went.
    coded.insert(coded.end(), {0x00, 0xEE, 0xF0});
    OpenHelp(RawDataFile(static_cast<std::uint16_t>(0x8000 | coded.size()), coded));
    for (std::uint16_t at = work::BlankFillEnd + 1; at < work::BlankFillEnd + 0x100; ++at) core::WorkView().SetByte(at, 'Z');
    ASSERT_TRUE(LoadDefault());
    const std::string loaded = Text();
    ASSERT_EQ(loaded.size(), text.size() + 3);
    EXPECT_EQ(loaded.substr(0, text.size()), text);
    EXPECT_EQ(loaded.substr(text.size()), "abc");
}

TEST_F(Section, CompressedInputIsReadInChunksOfTheBuffersSize) {
    struct Case {
        std::uint16_t coded;
        std::vector<std::uint32_t> reads;
    };
    static const Case cases[] = {
        {0, {}},
        {5, {5}},
        {0x0DBF, {0x0DBF}},
        {0x0DBF + 1, {0x0DBF, 1}},
        {2 * 0x0DBF, {0x0DBF, 0x0DBF}},
        {2 * 0x0DBF + 2, {0x0DBF, 0x0DBF, 2}},
    };
    for (const auto& c : cases) {
        // Groups of eight literals, which expand to less than the region.
        Bytes coded;
        while (coded.size() < c.coded) coded.push_back(coded.size() % 9 == 0 ? 0xFF : 'a' + coded.size() % 9);
        OpenHelp(RawDataFile(0x8000 | c.coded, coded));
        pc.controls.FileCalls().clear();
        ASSERT_TRUE(LoadDefault());
        EXPECT_EQ(ReadCounts(), c.reads) << c.coded;
        std::size_t literals = c.coded / 9 * 8 + (c.coded % 9 ? c.coded % 9 - 1 : 0);
        EXPECT_EQ(Text().size(), literals) << c.coded;
    }
}

TEST_F(Section, ExpansionStopsAtTheEndOfTheTextRegion) {
    // Groups of eight references of 18 blanks: 144 bytes each, 17280 in all.
    Bytes coded;
    for (int g = 0; g < 120; ++g) {
        coded.push_back(0x00);
        for (int i = 0; i < 8; ++i) coded.insert(coded.end(), {0x00, 0x0F});
    }
    OpenHelp(RawDataFile(0x8000 | coded.size(), coded));
    for (std::uint16_t at = work::InputBuffer; at < work::InputBuffer + work::InputBufferSize; ++at)
        core::WorkView().SetByte(at, 0x5A);
    ASSERT_TRUE(LoadDefault());
    EXPECT_EQ(TextEnd(), work::TextRegionEnd);
    EXPECT_EQ(Text(), std::string(work::TextRegionEnd - work::TextStart + 1, ' '));
    // The compressed input read so far is still in its buffer, untouched.
    std::string input = Work(work::InputBuffer, static_cast<std::uint16_t>(coded.size()));
    EXPECT_EQ(input, std::string(coded.begin(), coded.end()));
}

// A text that fills the region with the last byte of the first chunk: the
// expansion ends there and reads no further chunk, though the section has
// more coded bytes.
TEST_F(Section, AFullTextRegionEndsTheExpansionBeforeTheNextRead) {
    // 822 references of 18 blanks, one of 15, then 1573 literals: 16384
    // bytes from exactly 0DBFh coded ones; more literals follow.
    std::vector<Bytes> items(822, Bytes{0x00, 0x0F});
    items.push_back({0x00, 0x0C});
    items.insert(items.end(), 1573 + 800, Bytes{'x'});
    Bytes coded;
    std::size_t flagAt = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % 8 == 0) {
            flagAt = coded.size();
            coded.push_back(0);
        }
        if (items[i].size() == 1) coded[flagAt] = static_cast<std::uint8_t>(coded[flagAt] | (1u << (i % 8)));
        coded.insert(coded.end(), items[i].begin(), items[i].end());
    }
    OpenHelp(RawDataFile(static_cast<std::uint16_t>(0x8000 | coded.size()), coded));
    pc.controls.FileCalls().clear();
    ASSERT_TRUE(LoadDefault());
    EXPECT_EQ(ReadCounts(), std::vector<std::uint32_t>{work::InputBufferSize});
    EXPECT_EQ(TextEnd(), work::TextRegionEnd);
    EXPECT_EQ(Text(), std::string(822 * 18 + 15, ' ') + std::string(1573, 'x'));
}

TEST_F(Section, FirstLinkMarkInTheFirst16364BytesBecomesAnAccent) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const std::string ab = "\x05" "ABC\x04 and \x05" "DEF\x04";
    const Case cases[] = {
        {"first of two links", ab, "\x07" "ABC\x04 and \x05" "DEF\x04"},
        {"no link", "plain\x04", "plain\x04"},
        {"link at the last byte searched", std::string(0x3FEB, 'x') + "\x05", std::string(0x3FEB, 'x') + "\x07"},
        {"link just beyond", std::string(0x3FEC, 'x') + "\x05", std::string(0x3FEC, 'x') + "\x05"},
    };
    for (const auto& c : cases) {
        for (std::uint16_t storage : {0x0000, 0x8000}) {
            Bytes plain(c.text.begin(), c.text.end());
            Bytes coded = storage ? writer::LzssEncode(plain) : plain;
            ASSERT_TRUE(Load(static_cast<std::uint16_t>(storage | coded.size()), coded)) << c.what;
            EXPECT_EQ(Text(), c.shown) << c.what << (storage ? " compressed" : " stored");
        }
    }
}

TEST_F(Section, LoadingTwiceGivesTheSameText) {
    Bytes coded = writer::LzssEncode(Bytes(300, 'q'));
    OpenHelp(RawDataFile(0x8000 | coded.size(), coded));
    ASSERT_TRUE(LoadDefault());
    std::string first = Text();
    ASSERT_TRUE(LoadDefault());
    EXPECT_EQ(Text(), first);
    EXPECT_EQ(first, std::string(300, 'q'));
}

TEST_F(Section, ANewTextLeavesNothingOfTheLastInTheBlankedRegion) {
    OpenHelp(writer::BuildDataFile({.defaultText = std::string(3000, 'o'),
                                    .sections = {{"S", "short"}}}));
    ASSERT_TRUE(LoadDefault());
    SetName("S");
    ASSERT_TRUE(helpdbtest::LookUpName());
    EXPECT_EQ(Text(), "short");
    EXPECT_EQ(Work(work::TextStart + 5, 0x1000 - 5), std::string(0x1000 - 5, ' '));
}

TEST_F(Section, TextTheFileHoldsOnlyInPart) {
    struct Case {
        const char* what;
        std::uint16_t lengthWord;
        Bytes present;
        std::string text;
    };
    const Case cases[] = {
        {"stored", 0x0064, {'p', 'a', 'r', 't'}, "part"},
        {"stored, nothing there", 0x0010, {}, ""},
        {"compressed", 0x8008, {0x01, 'A', 0xEE, 0xF2}, "AAAAAA"},
        {"compressed, nothing there", 0x8040, {}, ""},
    };
    for (const auto& c : cases) {
        OpenHelp(RawDataFile(c.lengthWord, c.present));
        // Stale bytes of an earlier text in the input buffer must not show.
        for (std::uint16_t at = work::InputBuffer; at < work::InputBuffer + 0x100; ++at) core::WorkView().SetByte(at, 0xFF);
        ASSERT_TRUE(LoadDefault()) << c.what;
        EXPECT_EQ(Text(), c.text) << c.what;
    }
}

TEST_F(Section, FailedMoveChangesNothing) {
    ASSERT_TRUE(Load(0x0003, {'a', 'b', 'c'}));
    std::string before = Work(work::LzssWindow, 0x2000);
    pc.controls.FailNext(sim::FileOp::Seek, 1, "HELP.HLP");
    EXPECT_FALSE(LoadDefault());
    EXPECT_EQ(TextEnd(), helpdb::NoSection);
    EXPECT_EQ(Work(work::LzssWindow + 6, 0x2000 - 6), before.substr(6));
}

TEST_F(Section, ReadErrors) {
    // A stored text fails; a compressed one ends where the input did.
    OpenHelp(RawDataFile(0x0003, Bytes{'a', 'b', 'c'}));
    pc.controls.FailNext(sim::FileOp::Read, 1, "HELP.HLP");
    EXPECT_FALSE(LoadDefault());

    OpenHelp(RawDataFile(0x8004, Bytes{0x01, 'A', 0xEE, 0xF2}));
    pc.controls.FailNext(sim::FileOp::Read, 1, "HELP.HLP");
    ASSERT_TRUE(LoadDefault());
    EXPECT_EQ(TextEnd(), work::TextStart - 1);
}

}  // namespace
