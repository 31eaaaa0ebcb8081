// velkar --search over every data file of the InfoFile, as a script runs it,
// and --open on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/pty_terminal.h"
#include "rig/cp866.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// VELKAR.INI naming GUIDE.HLP and, current, STDIO.HLP.
class SearchHome : public rig::HelpFolder {
public:
    SearchHome() : HelpFolder("velkar-search-") {
        WriteFile("GUIDE.HLP",
              writer::BuildDataFile({.defaultText = "Guide\r",
                                     .sections = {
                                         {"KEYS", "Keys\r\r Press F3 to open a file.\r"},
                                         {rig::Cp866(u8"ПОИСК"), rig::Cp866(u8"Поиск\r\r Ищет текст во всех файлах.\r")},
                                     }}));
        WriteFile("STDIO.HLP",
              writer::BuildDataFile({.defaultText = "Stdio\r",
                                     .sections = {
                                         {"FOPEN", "fopen\r\r Opens a file.\r See \x05" "FCLOSE\x04.\r"},
                                         {"FCLOSE", "fclose\r\r Closes a file that fopen opened.\r"},
                                         {"FSEEK", rig::Cp866(u8"fseek\r\r Поиск в потоке; смещение для поиска.\r")},
                                     }}));
        WriteFile("VELKAR.INI", writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"}, {"C:\\STDIO.HLP", "Stdio"}}));
    }
    unsigned Current() const {
        std::ifstream in(folder / "VELKAR.INI", std::ios::binary);
        const writer::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return writer::ReadInfoFile(bytes).current;
    }
};

std::string Repeated(const char8_t* piece, unsigned times) {
    std::string text;
    for (unsigned i = 0; i < times; ++i) text += Utf8(piece);
    return text;
}

TEST(Search, ListsTheSectionsOfEveryDataFileBestFirst) {
    SearchHome home;
    const std::string h = home.folder.string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // after "velkar: "
    };
    const Case cases[] = {
        // A name before the text; then the same rank in the current data file first, by name.
        {{"--search", "FOPEN"}, 0, "FOPEN\tStdio\tfopen\nFCLOSE\tStdio\tCloses a file that fopen opened.\n", ""},
        {{"--search", "A \t File"}, 0,
         "FCLOSE\tStdio\tCloses a file that fopen opened.\nFOPEN\tStdio\tOpens a file.\nKEYS\tGuide\tPress F3 to open "
         "a file.\n",
         ""},
        // Cyrillic in any case: the name in the other data file first.
        {{"--search", Utf8(u8"поиск")}, 0,
         Utf8(u8"ПОИСК\tGuide\tПоиск\nFSEEK\tStdio\tПоиск в потоке; смещение для поиска.\n"), ""},
        // A link's text is text.
        {{"--search", "see fclose"}, 0, "FOPEN\tStdio\tSee FCLOSE.\n", ""},
        {{"--file", h + "/GUIDE.HLP", "--search", "a file"}, 0,
         "KEYS\t" + h + "/GUIDE.HLP\tPress F3 to open a file.\n", ""},
        {{"--search", "fwrite"}, 1, "", "no section of the data files of " + h + "/VELKAR.INI holds \"fwrite\""},
        {{"--file", h + "/GUIDE.HLP", "--search", "fopen"}, 1, "",
         "no section of " + h + "/GUIDE.HLP holds \"fopen\""},
        // A long text is quoted by its first 64 characters, none of them cut in two.
        {{"--search", Repeated(u8"ж", 64)}, 1, "",
         "no section of the data files of " + h + "/VELKAR.INI holds \"" + Repeated(u8"ж", 64) + "\""},
        {{"--search", Repeated(u8"ж", 40000)}, 1, "",
         "no section of the data files of " + h + "/VELKAR.INI holds \"" + Repeated(u8"ж", 64) + "...\""},
        {{"--search", "f\xe2\x82\xac"}, 2, "", "the text has a character that code page 866 lacks: \"\xe2\x82\xac\""},
        {{"--search", "fopen", "--open"}, 2, "",
         "--open needs a terminal for the viewer, and standard input or output is not one"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--home", h};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const auto& a : args) line += " " + a;
        SCOPED_TRACE(line);
        const PipedRun run = RunPiped(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "velkar: " + c.err + "\n");
    }
    EXPECT_EQ(home.Current(), 1u);
}

// Sections go to the search in batches of a count or a size: every section
// that holds the text is listed, once, whatever batch it fell in (the last
// one too), small and large texts taking turns.
TEST(Search, EverySectionOfAManySectionedFileIsSearchedOnce) {
    rig::HelpFolder home("velkar-search-many-");
    std::vector<writer::Section> sections;
    std::string expected;
    for (unsigned i = 0; i < 301; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "S%03u", i);
        const bool holds = i % 7 == 3 || i == 300;
        const std::size_t filler = i % 5 == 0 ? 15000 : 40;
        std::string text = std::string(name) + "\r\r";
        for (std::size_t at = 0; at < filler; at += 50) text += " Nothing to see on this line of the section.\r";
        if (holds) text += " A needle lies here.\r";
        sections.push_back({name, text});
        if (holds) expected += std::string(name) + "\tMany\tA needle lies here.\n";
    }
    home.WriteFile("MANY.HLP", writer::BuildDataFile({.defaultText = "Many\r", .sections = sections}));
    home.WriteFile("VELKAR.INI", writer::BuildInfoFile(0, {{"C:\\MANY.HLP", "Many"}}));
    const PipedRun run = RunPiped({"--home", home.folder.string(), "--search", "needle"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

// Under KOI8-R the text is read, and the list written, in KOI8-R.
TEST(Search, InTheLocalesCharacterSet) {
    BuiltLocale koi8("ru_RU", "KOI8-R");
    if (koi8.noLocaledef) GTEST_SKIP() << koi8.why;
    ASSERT_FALSE(koi8.name.empty()) << koi8.why;
    SearchHome home;
    const PipedRun run = RunPiped({"--home", home.folder.string(), "--search", Encoded(Utf8(u8"поиск"), "KOI8-R")},
                                  {{"LANG", koi8.name}, {"LOCPATH", koi8.folder.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Encoded(Utf8(u8"ПОИСК\tGuide\tПоиск\nFSEEK\tStdio\tПоиск в потоке; смещение для поиска.\n"),
                               "KOI8-R"));
}

// A data file that cannot be opened is said to be left out; the others are searched.
TEST(Search, ADataFileThatCannotBeOpenedIsLeftOut) {
    SearchHome home;
    fs::remove(home.folder / "GUIDE.HLP");
    const PipedRun run = RunPiped({"--home", home.folder.string(), "--search", "a file"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "FCLOSE\tStdio\tCloses a file that fopen opened.\nFOPEN\tStdio\tOpens a file.\n");
    EXPECT_EQ(run.err, "velkar: C:\\GUIDE.HLP (\"Guide\") cannot be opened: C:\\GUIDE.HLP (" + home.folder.string() +
                           "/GUIDE.HLP: no such file); it is left out of the search\n");
}

// The viewer on the best section, whose data file the InfoFile then names
// current, as F9 would.
TEST(Search, OpenShowsTheFirstHitInTheViewer) {
    SearchHome home;
    PtyRun run({"--home", home.folder.string(), "--search", Utf8(u8"ПОИСК"), "--open"});
    ASSERT_TRUE(run.WaitForText(Utf8(u8"Ищет текст во всех файлах.")));
    run.Type("\x1b[21~");  // F10
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(home.Current(), 0u);
}

// A few of the machine's real man pages made into a data file by velkar-hc,
// through a search path that holds only them: a phrase of one is found.
TEST(Search, FindsAPhraseOfARealManPage) {
    rig::HelpFolder home("velkar-search-man-");
    for (const char* page : {"man3/fopen.3.gz", "man3/fclose.3.gz", "man3/printf.3.gz", "man2/open.2.gz"}) {
        const fs::path real = fs::path("/usr/share/man") / page;
        if (!fs::exists(real)) GTEST_SKIP() << real << " is missing: scripts/setup.sh installs manpages-dev";
        fs::create_directories((home.folder / "man" / page).parent_path());
        fs::create_symlink(real, home.folder / "man" / page);
    }
    const std::string man = (home.folder / "MAN.HLP").string();
    const std::string build = "MANPATH=" + (home.folder / "man").string() + " " VELKAR_HC_PROGRAM " --man 2,3 -o " + man +
                              " 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;

    const PipedRun run = RunPiped({"--file", man, "--search", "whose NAME is the string pointed to by pathname"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "FOPEN(3)\t" + man + "\tThe  fopen() function opens the file whose name is the string pointed");
    // The phrase runs over a line end of the page; no other page holds it.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

}  // namespace
