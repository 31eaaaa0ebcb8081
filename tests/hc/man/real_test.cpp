// A few of the machine's real man pages (manpages-dev, manpages-ru-dev),
// through a search path of their own: the page a C programmer's cursor
// lands on, a page long enough to be split, links, and a translation.
#include <algorithm>

#include "helpdb/helpdb_fixture.h"
#include "man_fixture.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using mantest::Cp;
using mantest::LinksOf;

constexpr const char* System = "/usr/share/man";

class ManRealPages : public helpdbtest::HelpDb, protected mantest::ManFolder {
protected:
    // Links to the machine's pages, in a search path that holds only them.
    void SetUp() override {
        for (const char* page : {"man3/printf.3.gz", "man3/fprintf.3.gz", "man3/fopen.3.gz", "man3/fclose.3.gz",
                                 "man2/open.2.gz", "ru/man3/fopen.3.gz"}) {
            const fs::path real = fs::path(System) / page;
            if (!fs::exists(real))
                GTEST_SKIP() << real << " is missing: scripts/setup.sh installs manpages-dev and manpages-ru-dev";
            fs::create_directories((root / "man" / page).parent_path());
            fs::create_symlink(real, root / "man" / page);
        }
    }
    std::string Shown(const std::string& underCursor) {
        SetName(writer::UpperCased(underCursor));
        EXPECT_TRUE(helpdbtest::LookUpName());
        return Text();
    }
};

TEST_F(ManRealPages, FprintfUnderTheCursorShowsThePrintfPage) {
    const hc::Compiled c = Import({"2", "3"});
    OpenHelp(c.data);
    const std::string shown = Shown("fprintf(stderr, \"%s\\n\", msg);");
    EXPECT_EQ(shown.substr(0, 10), "\x07printf(3)");
    EXPECT_NE(shown.find("formatted output conversion"), std::string::npos);
    // The page is longer than the viewer holds: it goes on in a second part,
    // which links back.
    const std::vector<std::string> links = LinksOf(shown);
    ASSERT_FALSE(links.empty());
    const std::string toSecond = "printf(3) part 2 of ";
    EXPECT_EQ(links.front().substr(0, toSecond.size()), toSecond);
    const std::string second = Shown(links.front());
    const std::vector<std::string> back = LinksOf(second);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), "printf(3) part 1 of " + links.front().substr(toSecond.size()));
    EXPECT_NE(second.find("Conversion specifiers"), std::string::npos);
}

TEST_F(ManRealPages, ReferencesToPagesTheFileHoldsAreLinksAndOthersAreNot) {
    const auto sections = Sections(Import({"2", "3"}));
    const std::vector<std::string> links = LinksOf(sections.at("FOPEN"));
    for (const char* held : {"fclose(3)", "open(2)"})
        EXPECT_NE(std::find(links.begin(), links.end(), held), links.end()) << held;
    for (const char* other : {"fileno(3)", "fmemopen(3)", "malloc(3)", "fopen(3)"})
        EXPECT_EQ(std::find(links.begin(), links.end(), other), links.end()) << other;
}

TEST_F(ManRealPages, TheRussianTranslationReplacesTheEnglishPage) {
    const auto sections = Sections(Import({"2", "3"}, "ru"));
    EXPECT_NE(sections.at("FOPEN").find(Cp("функции для открытия потоков")), std::string::npos);
    EXPECT_NE(sections.at("FDOPEN").find(Cp("функции для открытия потоков")), std::string::npos);
    // No translation of printf: the English page stays.
    EXPECT_NE(sections.at("FPRINTF").find("formatted output conversion"), std::string::npos);
    EXPECT_NE(sections.at("").find(Cp("Справочные страницы: разделы 2, 3")), std::string::npos);
}

}  // namespace
