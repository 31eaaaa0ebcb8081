// velkar-hc --man as a user runs it: the pages of man's own search path
// ($MANPATH), the data file listed in an InfoFile, the command lines it
// refuses, and the progress it shows on a terminal only.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "man_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs velkar-hc --man on a small set of pages and checks its files, output and exit status. SetUp
// writes two pages below root, and Program runs the built program through the shell with MANPATH
// pointing there, handing back the exit status and standard error. OnATerminal runs it on a
// pseudo-terminal instead, for the progress that is shown nowhere else. The refused command lines
// go to hc::Run within the test process, as they end before any page is looked for.
class ManCli : public ::testing::Test, protected mantest::ManFolder {
protected:
    void SetUp() override {
        // The one reference leads to a page of the same section, so importing section 3 leaves no
        // reference open.
        Page("fopen.3", "fopen \\- open a stream", ".SH SEE ALSO\n.BR fclose (3)\n");
        Page("fclose.3", "fclose \\- close a stream", "");
    }
    std::string P(const std::string& name) const { return (root / name).string(); }
    std::string Read(const std::string& name) const {
        std::ifstream in(root / name, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The built program with this folder as man's search path; its exit
    // status, and what it wrote to standard error.
    int Program(const std::string& args, std::string& err) const {
        // The arguments reach the shell as they are, so callers can quote a title or redirect
        // standard output. Standard error always goes to a file, which also keeps it off a
        // terminal.
        const std::string command = "MANPATH=" + P("man") + " " VELKAR_HC_PROGRAM " " + args + " 2> " + P("err.txt");
        const int status = std::system(command.c_str());
        err = Read("err.txt");
        // std::system returns a wait status, not an exit code; a program ended by a signal gives
        // -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(ManCli, ImportsThePagesOfMansSearchPathAndListsTheDataFile) {
    std::string err;
    // A single run imports the pages, adds the new data file to an InfoFile that does not exist
    // yet, makes it current and lists it.
    ASSERT_EQ(Program("--man 3 -o " + P("MAN.HLP") + " --info " + P("VELKAR.INI") +
                          " --add MAN.HLP 'Man pages' --current MAN.HLP --list > " + P("list.txt"),
                      err),
              0)
        << err;
    EXPECT_EQ(err, "") << "no progress and no warning off a terminal";
    EXPECT_EQ(Read("list.txt"), "* 0  MAN.HLP  Man pages\n");
    const std::string data = Read("MAN.HLP");
    // The span only views the string's bytes, so data has to outlive the call.
    const auto sections = hc::ReadSections(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    std::vector<std::string> names;
    for (const auto& s : sections) names.push_back(s.name);
    // The empty name is the default section. Each page is found by its bare name and by its name
    // with the section; sections beyond those named here do not fail the test.
    for (const char* name : {"", "FOPEN", "FOPEN(3)", "FCLOSE", "FCLOSE(3)", "3F"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(ManCli, ReportsTheReferencesToNoPageOfTheFileByReason) {
    // Two references to gone(3) and one to read(2) lead nowhere, which makes 3 times and 2 names.
    // fopen(3) is among the imported pages and is not counted.
    Page("fread.3", "fread \\- binary input", ".SH SEE ALSO\n.BR gone (3),\n.BR gone (3),\n.BR read (2),\n.BR fopen (3)\n");
    std::string err;
    ASSERT_EQ(Program("--man 3 --jobs 1 --report -o " + P("MAN.HLP") + " > " + P("report.txt"), err), 0) << err;
    EXPECT_EQ(Read("report.txt"),
              "references to no page of the file: 3 times, 2 names\n"
              "  its section was not imported: 1 time, 1 name\n"
              "  no page of that name: 2 times, 1 name\n"
              "\n"
              "gone(3)\tno page of that name\t2\n"
              "read(2)\tits section was not imported\t1\n");
}

TEST_F(ManCli, NothingIsWrittenWhenNoPageIsFound) {
    std::string err;
    // Only section 3 has pages, so the run fails before it writes the data file or touches the
    // InfoFile.
    EXPECT_EQ(Program("--man 8 -o " + P("MAN.HLP") + " --info " + P("VELKAR.INI") + " --add MAN.HLP t", err), 1);
    EXPECT_NE(err.find("no page of the sections asked"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root / "MAN.HLP"));
    EXPECT_FALSE(fs::exists(root / "VELKAR.INI"));
}

TEST_F(ManCli, RefusesCommandLinesThatDoNotSayWhatToImport) {
    const std::vector<std::string> cases[] = {
        {"--man", "2,3"},                              // no data file named
        {"--man", "2,,3", "-o", "M.HLP"},              // not a list of sections
        {"--man"},
        {"--man", "3", "--lang"},
        {"--lang", "ru", "-o", "M.HLP", "a.src"},     // --lang belongs to --man
        {"--man", "3", "-o", "M.HLP", "a.src"},       // a source besides
        {"--man", "3", "-o", "M.HLP", "--decompile", "A.HLP"},
        {"--report", "a.src"},                        // --report and --jobs belong to --man
        {"--jobs", "2", "a.src"},
        {"--man", "3", "-o", "M.HLP", "--jobs", "0"},
        {"--man", "3", "-o", "M.HLP", "--jobs", "two"},
        {"--man", "3", "-o", "M.HLP", "--jobs"},
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        // Status 2 stands for a command line that is refused, apart from the 1 of a run that
        // fails.
        EXPECT_EQ(hc::Run(args, out, err), 2) << testing::PrintToString(args);
        EXPECT_NE(err.str().find("velkar-hc: "), std::string::npos);
    }
}

// Everything a program writes on a terminal, up to its end.
std::string OnATerminal(const std::vector<std::string>& args, const std::string& manpath, int& status) {
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, so the program
    // finds itself on a terminal.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("MANPATH", manpath.c_str(), 1);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which stay alive until execv replaces the
        // process. The list must end with a null pointer.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reading comes before waitpid, since a child that fills the terminal's buffer would block and
    // never end. On Linux the read fails once the child has closed its side, so a negative result
    // is a normal end too.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(n));
    close(master);
    waitpid(pid, &status, 0);
    return seen;
}

TEST_F(ManCli, ShowsPagesDoneOnATerminal) {
    int status = -1;
    const std::string seen = OnATerminal({VELKAR_HC_PROGRAM, "--man", "3", "-o", P("MAN.HLP")}, P("man"), status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // The carriage return lets each count overwrite the last on the same line. Both pages of SetUp
    // are done at the end; the speed varies, so only the words around it are looked for.
    EXPECT_NE(seen.find("\rvelkar-hc: man pages: 2 of 2, "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" a second"), std::string::npos) << seen;
    EXPECT_TRUE(fs::exists(root / "MAN.HLP"));
}

}  // namespace
