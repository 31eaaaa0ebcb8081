// The compiler's check of links against the viewer's own lookup: a link is
// warned about exactly when following it in the viewer shows the default
// section.
#include <algorithm>

#include "hc/hc.h"
#include "helpdb/helpdb_fixture.h"
#include "writer/cp866.h"

namespace {

using helpdbtest::HelpDb;

class Links : public HelpDb {};

TEST_F(Links, WarnedAboutExactlyWhenTheViewerShowsTheDefaultSection) {
    const char* names[] = {"ПЛИТ", "FOPEN", "fclose", "AK", "ADE", "Ё", "Б В"};
    const char* links[] = {
        "плиту",   // the section's name starts the word
        "пли",     // only a start of the name
        "fopen()", "FOPENS", "FOP", "Fclose",
        "ADEF", "AD", "A", "AKX",
        "ёлка",    // ё is upper-cased to Ё
        "б в г", "б",
        "X", "\\x41K",  // an escape shows a character like any other
        "X", "X", "AK", "AK", "б", "Б",  // one after another: each checked alike
    };
    std::string source = "#default Contents\n";
    for (const char* name : names) source += std::string("# ") + name + "\n";
    source += "# LINKS\n";
    for (const char* link : links) source += std::string("[") + link + "]\n";
    const unsigned firstLinkLine = 2 + static_cast<unsigned>(std::size(names)) + 1;

    hc::Compiled compiled = hc::Compile(source, "links.src");
    ASSERT_FALSE(compiled.Failed());
    const std::vector<hc::StoredSection> sections = hc::ReadSections(compiled.data);
    OpenHelp(compiled.data);

    writer::NameTree tree;
    std::vector<std::string> treeNames;
    for (const char* name : names) {
        treeNames.push_back(*cp866::FromUtf8(name));
        tree.Insert(treeNames.back(), static_cast<int>(treeNames.size() - 1));
    }

    for (std::size_t i = 0; i < std::size(links); ++i) {
        SCOPED_TRACE(links[i]);
        // The link's text as it stands on the screen, upper-cased as Enter
        // takes it into the NameBuffer.
        std::string shown = *cp866::FromUtf8(std::string_view(links[i]) == "\\x41K" ? "AK" : links[i]);
        SetName(writer::UpperCased(shown));
        ASSERT_TRUE(helpdbtest::LookUpName());
        // Each text starts with its heading, which the loaded text shows as
        // an accent: what follows the first mark tells the sections apart.
        const std::string viewed = Text().substr(1);
        const bool isDefault = viewed == sections.front().text.substr(1);

        const int found = tree.LongestPrefix(shown);
        std::string expected = sections.front().text.substr(1);
        if (found != writer::NameTree::None) {
            const std::string key = writer::UpperCased(treeNames[std::size_t(found)]);
            auto at = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.name == key; });
            ASSERT_NE(at, sections.end());
            expected = at->text.substr(1);
        }
        EXPECT_EQ(viewed, expected) << "the tree's lookup and the viewer's disagree";

        const bool warned = std::any_of(compiled.diagnostics.begin(), compiled.diagnostics.end(), [&](const auto& d) {
            return d.line == firstLinkLine + i && d.message.find("leads to the default section") != std::string::npos;
        });
        EXPECT_EQ(warned, isDefault);
    }
}

}  // namespace
