// Data file back to source: what it compiles to again is the same sections,
// for our own files and for texts of any bytes; malformed files are refused.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "hc/hc.h"
#include "writer/writer.h"

namespace {

void ExpectSameSections(const writer::Bytes& original, const std::string& what) {
    std::string source = hc::Decompile(original);
    hc::Compiled again = hc::Compile(source, "decompiled.src");
    for (const auto& d : again.diagnostics)
        if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << what << ": " << d.Format() << "\n" << source;
    ASSERT_FALSE(again.data.empty()) << what;
    auto before = hc::ReadSections(original), after = hc::ReadSections(again.data);
    ASSERT_EQ(after.size(), before.size()) << what;
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name) << what;
        EXPECT_EQ(after[i].text, before[i].text) << what << ", section " << before[i].name;
    }
}

TEST(Decompile, CompileDecompileCompileKeepsTheSections) {
    const char* source =
        "; a guide\n"
        "#default Contents\n"
        "See [FOPEN], [fclose] and {what matters}.\n"
        "  indented \\x41 \\c06 \\[not a link\\] \\\\ end \\&\n"
        "\n"
        "# FOPEN | fopen: open a stream\n"
        "```\n"
        "#include <stdio.h>\n"
        "FILE *fopen(const char *name, const char *mode); { } [ ]\n"
        "```\n"
        "Ёжик \u263A \u2666, {a [FCLOSE] b}\n"
        "# FCLOSE\n"
        "ab\\\n"
        "cd\n"
        "\\&\n"
        "# EMPTY |\n"
        "# TAIL |\n"
        "no line end\\\n";
    hc::Compiled first = hc::Compile(source, "guide.src");
    ASSERT_FALSE(first.Failed());
    ExpectSameSections(first.data, "bundled-like source");
}

TEST(Decompile, WritesAccentsHoldingLinksAsTheyAreWritten) {
    static constexpr const char* accents[] = {"{a [B] c}", "{a [B]}", "{[B] c}", "{[B]}", "{a [B] c [B] d}"};
    for (const char* accent : accents) {
        hc::Compiled first = hc::Compile(std::string("#default D\n") + accent + "\n# B\n", "t.src");
        ASSERT_FALSE(first.Failed()) << accent;
        std::string source = hc::Decompile(first.data);
        EXPECT_NE(source.find(std::string("\n") + accent + "\n"), std::string::npos) << accent << ":\n" << source;
        ExpectSameSections(first.data, accent);
    }
}

// Texts of any bytes, with long rows, marks anywhere, codes 00h and FFh,
// blanks at line ends and no final line end.
std::string AnyText(std::mt19937& rng, std::size_t size) {
    static constexpr std::uint8_t common[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0D, 0x0D, 0x00, 0xFF, ' ', ' ',
                                              '#',  ';',  '`',  '[',  ']',  '{',  '}',  '\\', '|',  '0', 'a'};
    std::string t;
    while (t.size() < size) {
        if (rng() % 3 == 0)
            t += static_cast<char>(common[rng() % std::size(common)]);
        else
            t += static_cast<char>(rng() % 256);
    }
    return t;
}

TEST(Decompile, ReproducesTextsOfAnyBytes) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        writer::DataFileSource source;
        source.defaultText = AnyText(rng, rng() % 200);
        const char* names[] = {"A", "AB", "B", "\x8F\x90", " X ", "Q|\\"};
        for (const char* name : names) source.sections.push_back({name, AnyText(rng, rng() % 400)});
        ExpectSameSections(writer::BuildDataFile(source), "round " + std::to_string(round));
    }
}

TEST(Decompile, WritesTheDefaultHeadingAfterABar) {
    // A heading that starts with a bar or a blank is still the heading.
    for (const char* heading : {"Contents", "| a bar", " a blank"}) {
        writer::Bytes file = writer::BuildDataFile({std::string("\x05") + heading + "\x04\rtext\r", writer::Storage::Stored, {}});
        std::string source = hc::Decompile(file);
        EXPECT_NE(source.find("\n#default | "), std::string::npos) << source;
        ExpectSameSections(file, heading);
    }
}

TEST(Decompile, ReadsTheExampleTreeInOrder) {
    writer::DataFileSource source{"dflt", writer::Storage::Smallest,
                                  {{"AK", "ak"}, {"ADE", "ade"}, {"B", "b"}}};
    auto sections = hc::ReadSections(writer::BuildDataFile(source));
    ASSERT_EQ(sections.size(), 4u);
    const char* names[] = {"", "AK", "ADE", "B"};
    const char* texts[] = {"dflt", "ak", "ade", "b"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sections[i].name, names[i]);
        EXPECT_EQ(sections[i].text, texts[i]);
    }
}

TEST(Decompile, RefusesMalformedFiles) {
    writer::Bytes good = writer::BuildDataFile({"d", writer::Storage::Stored, {{"A", "a", writer::Storage::Stored}}});
    auto withLong = [&](std::size_t at, std::uint32_t v) {
        writer::Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        writer::Bytes file;
    };
    const Case cases[] = {
        {"too short", writer::Bytes(20, 0)},
        {"a sibling past the end", withLong(6 + 7, 5000)},
        {"a child that loops to the root", withLong(6 + 11, 6)},
        {"a text past the end", withLong(6 + 1, 5000)},
    };
    for (const Case& c : cases) EXPECT_THROW(hc::Decompile(c.file), std::runtime_error) << c.what;
}

}  // namespace
