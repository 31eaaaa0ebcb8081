// velkar-hc --system over a man folder and an Info folder of the test's
// own: the rendered pages kept between runs, man pages first with links to
// the manuals' nodes of their names, the sections and language it takes,
// and the command line's files.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "../man/man_fixture.h"
#include "../texinfo/texinfo_fixture.h"
#include "hc/system/system.h"
#include "writer/cp866.h"

namespace {

namespace fs = std::filesystem;
using mantest::LinksOf;
using texinfotest::NodeBlock;

class SystemHelp : public texinfotest::InfoHelp, protected mantest::ManFolder {
protected:
    void SetUp() override {
        ManFolder::Page("lister.1", "lister \\- list files", ".SH DESCRIPTION\nLists.\n");
        ManFolder::Page("finder.1", "finder \\- find files", ".SH SEE ALSO\n.BR lister (1)\n");
        InfoFolder::Write("tools.info", Tools());
    }
    // The manual "tools", and `more` nodes after its own.
    static std::string Tools(const std::string& more = "") {
        return "This is tools.info.\n\nINFO-DIR-SECTION Basics\nSTART-INFO-DIR-ENTRY\n"
               "* lister: (tools)lister invocation.   Listing files.\nEND-INFO-DIR-ENTRY\n\n" +
               NodeBlock("tools.info", "Top", "Tools\n*****\n\n* Menu:\n\n* lister invocation::\n", "", "(dir)",
                         "(dir)") +
               NodeBlock("tools.info", "lister invocation", "'lister' lists.\n", "", "Top", "Top") +
               NodeBlock("tools.info", "finder", "A node named as a man page.\n", "", "", "Top") + more;
    }
    hc::system::Built Build(const fs::path& cache = "pages.cache") {
        hc::system::Options options;
        options.cache = ManFolder::root / cache;
        options.manPath = std::vector<fs::path>{ManFolder::root / "man"};
        options.infoPath = std::vector<fs::path>{InfoFolder::root / "info"};
        hc::system::Built built = hc::system::Build(options);
        for (const auto& d : built.compiled.diagnostics)
            if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << d.Format();
        return built;
    }
};

TEST_F(SystemHelp, ManPagesComeFirstAndLinkToTheManualsNodesOfTheirNames) {
    OpenHelp(Build().compiled.data);
    // "lister" is the man page's, and it leads to the manual's node for it.
    const std::string lister = Shown("lister");
    EXPECT_EQ(lister.substr(0, 10), "\x07LISTER(1)");
    const std::vector<std::string> links = LinksOf(lister);
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.front(), "(tools)lister invocation");
    EXPECT_EQ(HeadingOf(links.front()), "(tools)lister invocation");
    // A node of a man page's name keeps its qualified name only, and the
    // page links to it.
    EXPECT_EQ(Shown("finder").substr(0, 10), "\x07" "FINDER(1)");
    EXPECT_EQ(HeadingOf("(tools)finder"), "(tools)finder");
    // The manuals from the contents.
    EXPECT_EQ(HeadingOf("(dir)Top"), "Manuals");
    const std::vector<std::string> contents = LinksOf(Shown("no such page at all"));
    EXPECT_EQ(contents.back(), "(dir)Top");
}

// The line of `text` (help text) that holds `tag`, and the text it shows.
std::string LineWith(const std::string& text, const std::string& tag) {
    const std::size_t at = text.find(tag);
    if (at == std::string::npos) return {};
    const std::size_t from = text.rfind('\r', at) + 1;  // npos + 1: the first line
    return text.substr(from, text.find('\r', at) - from);
}
std::string Visible(std::string line) {
    std::erase_if(line, [](char c) { return c >= '\x04' && c <= '\x07'; });
    return line;
}

TEST_F(SystemHelp, AnInfoNodeThatAPageNamesIsALinkToIt) {
    struct Case {
        const char* written;  // after the case's tag, as the page's source has it
        const char* shown;    // the line's text as the help shows it
        const char* link;     // none: ""
    };
    static const Case cases[] = {
        {"info '(tools) lister invocation'", "info '(tools)lister invocation'", "(tools)lister invocation"},
        {"info \"(tools)lister invocation\" for all", "info \"(tools)lister invocation\" for all",
         "(tools)lister invocation"},
        {"via: info tools 'Lister Invocation'.", "via: info '(tools)lister invocation'.", "(tools)lister invocation"},
        {"info tools", "info (tools)Top", "(tools)Top"},
        {"run info (tools)finder.", "run info (tools)finder.", "(tools)finder"},
        {"info \\fBtools\\fR", "info (tools)Top", "(tools)Top"},
        // No node of the file, or no node named.
        {"info '(tools) no such node'", "info '(tools) no such node'", ""},
        {"info '(elsewhere) lister invocation'", "info '(elsewhere) lister invocation'", ""},
        {"more info below", "more info below", ""},
        {"the Info entry for tools", "the Info entry for tools", ""},
        {"Full documentation <https://www.example.org/tools/lister>",
         "Full documentation <https://www.example.org/tools/lister>", ""},
    };
    std::string source = ".SH DESCRIPTION\n.nf\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        source += "case" + std::to_string(i) + " " + cases[i].written + "\n";
    ManFolder::Page("reader.1", "reader \\- read files", source + ".fi\n");
    OpenHelp(Build().compiled.data);
    const std::string page = Shown("reader");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string tag = "case" + std::to_string(i) + " ";
        const std::string line = LineWith(page, tag);
        EXPECT_NE(Visible(line).find(tag + cases[i].shown), std::string::npos) << cases[i].written << ": " << line;
        const std::vector<std::string> links = LinksOf(line);
        const std::string link = cases[i].link;
        EXPECT_EQ(links, link.empty() ? std::vector<std::string>{} : std::vector<std::string>{link})
            << cases[i].written;
        if (!link.empty()) {
            EXPECT_EQ(HeadingOf(link), link);
        }
    }
}

TEST_F(SystemHelp, ASecondRunRendersOnlyThePagesThatChanged) {
    struct Run {
        const char* change;  // before the run
        std::size_t kept, rendered;
    };
    const Run runs[] = {{"", 0, 2}, {"", 2, 0}, {"finder", 1, 1}, {"new", 2, 1}, {"damage", 0, 3}};
    for (const Run& run : runs) {
        const std::string change = run.change;
        if (change == "finder")
            ManFolder::Page("finder.1", "finder \\- find files", ".SH DESCRIPTION\nFinds, now.\n");
        if (change == "new") ManFolder::Page("sorter.1", "sorter \\- sort lines", ".SH DESCRIPTION\nSorts.\n");
        if (change == "damage") {
            std::ofstream cache(ManFolder::root / "pages.cache", std::ios::binary | std::ios::in | std::ios::out);
            cache.seekp(24);  // the length of the first path
            cache << "\xFF\xFF\xFF\xFF";
        }
        struct stat before {};
        const bool cached = ::stat((ManFolder::root / "pages.cache").c_str(), &before) == 0;
        const hc::system::Built built = Build();
        // The file of the kept pages is written anew (another file put in
        // its place) only when what it keeps changed.
        struct stat after {};
        ASSERT_EQ(::stat((ManFolder::root / "pages.cache").c_str(), &after), 0);
        if (cached) {
            EXPECT_EQ(before.st_ino == after.st_ino, run.rendered == 0) << "after '" << change << "'";
        }
        EXPECT_EQ(built.kept, run.kept) << "after '" << change << "'";
        EXPECT_EQ(built.rendered, run.rendered) << "after '" << change << "'";
        if (change == "finder") {
            const auto sections = InfoFolder::Sections(built.compiled);
            EXPECT_NE(sections.at("FINDER").find("Finds, now."), std::string::npos);
        }
    }
}

TEST_F(SystemHelp, ASecondRunWritesWhatAFullRunWrites) {
    ManFolder::Page("sorter.1", "sorter \\- sort lines", ".SH DESCRIPTION\nSorts, see\n.BR finder (1).\n");
    Build();
    ManFolder::Page("finder.1", "finder \\- find files", ".SH DESCRIPTION\nFinds, now; see\n.BR joiner (1).\n");
    ManFolder::Page("joiner.1", "joiner \\- join lines", ".SH DESCRIPTION\nJoins; info tools.\n");
    fs::remove(ManFolder::root / "man" / "man1" / "sorter.1");
    const hc::system::Built again = Build();
    EXPECT_EQ(again.kept, 1u);
    EXPECT_EQ(again.rendered, 2u);
    fs::remove(ManFolder::root / "pages.cache");
    const hc::system::Built full = Build();
    EXPECT_EQ(full.kept, 0u);
    EXPECT_TRUE(again.compiled.data == full.compiled.data);
}

// A page kept unchanged is laid out again only when something it looked up
// answers otherwise: a page it names appears or goes, an Info node it names
// appears, a node of its name appears (a line under its heading). Whatever
// was kept, the file is the one a full run makes.
TEST_F(SystemHelp, AKeptPageIsLaidOutAgainWhenWhatItLookedUpChanged) {
    ManFolder::Page("reader.1", "reader \\- read files",
                    ".SH DESCRIPTION\nReads what\n.BR sorter (1)\nsorts; see info tools 'Newer'.\n");
    // Of the same text: one page with the names of both.
    ManFolder::Write("alias.1", ".so man1/reader.1\n");
    struct Run {
        const char* change;  // before the run
        std::size_t rendered, laidOut;
    };
    const Run runs[] = {
        {"", 4, 3},
        {"", 0, 0},
        {"a page it names appears", 1, 2},  // sorter itself, and reader
        {"a page it names goes", 0, 1},
        {"a node it names appears", 0, 1},
        {"a node of its name appears", 0, 1},  // lister's line under its heading
    };
    for (const Run& run : runs) {
        const std::string change = run.change;
        if (change == "a page it names appears")
            ManFolder::Page("sorter.1", "sorter \\- sort lines", ".SH DESCRIPTION\nSorts.\n");
        if (change == "a page it names goes") fs::remove(ManFolder::root / "man" / "man1" / "sorter.1");
        const std::string newer = NodeBlock("tools.info", "Newer", "New.\n", "", "", "Top");
        if (change == "a node it names appears") InfoFolder::Write("tools.info", Tools(newer));
        if (change == "a node of its name appears")
            InfoFolder::Write("tools.info", Tools(newer + NodeBlock("tools.info", "lister", "Lists.\n", "", "", "Top")));
        const hc::system::Built built = Build();
        EXPECT_EQ(built.rendered, run.rendered) << "after '" << change << "'";
        EXPECT_EQ(built.laidOut, run.laidOut) << "after '" << change << "'";
        fs::remove(ManFolder::root / "full.cache");
        const hc::system::Built full = Build("full.cache");
        EXPECT_EQ(full.kept, 0u);
        EXPECT_TRUE(built.compiled.data == full.compiled.data) << "after '" << change << "'";
    }
    // What the last runs changed shows.
    OpenHelp(Build().compiled.data);
    EXPECT_EQ(LinksOf(LineWith(Shown("reader"), "sorts")), (std::vector<std::string>{"(tools)Newer"}));
    EXPECT_EQ(Shown("alias"), Shown("reader"));
    EXPECT_NE(Shown("lister").find("(tools)lister\x04"), std::string::npos);
}

// A file of kept pages that is damaged, of the version before, or another
// file altogether is an empty cache: every page rendered and laid out again,
// no error, and the file written anew, which the next run keeps.
TEST_F(SystemHelp, AKeptFileThatCannotBeReadIsAnEmptyCache) {
    const fs::path cache = ManFolder::root / "pages.cache";
    auto read = [&] {
        std::ifstream in(cache, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Build();
    const std::string good = read();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"the version before", "VELKAR rendered pages 2\n" + good.substr(24)},
        {"cut short", good.substr(0, good.size() - 3)},
        {"a byte changed", good.substr(0, 80) + static_cast<char>(good[80] ^ 1) + good.substr(81)},
        {"cut in its layouts", good.substr(0, good.size() / 2)},
        {"longer", good + "x"},
        {"another file", "\x1F\nFile: tools.info"},
    };
    for (const Case& c : cases) {
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << c.bytes;
        const hc::system::Built built = Build();
        EXPECT_EQ(built.kept, 0u) << c.what;
        EXPECT_EQ(built.rendered, 2u) << c.what;
        EXPECT_EQ(built.laidOut, 2u) << c.what;
        const hc::system::Built again = Build();
        EXPECT_EQ(again.kept, 2u) << c.what;
        EXPECT_EQ(again.laidOut, 0u) << c.what;
    }
}

TEST(SystemChoices, TheLanguageOfTheLocale) {
    struct Case {
        const char* locale;
        const char* language;
    };
    static const Case cases[] = {{"ru_RU.UTF-8", "ru_RU"}, {"de_DE@euro", "de_DE"}, {"pt_BR", "pt_BR"},
                                 {"C.UTF-8", ""},          {"POSIX", ""},           {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(hc::system::Language(std::string(c.locale)), c.language) << c.locale;
}

TEST(SystemChoices, TheSectionsOfTheManFolders) {
    const fs::path root = fs::temp_directory_path() / ("hc-system-sections-" + std::to_string(::getpid()));
    for (const char* folder : {"a/man1", "a/man3", "a/ru/man1", "b/man8", "b/mann", "b/man1", "b/cat1", "b/man"})
        fs::create_directories(root / folder);
    EXPECT_EQ(hc::system::Sections({root / "a", root / "b"}), (std::vector<std::string>{"1", "3", "8", "n"}));
    fs::remove_all(root);
}

TEST_F(SystemHelp, TheCommandLineAddsItToTheUsersHelpAndRecordsItsFolders) {
    const fs::path data = ManFolder::root / "data", cache = ManFolder::root / "cachehome";
    const std::string env = "MANPATH=" + (ManFolder::root / "man").string() + " INFOPATH=" +
                            (InfoFolder::root / "info").string() + " XDG_DATA_HOME=" + data.string() +
                            " XDG_CACHE_HOME=" + cache.string() + " LANG=C ";
    const std::string err = (ManFolder::root / "err.txt").string();
    auto run = [&](const std::string& args) {
        const int status = std::system((env + VELKAR_HC_PROGRAM " " + args + " 2> " + err).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(run("--system"), 0) << read(err);
    EXPECT_NE(read(err).find("2 man pages (2 rendered, 0 kept from the last run), 1 Texinfo manuals with 3 nodes"),
              std::string::npos)
        << read(err);
    const fs::path folder = data / "velkar";
    EXPECT_TRUE(fs::exists(folder / "SYSTEM.HLP"));
    EXPECT_TRUE(fs::exists(cache / "velkar" / "SYSTEM.pages"));
    std::ostringstream out, listErr;
    ASSERT_EQ(hc::Run({"--info", (folder / "VELKAR.INI").string(), "--list"}, out, listErr), 0) << listErr.str();
    EXPECT_NE(out.str().find("SYSTEM.HLP  Man pages and manuals of this system"), std::string::npos) << out.str();
    EXPECT_EQ(read(folder / ".SYSTEM.HLP.folders"),
              "velkar-hc --system\n" + (ManFolder::root / "man" / "man1").string() + "\n" +
                  (InfoFolder::root / "info").string() + "\n");

    ASSERT_EQ(run("--system"), 0) << read(err);
    EXPECT_NE(read(err).find("(0 rendered, 2 kept from the last run)"), std::string::npos) << read(err);

    // Elsewhere, with the command the viewer names when it is old.
    const fs::path other = ManFolder::root / "other.hlp";
    ASSERT_EQ(run("--system -o " + other.string() + " --hint 'sudo refresh-it'"), 0) << read(err);
    EXPECT_EQ(read(ManFolder::root / ".other.hlp.folders").substr(0, 16), "sudo refresh-it\n");
    EXPECT_TRUE(fs::exists(ManFolder::root / ".other.hlp.pages"));
    EXPECT_EQ(run("--system -o " + other.string() + " --info " + (folder / "VELKAR.INI").string()), 2);
    EXPECT_EQ(run("--system --man 1"), 2);
    EXPECT_EQ(run("--cache x -o y"), 2);
}

}  // namespace
