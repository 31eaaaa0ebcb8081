// velkar --print and --names as an editor or a script runs them: standard
// output, standard error and the exit status, with no terminal.
#include <gtest/gtest.h>

#include "host/pty_terminal.h"
#include "rig/cp866.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// Runs the built velkar through pipes and compares its exit status, standard output and standard
// error with what a script would rely on. A temporary home is laid out first: one data file for
// plain requests, or two readable files and a missing one for the order in which files are tried.
// RunPiped then starts the program with the arguments of a table row and returns all three
// results. The last test chains two runs, handing a name printed by --names back to --print under
// another character set.
writer::Bytes Help() {
    writer::DataFileSource source;
    // The default text, which --print with an empty name shows. The literals are split because a
    // hexadecimal escape takes every hex digit after it: "\x05C" would be the single character
    // 0x5C.
    source.defaultText = "\x05" "CONTENTS\r \x05" "FOPEN\x04\r";
    source.sections = {
        {"FOPEN", "\x05" "FOPEN\r Opens a file.  \r See: \x05" "FCLOSE\x04, \x05" "FREAD\x04.\r", {}},
        {"FCLOSE", "FCLOSE\r Closes a file.\r", {}},
        {"FREAD", "FREAD\r", {}},
        {rig::Cp866(u8"ЗАПИСЬ"), rig::Cp866(u8"Запись в поток.\r"), {}},
    };
    return writer::BuildDataFile(source);
}

// VELKAR.INI naming HELP.HLP.
class HelpHome : public rig::HelpFolder {
public:
    HelpHome() : HelpFolder("velkar-print-") {
        // The title is stored in code page 866, while the messages below quote it in UTF-8, so the
        // program has to convert it.
        WriteHelpHome(Help(), rig::Cp866(u8"Проба"));
    }
};

// The rows fix three statuses: 0 when the request was answered, 1 when no section has the name, 2
// when the request itself cannot be carried out. Standard output stays empty for 1 and 2.
TEST(Print, StatusOutputAndMessages) {
    HelpHome home;
    // A home folder with no VELKAR.INI in it, for the row that expects the message about the
    // missing information file.
    fs::create_directories(home.folder / "empty");
    const std::string h = home.folder.string();
    // The two blanks stored after "Opens a file." are gone and the link marks leave no trace. With
    // --links only FCLOSE and FREAD are marked: the first link mark of a section is an accent, so
    // the heading stays bare.
    const std::string fopen = "FOPEN\n Opens a file.\n See: FCLOSE, FREAD.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // after "velkar: "
    };
    // "FOPEN(name, mode);" finds FOPEN because the longest prefix that is a name answers. Bytes in
    // the UTF-8 message count from one, so a lone "\xff" is wrong at byte 1.
    const Case cases[] = {
        {{"--home", h, "--print", "fopen"}, 0, fopen, ""},
        {{"--home", h, "--print=FOPEN(name, mode);"}, 0, fopen, ""},
        {{"--home", h, "--print", "fopen", "--links"}, 0,
         "FOPEN\n Opens a file.\n See: \x02" "FCLOSE\x03, \x02" "FREAD\x03.\n", ""},
        {{"--home", h, "--print", Utf8(u8"запись")}, 0, Utf8(u8"Запись в поток.\n"), ""},
        {{"--home", h, "--print", ""}, 0, "CONTENTS\n FOPEN\n", ""},
        {{"--home", h, "--print", "fwrite"}, 1, "",
         Utf8(u8"no section of C:\\HELP.HLP (\"Проба\") answers to \"fwrite\" (--names lists them)")},
        // A long name is quoted by its first 64 characters.
        {{"--home", h, "--print", std::string(40000, 'x')}, 1, "",
         Utf8(u8"no section of C:\\HELP.HLP (\"Проба\") answers to \"") + std::string(64, 'x') + "...\" (--names lists them)"},
        {{"--home", h, "--names"}, 0, Utf8(u8"FCLOSE\nFOPEN\nFREAD\nЗАПИСЬ\n"), ""},
        {{"--file", h + "/HELP.HLP", "--print", "fread"}, 0, "FREAD\n", ""},
        {{"--home", h, "--print", "\xff"}, 2, "", "the name is not valid UTF-8 at byte 1"},
        {{"--home", h, "--print", "f\xe2\x82\xac"}, 2, "", "the name has a character that code page 866 lacks: \"€\""},
        {{"--home", h + "/empty", "--names"}, 2, "",
         "there is no information file " + h + "/empty/VELKAR.INI; give a folder that holds VELKAR.INI with --home "
         "DIR or VELKAR_HOME=DIR, or read one data file with --file FILE"},
        {{"--print", "--links", "fopen"}, 2, "", "--print takes no command tail (got \"fopen\")"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        // No extra variables are given, so the child runs in a UTF-8 locale and the expected texts
        // are UTF-8.
        const PipedRun run = RunPiped(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // The whole stream is compared: one message with its prefix and line end, or nothing at
        // all, so a stray warning fails the row.
        EXPECT_EQ(run.err, c.err.empty() ? "" : "velkar: " + c.err + "\n");
    }
}

// VELKAR.INI naming GUIDE.HLP, STDIO.HLP (current) and GONE.HLP, which is
// not there: both share a name, and each has one of its own.
class ShelfHome : public rig::HelpFolder {
public:
    ShelfHome() : HelpFolder("velkar-print-shelf-") {
        // FOPEN is in both files with different words, so the output tells which file answered.
        WriteFile("GUIDE.HLP", writer::BuildDataFile({.defaultText = "Guide\r",
                                                      .sections = {{"KEYS", "Keys of the guide.\r"},
                                                                   {"FOPEN", "fopen in the guide\r"}}}));
        WriteFile("STDIO.HLP", writer::BuildDataFile({.defaultText = "Stdio\r",
                                                      .sections = {{"FOPEN", "fopen of stdio\r"},
                                                                   {"FCLOSE", "fclose of stdio\r"}}}));
        // The current file is given by an index from zero: 1 is STDIO.HLP, though GUIDE.HLP stands
        // before it.
        WriteFile("VELKAR.INI", writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"},
                                                           {"C:\\STDIO.HLP", "Stdio"},
                                                           {"C:\\GONE.HLP", "Gone"}}));
    }
};

// A name is looked for in every data file, the current one first, and a data
// file that cannot be read stops none of the others; --file reads one alone.
TEST(Print, ReadsEveryDataFileTheCurrentOneFirst) {
    ShelfHome home;
    const std::string h = home.folder.string();
    const std::string gone = "C:\\GONE.HLP (\"Gone\") cannot be opened";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // a part of standard error; empty: nothing there
    };
    // The fwrite run writes two messages, so it has two rows, each looking for one of them. A name
    // found in a readable file leaves standard error empty despite the missing GONE.HLP. --names
    // reports that file yet exits with 0, and lists the shared FOPEN once.
    const Case cases[] = {
        {{"--print", "fopen"}, 0, "fopen of stdio\n", ""},
        {{"--print", "keys"}, 0, "Keys of the guide.\n", ""},
        {{"--print", ""}, 0, "Stdio\n", ""},
        {{"--print", "fwrite"}, 1, "", gone},
        {{"--print", "fwrite"}, 1, "", "no section of the data files of " + h + "/VELKAR.INI answers to \"fwrite\""},
        {{"--names"}, 0, "FCLOSE\nFOPEN\nKEYS\n", gone},
        {{"--file", h + "/GUIDE.HLP", "--print", "fclose"}, 1, "", "no section of " + h + "/GUIDE.HLP answers"},
        {{"--file", h + "/GUIDE.HLP", "--names"}, 0, "FOPEN\nKEYS\n", ""},
    };
    for (const Case& c : cases) {
        // --home is passed in the --file rows too, which shows that --file wins over the
        // information file.
        std::vector<std::string> args{"--home", h};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const auto& a : args) line += " " + a;
        SCOPED_TRACE(line);
        const PipedRun run = RunPiped(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // An empty string is found in any text, so silence needs a comparison of its own.
        if (c.err.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

// Under KOI8-R the name is read, and the text and the names written, in
// KOI8-R: a name that --names lists is one --print takes back.
TEST(Print, InTheLocalesCharacterSet) {
    // Must stay alive for both runs, since LOCPATH points into its folder.
    BuiltLocale koi8("ru_RU", "KOI8-R");
    // A machine without localedef skips the test; a localedef that fails to build the locale is an
    // error.
    if (koi8.noLocaledef) GTEST_SKIP() << koi8.why;
    ASSERT_FALSE(koi8.name.empty()) << koi8.why;
    const Environment locale = {{"LANG", koi8.name}, {"LOCPATH", koi8.folder.string()}};
    HelpHome home;
    const PipedRun names = RunPiped({"--home", home.folder.string(), "--names"}, locale);
    EXPECT_EQ(names.status, 0);
    // Stops the test on a mismatch, because the next step cuts a name out of this output and
    // counts on its final line end.
    ASSERT_EQ(names.out, Encoded(Utf8(u8"FCLOSE\nFOPEN\nFREAD\nЗАПИСЬ\n"), "KOI8-R"));
    // The search starts before the final line end. The output has 26 bytes with line ends at 18
    // and 25, so looking back from 24 finds 18, and the last line starts at 19.
    const std::string last = names.out.substr(names.out.rfind('\n', names.out.size() - 2) + 1);
    // The name goes back as the very bytes --names wrote, less the line end, with no conversion by
    // the test.
    const PipedRun print = RunPiped({"--home", home.folder.string(), "--print", last.substr(0, last.size() - 1)}, locale);
    EXPECT_EQ(print.status, 0) << print.err;
    EXPECT_EQ(print.out, Encoded(Utf8(u8"Запись в поток.\n"), "KOI8-R"));
}

}  // namespace
