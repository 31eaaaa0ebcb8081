// The data file's layout: descriptor, name tree, texts, the choice of storage
// and what the format cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <sched.h>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace {

using writer::Bytes;
using writer::Storage;

// Builds data files in memory and reads them back by byte offset. A file starts with the default
// text's descriptor, a four-byte position and a two-byte length word; nodes of 15 bytes follow,
// each with a character, a descriptor, and the offsets of its sibling at 7 and its child at 11;
// the texts come last. Word and Long read the little-endian numbers by which the tests walk the
// name tree, without checking bounds. BuildDataFile makes a file in one call, DataFileBuilder
// section by section up to Finish, and several tests hold two ways of building against each other.
std::uint16_t Word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
// The low word comes first. The high one is widened to 32 unsigned bits before the shift, which
// would otherwise be done in a signed int.
std::uint32_t Long(const Bytes& b, std::size_t at) { return Word(b, at) | (std::uint32_t(Word(b, at + 2)) << 16); }

TEST(DataFile, LaysOutTheExampleTreeByteForByte) {
    // A (no section), B (b); A's children K (ak), D (no section); D's child E (ade).
    writer::DataFileSource source{"def", Storage::Stored,
                                  {{"ak", "ak", Storage::Stored}, {"ade", "ade", Storage::Stored}, {"b", "b", Storage::Stored}}};
    // The numbers follow from the sizes: the 6 bytes of the default and five nodes of 15 make 81,
    // where def starts; ak then lies at 84, ade at 86 and b at 89. A and D end no name, so their
    // position and length are 0.
    const Bytes expected = {
        81, 0, 0, 0, 3, 0,                                   // default: "def" at 81
        // Each chain lies together: A B, then A's children K D, then D's E.
        'A', 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 36, 0, 0, 0,     // 6: A, sibling B, child K
        'B', 89, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 21: B (b)
        'K', 84, 0, 0, 0, 2, 0, 51, 0, 0, 0, 0, 0, 0, 0,     // 36: K (ak), sibling D
        'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,      // 51: D, child E
        'E', 86, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 66: E (ade)
        'd', 'e', 'f', 'a', 'k', 'a', 'd', 'e', 'b',         // 81: the texts
    };
    EXPECT_EQ(writer::BuildDataFile(source), expected);
}

// The name's literal is split after F2 because the hexadecimal escape would otherwise take in a1
// as further digits. With a single name there are no siblings, so the loop follows child offsets
// alone until 0 ends the chain.
TEST(DataFile, UpperCasesNamesThroughTheCaseTable) {
    // ё becomes Ё (F0h); Є (F2h) and digits stay.
    writer::DataFileSource source{"", Storage::Stored, {{"\xF1\xF2" "a1", "x", Storage::Stored}}};
    Bytes file = writer::BuildDataFile(source);
    const std::uint8_t chars[] = {0xF0, 0xF2, 'A', '1'};
    std::size_t node = helpdb::RootNodeOffset;
    for (std::uint8_t c : chars) {
        ASSERT_NE(node, 0u);
        EXPECT_EQ(file[node], c);
        node = Long(file, node + 11);
    }
    EXPECT_EQ(node, 0u);
}

TEST(DataFile, EmptyTextsKeepTheirSection) {
    // In a node a length word of 0 would mean "no section here".
    writer::DataFileSource source{"", Storage::Smallest, {{"E", "", Storage::Stored}, {"F", "", Storage::Smallest}}};
    Bytes file = writer::BuildDataFile(source);
    // The default's descriptor has a fixed place, so a length word of 0 can mean an empty text
    // there.
    EXPECT_EQ(Word(file, 4), 0);
    // In a node an empty text is marked by length 0 with the compressed bit set, even where Stored
    // was asked for. F is E's sibling, and its node lies right after E's.
    EXPECT_EQ(Word(file, helpdb::RootNodeOffset + 5), helpdb::CompressedBit);
    EXPECT_EQ(Word(file, helpdb::RootNodeOffset + helpdb::NodeSize + 5), helpdb::CompressedBit);
}

TEST(DataFile, AnEmptyTreeMatchesNoName) {
    Bytes file = writer::BuildDataFile({"only", Storage::Stored, {}});
    ASSERT_EQ(file.size(), 6u + 15u + 4u);
    // One node is there even without names. Names are looked up in upper case, so a character that
    // upper-casing would change can equal none of theirs.
    EXPECT_NE(helpdb::UpperCaseChar(file[6]), file[6]) << "root character is never an upper-cased name";
    EXPECT_EQ(Word(file, 11), 0) << "no section at the root";
    EXPECT_EQ(Long(file, 13), 0u);
    EXPECT_EQ(Long(file, 17), 0u);
}

// The same seed gives the same bytes in each run. Without random the index is 0 or 1, so just a
// and b occur, and the text shrinks well under the coder.
Bytes Text(std::uint32_t seed, std::size_t size, bool random) {
    std::mt19937 rng(seed);
    Bytes t(size);
    for (auto& b : t) b = random ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>("abc "[rng() % 2]);
    return t;
}

TEST(DataFile, StoresEachTextInTheFormAskedOrTheSmaller) {
    struct Case {
        const char* what;
        Bytes text;
        Storage storage;
        bool compressed;
    };
    // 16384 is one more than 3FFFh, the greatest length a stored text may have, so that text fits
    // only once compressed, while 3FFFh bytes still fit as they are.
    const Case cases[] = {
        {"short text, smallest", Bytes{'x', 'y', 'z'}, Storage::Smallest, false},
        {"random text, smallest", Text(1, 3000, true), Storage::Smallest, false},
        {"repetitive text, smallest", Text(2, 3000, false), Storage::Smallest, true},
        {"16384 bytes only fit compressed", Bytes(16384, 'A'), Storage::Smallest, true},
        {"repetitive text, stored", Text(2, 3000, false), Storage::Stored, false},
        {"short text, compressed", Bytes{'x'}, Storage::Compressed, true},
        {"3FFFh bytes stored", Text(3, 0x3FFF, true), Storage::Stored, false},
    };
    for (const Case& c : cases) {
        std::string text(c.text.begin(), c.text.end());
        Bytes file = writer::BuildDataFile({"", Storage::Stored, {{"S", text, c.storage}}});
        // The default is empty and S is the one section, so the text of S has to run to the very
        // end of the file.
        std::uint32_t position = Long(file, helpdb::RootNodeOffset + 1);
        std::uint16_t length = Word(file, helpdb::RootNodeOffset + 5);
        ASSERT_EQ((length & helpdb::CompressedBit) != 0, c.compressed) << c.what;
        std::size_t n = length & helpdb::LengthMask;
        ASSERT_EQ(position + n, file.size()) << c.what;
        Bytes stored(file.begin() + position, file.end());
        EXPECT_EQ(c.compressed ? writer::LzssDecode(stored) : stored, c.text) << c.what;
        if (c.storage == Storage::Smallest) {
            // The compressed form is taken only when strictly smaller; at equal sizes the text is
            // stored as it is.
            if (c.compressed) {
                EXPECT_LT(n, c.text.size()) << c.what;
            } else {
                EXPECT_LE(n, writer::LzssEncode(c.text).size()) << c.what;
            }
        }
    }
}

TEST(DataFile, RefusesWhatTheFormatCannotHold) {
    // Random bytes do not shrink under the coder, so 20000 of them exceed the limit in either
    // form.
    const Bytes big = Text(4, 20000, true);
    const std::string random(big.begin(), big.end());
    struct Case {
        const char* what;
        writer::DataFileSource source;
    };
    const Case cases[] = {
        {"an empty name", {"", Storage::Stored, {{"", "x"}}}},
        {"a name used twice", {"", Storage::Stored, {{"AK", "1"}, {"B", "2"}, {"AK", "3"}}}},
        {"names equal once upper-cased", {"", Storage::Stored, {{"fopen", "1"}, {"FOPEN", "2"}}}},
        {"a 00h in a name", {"", Storage::Stored, {{std::string("A\0B", 3), "x"}}}},
        {"16384 bytes stored", {"", Storage::Stored, {{"S", std::string(16384, 'A'), Storage::Stored}}}},
        {"a default of 16384 bytes stored", {std::string(16384, 'A'), Storage::Stored, {}}},
        {"compressed over 3FFFh", {"", Storage::Stored, {{"S", random, Storage::Compressed}}}},
        {"neither form fits", {"", Storage::Stored, {{"S", random, Storage::Smallest}}}},
    };
    for (const Case& c : cases) EXPECT_THROW(writer::BuildDataFile(c.source), std::invalid_argument) << c.what;
}

TEST(DataFile, BuiltSectionBySectionHasTheSameTree) {
    // The default section given last, as a source may: its text then lies
    // after the others.
    writer::DataFileBuilder builder;
    EXPECT_EQ(builder.Add("ak", "ak", Storage::Stored), 0);
    EXPECT_EQ(builder.Add("ade", "ade", Storage::Stored), 1);
    // The refused name uses up no number: b, added next, still gets 2.
    EXPECT_THROW(builder.Add("AK", "again"), std::invalid_argument);
    EXPECT_EQ(builder.Add("b", "b", Storage::Stored), 2);
    builder.SetDefault("def", Storage::Stored);
    EXPECT_THROW(builder.SetDefault("again"), std::invalid_argument);
    const Bytes built = builder.Finish();
    const Bytes whole = writer::BuildDataFile(
        {"def", Storage::Stored, {{"ak", "ak", Storage::Stored}, {"ade", "ade", Storage::Stored}, {"b", "b", Storage::Stored}}});
    ASSERT_EQ(built.size(), whole.size());
    // The texts start at 81 with ak, then come ade at 83, b at 86 and def at 87. Just the
    // positions differ from the file built whole; characters, lengths, siblings and children must
    // agree node by node.
    EXPECT_EQ(std::string(built.begin() + 81, built.end()), "akadebdef");
    EXPECT_EQ(Long(built, 0), 87u);
    const std::pair<std::size_t, std::uint32_t> nodes[] = {{6, 0}, {21, 86}, {36, 81}, {51, 0}, {66, 83}};
    for (auto [at, position] : nodes) {
        EXPECT_EQ(built[at], whole[at]) << at;
        EXPECT_EQ(Long(built, at + 1), position) << at;
        EXPECT_EQ(Word(built, at + 5), Word(whole, at + 5)) << at;
        EXPECT_TRUE(std::equal(built.begin() + at + 7, built.begin() + at + 15, whole.begin() + at + 7)) << at;
    }
}

TEST(DataFile, AnotherNameLeadsToTheSameTextStoredOnce) {
    writer::DataFileBuilder builder;
    const int printf = builder.Add("printf", "formatted", Storage::Stored);
    builder.AddName("fprintf", printf);
    builder.AddName("PRINTF(3)", printf);
    EXPECT_THROW(builder.AddName("FPRINTF", printf), std::invalid_argument);
    // No section has this number; AddName needs one that Add has returned.
    EXPECT_THROW(builder.AddName("other", printf + 1), std::invalid_argument);
    EXPECT_THROW(builder.AddName("", printf), std::invalid_argument);
    EXPECT_EQ(builder.Names().Find("FPRINTF"), printf);
    EXPECT_EQ(builder.Names().LongestPrefix("FPRINTF(STDERR,"), printf);
    const Bytes built = builder.Finish();
    const std::string file(built.begin(), built.end());
    // The first and the last occurrence are one place, so three names share a text that lies in
    // the file once.
    EXPECT_EQ(file.find("formatted"), file.rfind("formatted"));
    // Every name's node holds the one descriptor.
    for (const char* name : {"PRINTF", "FPRINTF", "PRINTF(3)"}) {
        // The walk goes along the siblings until the character matches, then down to the child,
        // except after the last character, whose node holds the descriptor. It has no stop at
        // offset 0, so it suits names known to be in the tree.
        std::uint32_t node = helpdb::RootNodeOffset;
        for (const char* c = name; *c; ++c) {
            while (built[node] != static_cast<std::uint8_t>(*c)) node = Long(built, node + 7);
            if (c[1]) node = Long(built, node + 11);
        }
        EXPECT_EQ(Long(built, node + 1), file.find("formatted")) << name;
        EXPECT_EQ(Word(built, node + 5), 9u) << name;
    }
}

// Texts coded on other threads take their places in the order they were
// added, among texts coded at once (short ones, the forms asked for, texts
// too long to store): each name leads to its own text, in the smaller form.
TEST(DataFile, TextsCodedAsideLieInTheOrderAdded) {
    std::mt19937 random(25);
    struct Added {
        std::string name, text;
        Storage storage;
    };
    std::vector<Added> added;
    writer::DataFileBuilder builder;
    for (unsigned i = 0; i < 400; ++i) {
        // The first match decides: number 57 is a multiple of 3 but gets 20000 bytes, since 57 %
        // 50 is 7. The other sizes are 100 or lie between 300 and 9299.
        const std::size_t size = i % 50 == 7 ? 20000 : i % 3 == 0 ? 100 : 300 + random() % 9000;
        std::string text;
        while (text.size() < size)
            text += i % 4 == 1 && size <= helpdb::LengthMask ? std::string(1, static_cast<char>('a' + random() % 26)) : "section " + std::to_string(i) + " ";
        text.resize(size);
        // A text over the limit has to ask for Smallest, because Stored would be refused. Its
        // content repeats the same few words, so the compressed form fits.
        const Storage storage = size > helpdb::LengthMask ? Storage::Smallest
                                : i % 11 == 5                ? Storage::Stored
                                : i % 13 == 6                ? Storage::Compressed
                                                             : Storage::Smallest;
        added.push_back({"S" + std::to_string(i), text, storage});
        EXPECT_EQ(builder.Add(added.back().name, text, storage), static_cast<int>(i));
    }
    builder.SetDefault("the default", Storage::Stored);
    const Bytes built = builder.Finish();
    std::uint32_t last = 0;
    for (const Added& a : added) {
        std::uint32_t node = helpdb::RootNodeOffset;
        for (std::size_t c = 0; c < a.name.size(); ++c) {
            while (built[node] != static_cast<std::uint8_t>(a.name[c])) node = Long(built, node + 7);
            if (c + 1 < a.name.size()) node = Long(built, node + 11);
        }
        const std::uint32_t at = Long(built, node + 1);
        const std::uint16_t length = Word(built, node + 5);
        const Bytes stored(built.begin() + at, built.begin() + at + (length & helpdb::LengthMask));
        const Bytes text(a.text.begin(), a.text.end());
        const bool compressed = (length & helpdb::CompressedBit) != 0;
        EXPECT_EQ(compressed ? writer::LzssDecode(stored) : stored, text) << a.name;
        if (a.storage == Storage::Smallest && a.text.size() <= helpdb::LengthMask) {
            EXPECT_EQ(compressed, writer::LzssEncode(text).size() < text.size()) << a.name;
        }
        // Positions must rise strictly in the order of the Add calls, however long the coding of
        // each text took.
        EXPECT_GT(at, last) << a.name;
        last = at;
    }
    EXPECT_EQ(std::string(built.begin() + Long(built, 0), built.begin() + Long(built, 0) + Word(built, 4)), "the default");
}

// Sections coded before, mixed with texts coded as they come, make the file
// that the texts alone make: an empty text, a short one, one that shrinks
// and one that does not; a name used twice is refused either way.
TEST(DataFile, SectionsCodedBeforeMakeTheSameFile) {
    const std::string texts[] = {"", "short", std::string(3000, 'a') + "b", "no repeats: 0123456789abcdef"};
    writer::DataFileBuilder plain, coded;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string name = "S" + std::to_string(i);
        plain.Add(name, texts[i]);
        plain.AddName(name + "X", static_cast<int>(i));
        const writer::CodedText code = writer::CodeSection(texts[i], name);
        // Sections 1 and 3 go in already coded, 0 and 2 as text, so both ways alternate within one
        // file. Either returns the section's number, which AddName needs.
        const int index = i % 2 ? coded.AddCoded(name, code) : coded.Add(name, texts[i]);
        EXPECT_EQ(index, static_cast<int>(i));
        coded.AddName(name + "X", index);
    }
    EXPECT_EQ(writer::CodeSection("", "empty").lengthWord, helpdb::CompressedBit);
    EXPECT_NE(writer::CodeSection(texts[2], "long").lengthWord & helpdb::CompressedBit, 0);
    // s1 becomes S1 in upper case, and that name is taken.
    EXPECT_THROW(coded.AddCoded("s1", writer::CodeSection("again", "again")), std::invalid_argument);
    std::mt19937 random(7);
    std::string noise(20000, ' ');
    for (char& c : noise) c = static_cast<char>(random());
    EXPECT_THROW(writer::CodeSection(noise, "noise"), std::invalid_argument);
    plain.SetDefault("the default");
    coded.SetDefault("the default");
    EXPECT_EQ(plain.Finish(), coded.Finish());
}

// Texts of many times the pieces the builder holds them in, stored as they
// are so that each byte of the file is known: each lies whole and in order,
// whether the pieces went into a temporary file or, where none can be made,
// were held.
TEST(DataFile, TextsOfSomeMegabytesLieWholeOneAfterAnother) {
    const char* saved = std::getenv("TMPDIR");
    // The pointer from getenv may go stale once setenv changes the variable, so the value is
    // copied for putting it back.
    const std::string keep = saved ? saved : "";
    // The first round keeps the variable as the run found it, set or unset; the second names a
    // folder that does not exist.
    for (const char* folder : {saved, "/no-such-folder/velkar"}) {
        folder ? ::setenv("TMPDIR", folder, 1) : ::unsetenv("TMPDIR");
        writer::DataFileBuilder builder;
        std::string expected;
        for (unsigned i = 0; i < 150; ++i) {
            // Each text is one byte shorter than the one before. At 16383 bytes and less, the 150
            // come to about 2.4 million bytes, and their ends keep shifting against pieces of a
            // fixed size.
            std::string text(helpdb::LengthMask - i, static_cast<char>('a' + i % 26));
            // The letters repeat after 26 texts; the number at the front, 1000 to 1149, tells such
            // texts apart. Four bytes replace four, so the size stays.
            text.replace(0, 4, std::to_string(1000 + i));
            builder.Add("S" + std::to_string(i), text, Storage::Stored);
            expected += text;
        }
        builder.SetDefault("the default", Storage::Stored);
        const Bytes built = builder.Finish();
        // The texts in the order added, the default after them.
        const std::string texts(built.end() - static_cast<std::ptrdiff_t>(expected.size() + 11), built.end());
        EXPECT_EQ(texts, expected + "the default") << (folder ? folder : "TMPDIR unset");
    }
    saved ? ::setenv("TMPDIR", keep.c_str(), 1) : ::unsetenv("TMPDIR");
}

// The coder's threads follow the processors the run may use: pinned to one,
// it counts one, whatever the machine has.
TEST(DataFile, ProcessorsAreThoseTheRunMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The run may itself be kept off processor 0, so the first processor of its own set is taken.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = writer::Processors();
    // The full set comes back before the results are checked, so later tests are not left on one
    // processor. The second call must then give the larger count again, so the number may not be
    // remembered from the first.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(writer::Processors(), static_cast<unsigned>(CPU_COUNT(&all)));
}

TEST(NameTree, FindsNamesAndTheirLongestPrefix) {
    writer::NameTree tree;
    EXPECT_EQ(tree.Insert("ak", 0), writer::NameTree::None);
    EXPECT_EQ(tree.Insert("ADE", 1), writer::NameTree::None);
    EXPECT_EQ(tree.Insert("B", 2), writer::NameTree::None);
    // The number already there is returned and kept: AK still finds 0 below, not 7.
    EXPECT_EQ(tree.Insert("Ak", 7), 0) << "the section that has the name already";
    EXPECT_THROW(tree.Insert("", 3), std::invalid_argument);
    EXPECT_THROW(tree.Insert(std::string("A\0B", 3), 3), std::invalid_argument);
    struct Case {
        std::string name;
        int exact, prefix;
    };
    // A node without a section is no match: A and AD lie on the way to names but give -1. ADEF
    // falls back to ADE, section 1. In the last name the 00h stops the search, although A has a
    // child K.
    const Case cases[] = {
        {"AK", 0, 0},   {"akx", -1, 0},  {"A", -1, -1}, {"AD", -1, -1}, {"ADEF", -1, 1},
        {"BA", -1, 2},  {"", -1, -1},    {"X", -1, -1}, {std::string("A\0K", 3), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree.Find(c.name), c.exact) << c.name;
        EXPECT_EQ(tree.LongestPrefix(c.name), c.prefix) << c.name;
    }
}

}  // namespace
