// The command line: what it writes, what it refuses, and the built program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_fixture.h"
#include "hc/hc.h"

namespace {

namespace fs = std::filesystem;

using Cli = hctest::CliFolder;

// Runs the command line through the fixture and checks the exit status, the two text streams and
// the files left behind. Status 0 means the job was done, even with warnings, 1 that it was
// refused or failed, and 2 that the command line itself was wrong. Where writing is refused, the
// tests also check that the files already there stay and that no new one appears. The last test
// starts the built program through a shell and reads its output back from files.
TEST_F(Cli, CompilesAndListsTheDataFile) {
    Write("guide.src", "#default Содержание\n[FOPEN]\n# FOPEN\nтекст\n");
    // No -o is given, so the data file takes the source's name in upper case, in the same folder:
    // guide.src gives GUIDE.HLP.
    ASSERT_EQ(Run({P("guide.src"), "--info", P("VELKAR.INI"), "--add", "GUIDE.HLP", "Путеводитель"}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    std::string data = Read("GUIDE.HLP");
    auto sections = hc::ReadSections(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    // The default section comes first, so FOPEN is at index 1.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].name, "FOPEN");
    std::string info = Read("VELKAR.INI");
    // One added entry makes 32005 + 128 = 32133 bytes, with the entry's path at offset 32005.
    ASSERT_EQ(info.size(), 0x7D05u + 128);
    // The length is given because a string built from the bare literal would stop at the zero
    // byte: nine characters of the name and its terminator make 10.
    EXPECT_EQ(info.substr(0x7D05, 10), std::string("GUIDE.HLP\0", 10));
}

TEST_F(Cli, WritesNothingWhenTheSourceIsBad) {
    Write("GUIDE.HLP", "old");
    Write("guide.src", "# A\nok\n# B\nbad ]\n");
    EXPECT_EQ(Run({P("guide.src"), "-o", P("GUIDE.HLP"), "--info", P("VELKAR.INI"), "--add", "GUIDE.HLP", "t"}), 1);
    EXPECT_NE(err.str().find(P("guide.src") + ":4:5: error:"), std::string::npos) << err.str();
    EXPECT_EQ(Read("GUIDE.HLP"), "old");
    EXPECT_FALSE(fs::exists(dir / "VELKAR.INI"));
}

TEST_F(Cli, WritesNothingWhenTheInfoFileIsRefused) {
    Write("guide.src", "#default D\n");
    // The source is good and the title is one character over the limit. The data file has to be
    // held back too, so the info file must be checked before either is written.
    EXPECT_EQ(Run({P("guide.src"), "--info", P("VELKAR.INI"), "--add", "GUIDE.HLP", std::string(78, 't')}), 1);
    EXPECT_NE(err.str().find("longer than 77"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "GUIDE.HLP"));
    EXPECT_FALSE(fs::exists(dir / "VELKAR.INI"));
}

TEST_F(Cli, WritesNothingWhenADestinationCannotBeWritten) {
    Write("guide.src", "#default D\n");
    fs::create_directories(dir / "folder");
    // One destination is bad in the first three cases: a missing folder for the info file, a
    // missing folder for the data file, and a folder in the info file's place. In the fourth the
    // two outputs name the same file.
    const std::vector<std::string> cases[] = {
        {P("guide.src"), "-o", P("GUIDE.HLP"), "--info", P("missing/VELKAR.INI"), "--add", "GUIDE.HLP", "t"},
        {P("guide.src"), "-o", P("missing/GUIDE.HLP"), "--info", P("VELKAR.INI"), "--add", "GUIDE.HLP", "t", "--force"},
        {P("guide.src"), "-o", P("GUIDE.HLP"), "--info", P("folder"), "--add", "GUIDE.HLP", "t"},
        {P("guide.src"), "-o", P("VELKAR.INI"), "--info", P("VELKAR.INI"), "--add", "GUIDE.HLP", "t", "--force"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 1) << testing::PrintToString(args);
        EXPECT_NE(err.str().find("velkar-hc: cannot"), std::string::npos) << err.str();
        // The exact listing catches a leftover temporary file as well as the good half of a pair
        // written before the other half failed.
        EXPECT_EQ(Listing(dir), (std::vector<std::string>{"folder", "guide.src"})) << testing::PrintToString(args);
    }
}

// Each case names the file it reads as one it writes; the file must stay.
TEST_F(Cli, NeverWritesOverTheFileItReads) {
    const std::string source = "#default D\n# X\ntext\n";
    Write("guide.src", source);
    Write("NOTES.HLS", source);
    ASSERT_EQ(Run({P("guide.src"), "-o", P("GUIDE.HLP")}), 0) << err.str();
    const std::string data = Read("GUIDE.HLP");
    fs::create_directories(dir / "sub");
    // Leads back to the folder itself, so sub/up/guide.src is guide.src under a path that differs
    // even after ".." is resolved in the text. Comparing the path strings would miss it.
    fs::create_directory_symlink(dir, dir / "sub" / "up");
    struct Case {
        std::vector<std::string> args;
        // The file that must survive, and the bytes it must still hold.
        std::string kept, bytes;
    };
    const Case cases[] = {
        {{P("guide.src"), "-o", P("guide.src")}, "guide.src", source},
        {{P("guide.src"), "-o", P("sub/../guide.src")}, "guide.src", source},
        {{P("guide.src"), "-o", P("sub/up/guide.src")}, "guide.src", source},
        {{"--decompile", P("GUIDE.HLP"), "-o", P("GUIDE.HLP")}, "GUIDE.HLP", data},
        // Its data file NOTES.HLP would have its search file NOTES.HLS.
        {{P("NOTES.HLS")}, "NOTES.HLS", source},
    };
    // Taken after the setup, so it includes what the first run wrote. The cases share the folder,
    // and each must leave this same list.
    const std::vector<std::string> before = Listing(dir);
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 1) << testing::PrintToString(c.args);
        EXPECT_NE(err.str().find("velkar-hc: cannot write "), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("the file read"), std::string::npos) << err.str();
        EXPECT_EQ(Read(c.kept), c.bytes) << testing::PrintToString(c.args);
        EXPECT_EQ(Listing(dir), before) << testing::PrintToString(c.args);
    }
    // A link named as the destination is replaced itself; what it led to stays.
    fs::create_symlink(dir / "guide.src", dir / "LINK.HLP");
    // In the sub/up case the link was a folder on the way and the last name was the source itself.
    // Here the last name is the link, so replacing it leaves the source alone and the run
    // succeeds.
    EXPECT_EQ(Run({P("guide.src"), "-o", P("LINK.HLP")}), 0) << err.str();
    EXPECT_EQ(Read("guide.src"), source);
    EXPECT_FALSE(fs::is_symlink(dir / "LINK.HLP"));
}

TEST_F(Cli, ListsTheInfoFile) {
    // Entries are numbered from 0 in the order of the --add options, and --current picks one by
    // its path, here entry 1.
    ASSERT_EQ(Run({"--info", P("VELKAR.INI"), "--add", "C:\\HELP\\STDIO.HLP", "Стандартный ввод-вывод", "--add",
                   "GUIDE.HLP", "Путеводитель", "--current", "GUIDE.HLP", "--list", "--force"}),
              0)
        << err.str();
    // Paths are padded to the longest one, 17 characters here, and two blanks follow: GUIDE.HLP
    // has 9, so 10 blanks come before its title. The star marks the current entry.
    const std::string listing =
        "  0  C:\\HELP\\STDIO.HLP  Стандартный ввод-вывод\n"
        "* 1  GUIDE.HLP          Путеводитель\n";
    EXPECT_EQ(out.str(), listing);
    // A second run with no edits must read the same order, titles and current entry back from the
    // file.
    ASSERT_EQ(Run({"--info", P("VELKAR.INI"), "--list"}), 0) << err.str();
    EXPECT_EQ(out.str(), listing);
    // Listing a file that does not exist must fail without creating it.
    EXPECT_EQ(Run({"--info", P("NONE.INI"), "--list"}), 1);
    EXPECT_NE(err.str().find("cannot read"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "NONE.INI"));
    Write("BAD.INI", "not an InfoFile");
    EXPECT_EQ(Run({"--info", P("BAD.INI"), "--list"}), 1);
    EXPECT_NE(err.str().find("not an InfoFile"), std::string::npos) << err.str();
}

TEST_F(Cli, WarnsOfMissingSectionsAndStillWrites) {
    Write("a.src", "#default D\nsee [NOWHERE]\n");
    EXPECT_EQ(Run({P("a.src")}), 0);
    EXPECT_NE(err.str().find(P("a.src") + ":2:5: warning: no section is named NOWHERE"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::exists(dir / "A.HLP"));
}

TEST_F(Cli, DecompilesToStandardOutput) {
    Write("a.src", "#default D\n# X\ntext\n");
    ASSERT_EQ(Run({P("a.src")}), 0);
    // Without -o the source text goes to the output stream.
    ASSERT_EQ(Run({"--decompile", P("A.HLP")}), 0);
    EXPECT_NE(out.str().find("# X\ntext\n"), std::string::npos) << out.str();
}

// A source written under a data file's name is still a source: no search
// file is made of it, and no warning says it cannot be read as a data file.
TEST_F(Cli, DecompilesIntoAFileNamedAsADataFile) {
    Write("a.src", "#default D\n# X\ntext\n");
    ASSERT_EQ(Run({P("a.src")}), 0);
    ASSERT_EQ(Run({"--decompile", P("A.HLP"), "-o", P("B.HLP")}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(Read("B.HLP").find("# X\ntext\n"), std::string::npos) << Read("B.HLP");
    EXPECT_FALSE(fs::exists(dir / "B.HLS"));
}

TEST_F(Cli, RefusesBadCommandLines) {
    // None of these files is made by the test, so status 2 rather than 1 shows that the words were
    // judged before a file was needed. Among them are --add and --list without --info, --info with
    // nothing to do, and --add without its title.
    const std::vector<std::string> cases[] = {
        {},
        {"--frobnicate"},
        {"a.src", "b.src"},
        {"--add", "A.HLP", "t"},
        {"--info", "X.INI"},
        {"--info", "X.INI", "--add", "A.HLP"},
        {"--list"},
        {"--decompile", "A.HLP", "a.src"},
        {"-o"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 2) << testing::PrintToString(args);
        EXPECT_NE(err.str().find("velkar-hc: "), std::string::npos);
    }
}

// Each option names what it lacks as it was typed, and --help and --version
// end the reading of the words where they stand.
TEST_F(Cli, NamesWhatACommandLineLacks) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string_view said;  // in the output, or in the error for status 2
    };
    // The order of the words decides some of these. An unknown option before --help is an error,
    // but after --help it is not reached. The word after --jobs is taken as its value even when it
    // looks like an option. A lone "-" counts as a source, so two of them are one too many. A
    // missing -o is reported before the bad list of --man.
    const Case cases[] = {
        {{"-o"}, 2, "velkar-hc: -o needs a file name\n"},
        {{"--output"}, 2, "velkar-hc: --output needs a file name\n"},
        {{"--add", "A.HLP"}, 2, "velkar-hc: --add needs a path and a title\n"},
        {{"--html", "web"}, 2, "velkar-hc: --html needs a folder and a data file\n"},
        {{"--cache"}, 2, "velkar-hc: --cache needs a file name\n"},
        {{"--hint"}, 2, "velkar-hc: --hint needs a command\n"},
        {{"--jobs", "0"}, 2, "velkar-hc: --jobs needs a number from 1, not '0'\n"},
        {{"--jobs", "-o", "x"}, 2, "velkar-hc: --jobs needs a number from 1, not '-o'\n"},
        {{"--man", "x,"}, 2, "--man needs -o FILE"},
        {{"--man", "x,", "-o", "x"}, 2, "--man needs sections, as 2,3, not 'x,'"},
        {{"--texinfo", "a", "b", "-o"}, 2, "velkar-hc: -o needs a file name\n"},
        {{"--texinfo", "a.src"}, 2, "--texinfo needs -o FILE"},
        {{"--bogus", "--help"}, 2, "velkar-hc: unknown option --bogus\n"},
        {{"-", "-"}, 2, "velkar-hc: one source at a time\n"},
        {{"--help", "--bogus"}, 0, "Usage: velkar-hc"},
        {{"--version", "-o"}, 0, "velkar-hc "},
        {{"-h", "--version"}, 0, "Usage: velkar-hc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << testing::PrintToString(c.args);
        // Complaints go to the error stream, while the help and version texts go to the output.
        const std::string shown = c.status == 2 ? err.str() : out.str();
        EXPECT_NE(shown.find(c.said), std::string::npos) << testing::PrintToString(c.args) << ": " << shown;
        if (c.status == 2) {
            // The line end at the start of the searched text shows that the hint stands on a line
            // of its own, after the message.
            EXPECT_NE(shown.find("\nTry 'velkar-hc --help'.\n"), std::string::npos) << shown;
        }
    }
}

// std::system returns an encoded wait status, so the exit code has to be taken out of it. A
// program ended by a signal gives -1, which no test here expects.
int System(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Cli, TheProgramRunsAsInstalled) {
    const std::string program = VELKAR_HC_PROGRAM;
    ASSERT_EQ(System(program + " --version > " + P("version.txt")), 0);
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(Read("version.txt").rfind("velkar-hc ", 0), 0u);
    Write("bad.src", "# X\n\u20AC\n");
    // The program runs in a process of its own, so its errors are sent to a file instead of the
    // fixture's err.
    EXPECT_EQ(System(program + " " + P("bad.src") + " 2> " + P("err.txt")), 1);
    EXPECT_NE(Read("err.txt").find("bad.src:2:1: error:"), std::string::npos) << Read("err.txt");
    EXPECT_FALSE(fs::exists(dir / "BAD.HLP"));
}

}  // namespace
