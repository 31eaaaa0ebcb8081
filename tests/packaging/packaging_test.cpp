// The installed VELKAR as a user gets it from this build: `cmake --install`
// to any prefix, the man pages, the bash completion and the Debian package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell.h"

namespace {

namespace fs = std::filesystem;
using packagingtest::Ran;
using packagingtest::Shell;
using packagingtest::Slurp;

// A fresh folder for one test, with the environment a new user would have:
// none of VELKAR's variables, a home of their own.
class Installed : public testing::Test {
protected:
    Installed()
        : root(fs::temp_directory_path() /
               ("velkar-install-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    ~Installed() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    fs::path Install(const std::string& name) {
        const fs::path prefix = root / name;
        Ran ran = Shell(std::string(CMAKE_COMMAND) + " --install " BUILD_DIR " --prefix " + prefix.string());
        EXPECT_EQ(ran.status, 0) << ran.output;
        return prefix;
    }
    std::string AsUser(const std::string& command) const {
        return "env -u VELKAR_HOME -u VELKAR_PRINTER -u XDG_DATA_HOME HOME=" + (root / "home").string() +
               " LANG=C.UTF-8 " + command;
    }
    fs::path root;
};

const std::string UsageLine = "  Запуск: VELKAR [option]";

TEST_F(Installed, TheProgramFindsItsHelpWhereverTheTreeIsMoved) {
    const fs::path built = Install("first");
    const fs::path moved = root / "moved";
    fs::rename(built, moved);
    const std::string velkar = (moved / BINDIR / "velkar").string();
    Ran ran = Shell(AsUser(velkar + " /h"));
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(UsageLine), std::string::npos) << ran.output;

    // Installed read-only, as a system's is for its users: each user works
    // on a copy of the InfoFile in their own folder.
    const fs::path share = moved / DATADIR / "velkar";
    fs::permissions(share / "VELKAR.INI", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ran = Shell(AsUser(velkar + " /h"));
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(UsageLine), std::string::npos) << ran.output;
    const fs::path mine = root / "home" / ".local/share/velkar";
    EXPECT_EQ(Slurp(mine / "VELKAR.INI"), Slurp(share / "VELKAR.INI"));
    EXPECT_EQ(fs::read_symlink(mine / "STDIO.HLP"), share / "STDIO.HLP");

    for (const char* name : {"GUIDE.HLP", "STDIO.HLP", "GUIDE.HLS", "STDIO.HLS"})
        EXPECT_TRUE(fs::is_regular_file(share / name)) << name;
    EXPECT_EQ(fs::is_regular_file(share / "VELKAR.COM"), WITH_COM != 0);
    EXPECT_TRUE(fs::is_regular_file(moved / BINDIR / "velkar-hc"));
}

// A build of some targets only (or of none yet): the install stops before
// it writes anything and says what to build.
TEST_F(Installed, StopsBeforeWritingAnythingWhenTheBuildIsPartial) {
    const fs::path fresh = root / "build";
    Ran ran = Shell(std::string(CMAKE_COMMAND) + " -S " SOURCE_DIR " -B " + fresh.string() +
                    " -DVELKAR_TESTS=OFF -DVELKAR_BENCH=OFF");
    ASSERT_EQ(ran.status, 0) << ran.output;
    const fs::path prefix = root / "prefix";
    ran = Shell(std::string(CMAKE_COMMAND) + " --install " + fresh.string() + " --prefix " + prefix.string());
    EXPECT_NE(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("Nothing was installed"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find((fresh / "bin" / "velkar").string()), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("cmake --build " + fresh.string() + " --target installable"), std::string::npos)
        << ran.output;
    EXPECT_FALSE(fs::exists(prefix)) << "written: " << prefix;
}

// The README's command lines that begin with `start`, in its code blocks
// (four blanks in), each with the lines that a backslash continues.
std::vector<std::string> ReadmeCommands(const std::string& start) {
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::vector<std::string> commands;
    std::string line, command;
    bool going = false;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) != 0) {
            going = false;
            continue;
        }
        line = line.substr(line.find_first_not_of(' '));
        if (!going && line.rfind(start, 0) != 0) continue;
        command += line;
        going = !command.empty() && command.back() == '\\';
        if (going) {
            command.pop_back();
            continue;
        }
        commands.push_back(command);
        command.clear();
    }
    return commands;
}

// The README's man-page commands for the build tree, run as written in a
// copy of it, over one man page of a folder of their own: the viewer of the
// build tree then finds the page.
TEST_F(Installed, ReadmeManPageCommandsWorkWithTheBuildTreesPrograms) {
    const std::vector<std::string> import = ReadmeCommands("build/bin/velkar-hc --man");
    ASSERT_EQ(import.size(), 1u) << "the README has no man-page command for build/bin";
    const std::vector<std::string> view = ReadmeCommands("build/bin/velkar ");
    ASSERT_EQ(view, std::vector<std::string>{"build/bin/velkar fopen"});

    const fs::path tree = root / "tree";
    fs::create_directories(tree / "build");
    fs::copy(PROGRAMS_DIR, tree / "build" / "bin", fs::copy_options::recursive);
    fs::create_directories(root / "man" / "man3");
    std::ofstream(root / "man" / "man3" / "fopen.3")
        << ".TH FOPEN 3 2024 \"\" \"Library Functions Manual\"\n.SH NAME\nfopen \\- open a stream\n";
    Ran ran = Shell("cd " + tree.string() + " && MANPATH=" + (root / "man").string() + " " + import.front());
    ASSERT_EQ(ran.status, 0) << import.front() << "\n" << ran.output;
    ran = Shell("cd " + tree.string() + " && " + AsUser("build/bin/velkar --print fopen"));
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("fopen - open a stream"), std::string::npos) << ran.output;
}

// The programs' folder holds the copy of VELKAR.INI that a run of the viewer
// there rewrites (F9); the install takes the one the build wrote.
TEST_F(Installed, TheInfoFileIsTheOneTheBuildWrote) {
    const fs::path used = fs::path(PROGRAMS_DIR) / "VELKAR.INI";
    const std::string asBuilt = Slurp(PRISTINE_INFO), asUsed = Slurp(used);
    ASSERT_GT(asBuilt.size(), 5u);
    std::string chosen = asUsed;
    chosen[3] = static_cast<char>(chosen[3] ^ 1);  // the other data file chosen
    std::ofstream(used, std::ios::binary) << chosen;
    const fs::path prefix = Install("prefix");
    std::ofstream(used, std::ios::binary) << asUsed;
    EXPECT_EQ(Slurp(prefix / DATADIR / "velkar" / "VELKAR.INI"), asBuilt);
}

TEST_F(Installed, ManPagesReadWithMan) {
    if (!WITH_MAN) GTEST_SKIP() << "the man pages are not built here (no go-md2man)";
    struct Page {
        const char* name;
        std::vector<std::string> holds;
    };
    const Page pages[] = {
        {"velkar", {"VELKAR(1)", "NAME", "velkar - the VELKAR help viewer", "SYNOPSIS", "--home DIR", "VELKAR_HOME"}},
        {"velkar-hc", {"VELKAR-HC(1)", "NAME", "velkar-hc - the help compiler", "--decompile FILE", "EXIT STATUS"}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        const std::string file = std::string(MAN_DIR) + "/man1/" + page.name + ".1";
        Ran ran = Shell("MANWIDTH=80 man -l " + file);
        EXPECT_EQ(ran.status, 0) << ran.output;
        for (const std::string& text : page.holds) EXPECT_NE(ran.output.find(text), std::string::npos) << text;
        EXPECT_EQ(ran.output.find("warning"), std::string::npos) << ran.output;
        // Links to other documents are plain text there.
        EXPECT_EQ(ran.output.find("⟨"), std::string::npos) << ran.output;
    }
    // Installed where man finds it by name.
    const fs::path prefix = Install("prefix");
    Ran ran = Shell("MANPATH=" + (prefix / MANDIR).string() + " man -w velkar");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output, (prefix / MANDIR / "man1" / "velkar.1.gz").string() + "\n");
}

// Both pages read in a locale without Cyrillic too: no troff warnings, no
// line past 80 columns, and a glyph the terminal lacks shown by its code page
// 866 code (capital and small letters alike).
TEST_F(Installed, ManPagesReadInEveryLocale) {
    if (!WITH_MAN) GTEST_SKIP() << "the man pages are not built here (no go-md2man)";
    struct Case {
        const char* page;
        const char* locale;
        const char* shown;  // a Cyrillic word of the page as the locale shows it
    };
    const Case cases[] = {
        {"velkar", "C", "|80h "},  // the transliteration table's first letter
        {"velkar", "C.UTF-8", "│А "},
        {"velkar-hc", "C", "91hE2hE0hA0hADhA8hE6hEBh man"},  // a title in an example
        {"velkar-hc", "C.UTF-8", "Страницы man"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.locale);
        Ran ran = Shell(std::string("LC_ALL=") + c.locale + " MANWIDTH=80 man --warnings -l " MAN_DIR "/man1/" +
                        c.page + ".1");
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_EQ(ran.output.find("warning"), std::string::npos) << ran.output;
        EXPECT_NE(ran.output.find(c.shown), std::string::npos) << ran.output;
        std::size_t start = 0, longest = 0;
        for (std::size_t end; (end = ran.output.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = ran.output.substr(start, end - start);
            // Columns, not bytes: UTF-8 continuation bytes take none.
            const auto columns = static_cast<std::size_t>(
                std::count_if(line.begin(), line.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
            longest = std::max(longest, columns);
        }
        EXPECT_LE(longest, 80u);
    }
}

// The completion function's answer for a command line whose last word is
// being completed, run in a shell of its own from the working folder `at`.
std::vector<std::string> Complete(const std::string& program, const std::vector<std::string>& words,
                                  const fs::path& at) {
    std::string function = "_" + program;
    std::replace(function.begin(), function.end(), '-', '_');
    std::string array;
    for (const std::string& w : words) array += " \"" + w + "\"";
    // The built programs on PATH, for a completion that asks them.
    const std::string script = "cd " + at.string() + " && PATH=" PROGRAMS_DIR ":$PATH && source " COMPLETION_DIR "/" +
                               program +
                               " && COMP_WORDS=(" + program + array + ") && COMP_CWORD=" +
                               std::to_string(words.size()) + " && " + function +
                               "; printf \"%s\\n\" \"${COMPREPLY[@]}\"";
    const fs::path file = at / "complete.sh";
    std::ofstream(file) << script << "\n";
    Ran ran = Shell("bash " + file.string());
    EXPECT_EQ(ran.status, 0) << ran.output;
    std::vector<std::string> offered;
    std::size_t from = 0;
    for (std::size_t end; (end = ran.output.find('\n', from)) != std::string::npos; from = end + 1)
        if (end > from) offered.push_back(ran.output.substr(from, end - from));
    std::sort(offered.begin(), offered.end());
    return offered;
}

// Every option the program's own usage text names, and no other, is offered.
TEST_F(Installed, CompletionOffersEachProgramsOptions) {
    for (const char* program : {"velkar", "velkar-hc"}) {
        SCOPED_TRACE(program);
        Ran usage = Shell(std::string(PROGRAMS_DIR) + "/" + program + " --help");
        ASSERT_EQ(usage.status, 0);
        std::set<std::string> named;
        const std::regex option(R"((^|[\s(,\[])(--?[a-z][a-z0-9-]*))");
        for (std::sregex_iterator it(usage.output.begin(), usage.output.end(), option), end; it != end; ++it)
            named.insert((*it)[2]);
        std::vector<std::string> offered = Complete(program, {"-"}, root);
        std::erase(offered, "--");
        EXPECT_EQ(offered, std::vector<std::string>(named.begin(), named.end()));
    }
}

TEST_F(Installed, CompletionOfValuesAndOfTheCommandTail) {
    fs::create_directories(root / "helpdir");
    std::ofstream(root / "help.src") << "";
    // A data file whose names --print offers.
    std::ofstream(root / "names.src") << "#default\nx\n# FCLOSE\nx\n# FOPEN\nx\n# FO O\nx\n# ZZ\nx\n";
    ASSERT_EQ(Shell(std::string(PROGRAMS_DIR) + "/velkar-hc " + (root / "names.src").string() + " -o " +
                    (root / "helpdir" / "NAMES.HLP").string())
                  .status,
              0);
    // And an information file naming it, for the viewer's tail.
    ASSERT_EQ(Shell(std::string(PROGRAMS_DIR) + "/velkar-hc --info " + (root / "helpdir" / "VELKAR.INI").string() +
                    " --add NAMES.HLP Names --current NAMES.HLP")
                  .status,
              0);
    struct Case {
        const char* program;
        std::vector<std::string> words;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"velkar", {"--h"}, {"--help", "--home"}},
        {"velkar", {"--home", "hel"}, {"helpdir"}},
        {"velkar", {"--home", "=", "hel"}, {"helpdir"}},           // --home=hel, split by bash
        {"velkar", {"--drive", "D", "=", "hel"}, {"helpdir"}},      // --drive D=hel
        {"velkar", {"--home", "helpdir", "--m"}, {"--mono"}},
        {"velkar", {"--mono", "/"}, {"/D", "/H", "/R", "/S"}},
        {"velkar", {"/Sfopen", "--h"}, {}},                         // the tail is DOS's
        {"velkar", {"--file", "helpdir/NAMES.HLP", "--print", "fo"}, {"FOPEN", "FO\\ O"}},
        {"velkar", {"--home", "helpdir", "fo"}, {"FOPEN", "FO\\ O"}},  // a section name of the tail
        {"velkar", {"--home", "helpdir", "/"}, {"/D", "/H", "/R", "/S"}},
        {"velkar", {"--", "fo"}, {}},
        {"velkar", {"--file", "=", "helpdir/NAMES.HLP", "--print", "z"}, {"ZZ"}},
        {"velkar", {"--print", "x", "--l"}, {"--links"}},
        {"velkar", {"--fi"}, {"--file"}},
        {"velkar-hc", {"--de"}, {"--decompile"}},
        {"velkar-hc", {"hel"}, {"help.src", "helpdir"}},
        {"velkar-hc", {"--add", "A.HLP", "T"}, {}},                 // a title of the user's own
        {"velkar-hc", {"--html", "hel"}, {"helpdir"}},              // --html DIR FILE
        {"velkar-hc", {"--html", "helpdir", "hel"}, {"help.src", "helpdir"}},
        {"velkar-hc", {"--title", "T"}, {}},
    };
    for (const Case& c : cases) {
        std::string line = c.program;
        for (const auto& w : c.words) line += " " + w;
        EXPECT_EQ(Complete(c.program, c.words, root), c.offered) << line;
    }
}

// The values of --man and --lang are those of the machine's man pages.
TEST_F(Installed, CompletionOffersTheSectionsAndLanguagesOfTheMachinesManPages) {
    auto offers = [&](const std::vector<std::string>& words, const std::string& value) {
        const std::vector<std::string> offered = Complete("velkar-hc", words, root);
        return std::find(offered.begin(), offered.end(), value) != offered.end();
    };
    EXPECT_TRUE(offers({"--man", ""}, "3"));
    EXPECT_TRUE(offers({"--man", "2,"}, "2,3"));
    EXPECT_FALSE(offers({"--man", "2,"}, "3"));
    if (!fs::exists("/usr/share/man/ru/man3")) GTEST_SKIP() << "no Russian man pages: scripts/setup.sh installs manpages-ru-dev";
    EXPECT_TRUE(offers({"--man", "2,3", "--lang", "r"}, "ru"));
}

TEST_F(Installed, CompletionIsInstalledWhereBashCompletionLooks) {
    const fs::path prefix = Install("prefix");
    for (const char* program : {"velkar", "velkar-hc"})
        EXPECT_EQ(Slurp(prefix / DATADIR / "bash-completion/completions" / program),
                  Slurp(fs::path(COMPLETION_DIR) / program));
}

TEST_F(Installed, DebianPackageHoldsTheTreeAndNamesTheLibrariesItNeeds) {
    Ran ran;
    const fs::path deb = packagingtest::DebianPackage(CPACK_COMMAND, BUILD_DIR, root, ran);
    ASSERT_FALSE(deb.empty()) << ran.output;

    Ran contents = Shell("dpkg-deb -c " + deb.string());
    ASSERT_EQ(contents.status, 0) << contents.output;
    std::vector<std::string> files = {
        "./usr/bin/velkar", "./usr/bin/velkar-hc", "./usr/share/velkar/VELKAR.INI", "./usr/share/velkar/GUIDE.HLP",
        "./usr/share/velkar/STDIO.HLP", "./usr/share/velkar/GUIDE.HLS", "./usr/share/velkar/STDIO.HLS",
        "./usr/share/bash-completion/completions/velkar",
        "./usr/share/bash-completion/completions/velkar-hc",
    };
    if (WITH_MAN) files.insert(files.end(), {"./usr/share/man/man1/velkar.1.gz", "./usr/share/man/man1/velkar-hc.1.gz"});
    // What Debian asks of every package.
    files.insert(files.end(), {"./usr/share/doc/velkar/copyright", "./usr/share/doc/velkar/changelog.gz"});
    if (WITH_COM) files.push_back("./usr/share/velkar/VELKAR.COM");
    for (const std::string& file : files)
        EXPECT_NE(contents.output.find(" " + file + "\n"), std::string::npos) << file << "\n" << contents.output;

    Ran depends = Shell("dpkg-deb -f " + deb.string() + " Depends");
    ASSERT_EQ(depends.status, 0) << depends.output;
    // Those of velkar-hc: velkar has its libraries linked in where their
    // archives are installed, and terminfo's database is an essential package.
    for (const char* library : {"libc6", "libstdc++6"})
        EXPECT_NE(depends.output.find(library), std::string::npos) << library << ": " << depends.output;

    Ran maintainer = Shell("dpkg-deb -f " + deb.string() + " Maintainer");
    EXPECT_EQ(maintainer.output, std::string(MAINTAINER) + "\n");
    Ran changelog = Shell("dpkg-deb --fsys-tarfile " + deb.string() +
                          " | tar -xOf - ./usr/share/doc/velkar/changelog.gz | gzip -dc | head -n 1");
    EXPECT_EQ(changelog.output.rfind("velkar (" VERSION ") ", 0), 0u) << changelog.output;

    // lintian where it is installed: no error and no warning, overrides
    // aside (packaging/debian/lintian-overrides says why each is there).
    if (Shell("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
    Ran lintian = Shell("lintian --tag-display-limit 0 " + deb.string());
    std::istringstream lines(lintian.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line << "\n" << lintian.output;
}

}  // namespace
