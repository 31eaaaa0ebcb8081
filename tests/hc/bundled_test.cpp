// The bundled help: both sources compile cleanly, every section has its
// heading, and the viewer on the simulated PC shows and follows them.
#include <gtest/gtest.h>

#include <fstream>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "rig/pc.h"

namespace {

hc::Compiled CompileBundled(const std::string& name) {
    std::ifstream in(std::string(VELKAR_HELP_DIR) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(text.empty()) << name;
    return hc::Compile(text, name);
}

// Length words of the data file's name tree, depth first.
void LengthWords(const writer::Bytes& f, std::uint32_t node, std::vector<std::uint16_t>& out) {
    for (; node; node = f[node + 7] | (f[node + 8] << 8) | (f[node + 9] << 16) | (f[node + 10] << 24)) {
        std::uint16_t word = std::uint16_t(f[node + 5] | (f[node + 6] << 8));
        if (word) out.push_back(word);
        std::uint32_t child = f[node + 11] | (f[node + 12] << 8) | (f[node + 13] << 16) | (f[node + 14] << 24);
        LengthWords(f, child, out);
    }
}

TEST(BundledHelp, CompilesWithoutAWordFromTheCompiler) {
    for (const char* name : {"guide.src", "stdio.src"}) {
        hc::Compiled c = CompileBundled(name);
        for (const auto& d : c.diagnostics) ADD_FAILURE() << d.Format();
        ASSERT_FALSE(c.data.empty()) << name;

        // A contents page with links; a heading at the top of every section.
        const std::vector<hc::StoredSection> stored = hc::ReadSections(c.data);
        ASSERT_FALSE(stored.empty());
        const std::string& contents = stored.front().text;
        EXPECT_NE(contents.find('\x05', 1), std::string::npos) << name;
        EXPECT_EQ(contents[0], '\x05') << name;
        const std::vector<hc::StoredSection> sections(stored.begin() + 1, stored.end());
        unsigned longer = 0;
        for (const auto& s : sections) {
            EXPECT_EQ(s.text[0], '\x05') << name << " " << s.name;
            unsigned rows = 0;
            for (char ch : s.text) rows += ch == '\r';
            if (rows > 22) ++longer;
        }
        EXPECT_GT(longer, 0u) << name << ": some section is longer than a page";

        std::vector<std::uint16_t> words;
        LengthWords(c.data, helpdb::RootNodeOffset, words);
        ASSERT_EQ(words.size(), sections.size()) << name;
        unsigned compressed = 0;
        for (std::uint16_t w : words) compressed += (w & helpdb::CompressedBit) != 0;
        EXPECT_GT(compressed, 0u) << name;
    }
}

TEST(BundledHelp, DecompilesToTheSameSections) {
    for (const char* name : {"guide.src", "stdio.src"}) {
        hc::Compiled first = CompileBundled(name);
        ASSERT_FALSE(first.data.empty()) << name;
        hc::Compiled again = hc::Compile(hc::Decompile(first.data), name);
        ASSERT_FALSE(again.Failed()) << name;
        auto before = hc::ReadSections(first.data), after = hc::ReadSections(again.data);
        ASSERT_EQ(after.size(), before.size()) << name;
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].name, before[i].name) << name;
            EXPECT_EQ(after[i].text, before[i].text) << name << " " << before[i].name;
        }
    }
}

TEST(BundledHelp, TheViewerShowsAndFollowsItsSections) {
    rig::Pc pc;
    pc.WriteFile("STDIO.HLP", CompileBundled("stdio.src").data);
    pc.WriteInfo({{"STDIO.HLP", "stdio"}});
    // The heading is shown as an accent, so Enter takes the first link of
    // the text: FFLUSH in the rules of the modes.
    pc.keys.Do([&](sim::Machine&) { EXPECT_EQ(pc.Row(2).substr(2, 21), rig::Cp866(u8"fopen - открыть поток")); });
    pc.keys.Key(0x1C, '\r');
    pc.keys.Do([&](sim::Machine&) { EXPECT_EQ(pc.Row(2).substr(2, 22), rig::Cp866(u8"fflush - вывести буфер")); });
    pc.keys.Key(0x01);  // Esc: back to FOPEN
    pc.keys.Do([&](sim::Machine&) { EXPECT_EQ(pc.Row(2).substr(2, 5), "fopen"); });
    pc.keys.Key(0x44);  // F10
    pc.machine.Run("/Sfopen(name, mode);");
    EXPECT_TRUE(pc.keys.Empty());
}

}  // namespace
