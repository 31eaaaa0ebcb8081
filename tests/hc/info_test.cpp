// The InfoFile's list of data files: adding, replacing, removing, which
// data file stays current, and the list as text; on the command line,
// changes by several processes at once, InfoFiles that are no regular
// file, and paths that are no data file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "cli_fixture.h"
#include "support/special_files.h"

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/writer.h"

namespace {

// Checks InfoFile edits at two levels: as byte vectors through hc::UpdateInfoFile and
// hc::ListInfoFile, and as files in a test folder through hc::Run. The byte-level tests look
// straight into the result, where byte 3 holds the index of the current record and byte 4 the
// number of records; PathAt and TitleAt take a record's fields as zero-terminated strings, so
// their index must lie below that number. The command-line tests read the file back with Paths and
// compare names in record order. The DataFileCheck tests call hc::DataFileProblem and
// hc::DataFilePlaces directly.
std::string PathAt(const writer::Bytes& info, unsigned i) {
    const char* p = reinterpret_cast<const char*>(info.data() + helpdb::RecordsOffset + helpdb::RecordSize * i);
    return p;
}
std::string TitleAt(const writer::Bytes& info, unsigned i) {
    const char* p = reinterpret_cast<const char*>(info.data() + helpdb::RecordsOffset + helpdb::RecordSize * i +
                                                  helpdb::RecordTitleOffset);
    return p;
}

TEST(InfoList, KeepsTheCurrentDataFileCurrent) {
    // The first argument is the index of the current record, so B.HLP is current before each edit.
    // The edits all start from this same constant, and no case depends on the one before it.
    const writer::Bytes three =
        writer::BuildInfoFile(1, {{"A.HLP", "a"}, {"B.HLP", "b"}, {"C.HLP", "c"}});
    struct Case {
        const char* what;
        // Three parts in order: entries to add as path and title, paths to remove, and the path to
        // make current.
        hc::InfoEdit edit;
        std::vector<std::string> paths;
        unsigned current;
    };
    // The current record is held by its entry, not by its number: with A.HLP removed, B.HLP moves
    // from 1 to 0 and the index follows it. With B.HLP itself removed the index falls to 0, A.HLP.
    // Paths match without regard to case, and a replaced entry keeps its place but takes the new
    // spelling, c.hlp.
    const Case cases[] = {
        {"add at the end", {{{"D.HLP", "d"}}, {}, {}}, {"A.HLP", "B.HLP", "C.HLP", "D.HLP"}, 1},
        {"remove one before the current", {{}, {"a.hlp"}, {}}, {"B.HLP", "C.HLP"}, 0},
        {"remove the current", {{}, {"B.HLP"}, {}}, {"A.HLP", "C.HLP"}, 0},
        {"replace a title in place", {{{"c.hlp", "new"}}, {}, {}}, {"A.HLP", "B.HLP", "c.hlp"}, 1},
        {"choose the current", {{}, {}, {"C.HLP"}}, {"A.HLP", "B.HLP", "C.HLP"}, 2},
    };
    for (const Case& c : cases) {
        writer::Bytes info = hc::UpdateInfoFile(three, c.edit);
        // An assertion that stops the test, since the loop below would otherwise read records the
        // result does not hold.
        ASSERT_EQ(info[4], c.paths.size()) << c.what;
        for (unsigned i = 0; i < c.paths.size(); ++i) EXPECT_EQ(PathAt(info, i), c.paths[i]) << c.what;
        EXPECT_EQ(info[3], c.current) << c.what;
    }
    // The table compares paths only, so the replaced title is checked here.
    EXPECT_EQ(TitleAt(hc::UpdateInfoFile(three, {{{"c.hlp", "new"}}, {}, {}}), 2), "new");
}

TEST(InfoList, StartsANewFileAndConvertsTitles) {
    // No value for the existing file means there is none yet, and the edit starts a list of its
    // own.
    writer::Bytes info = hc::UpdateInfoFile(std::nullopt, {{{"GUIDE.HLP", "Путеводитель"}}, {}, {}});
    // The signature, then current index 0 and one record: the first entry becomes current without
    // being chosen.
    EXPECT_EQ(writer::Bytes(info.begin(), info.begin() + 5), (writer::Bytes{'E', 'L', 'F', 0, 1}));
    // Titles come in as UTF-8 and are stored in code page 866, one byte a letter: the twelve
    // Cyrillic letters take 12 bytes here instead of 24.
    EXPECT_EQ(TitleAt(info, 0), "\x8F\xE3\xE2\xA5\xA2\xAE\xA4\xA8\xE2\xA5\xAB\xEC");
}

TEST(InfoList, RefusesWhatTheViewerCannotUse) {
    const writer::Bytes one = writer::BuildInfoFile(0, {{"A.HLP", "a"}});
    struct Case {
        const char* what;
        std::optional<writer::Bytes> existing;
        hc::InfoEdit edit;
    };
    // The first four are refused for the new entry alone, the next two for the existing bytes, and
    // the last three because the edit does not fit the list. A removal that would leave no record
    // is refused too, so an edit cannot produce an empty list.
    const Case cases[] = {
        {"path of 50", std::nullopt, {{{std::string(50, 'P'), "t"}}, {}, {}}},
        {"title of 78", std::nullopt, {{{"A.HLP", std::string(78, 'T')}}, {}, {}}},
        {"title outside code page 866", std::nullopt, {{{"A.HLP", "5 \u20AC"}}, {}, {}}},
        {"title not UTF-8 (an overlong slash)", std::nullopt, {{{"A.HLP", "a\xC0\xAF"}}, {}, {}}},
        {"not an InfoFile", writer::Bytes{'M', 'Z', 0, 0, 0, 0}, {{{"A.HLP", "a"}}, {}, {}}},
        {"an InfoFile cut short", writer::Bytes(one.begin(), one.end() - 1), {{{"B.HLP", "b"}}, {}, {}}},
        {"removing what is not there", one, {{}, {"B.HLP"}, {}}},
        {"removing the last one", one, {{}, {"A.HLP"}, {}}},
        {"a current not in the list", one, {{}, {}, {"B.HLP"}}},
    };
    for (const Case& c : cases) EXPECT_THROW(hc::UpdateInfoFile(c.existing, c.edit), std::invalid_argument) << c.what;
}

TEST(InfoList, ListsTheRecordsAsText) {
    struct Case {
        const char* what;
        writer::Bytes info;
        std::string text;
    };
    // The path column is as wide as the longest path, with two spaces after it: A.HLP has 5
    // characters against 13, so 8 more spaces follow it in the first case. A record of no title
    // ends right after its path. The escape byte is shown as an arrow, so a title cannot send
    // control sequences to the terminal. Index 7 with a single record marks no line and adds a
    // sentence instead.
    const Case cases[] = {
        {"the current one marked", writer::BuildInfoFile(1, {{"A.HLP", "a"}, {"C:\\HELP\\B.HLP", "b"}}),
         "  0  A.HLP          a\n* 1  C:\\HELP\\B.HLP  b\n"},
        {"control codes as the PC's glyphs, no title", writer::BuildInfoFile(0, {{"A.HLP", "\x1B[2J"}, {"B.HLP", ""}}),
         "* 0  A.HLP  \u2190[2J\n  1  B.HLP\n"},
        {"a header past the records", writer::BuildInfoFile(7, {{"A.HLP", "a"}}),
         "  0  A.HLP  a\nNo data file is current: the header names record 7.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(hc::ListInfoFile(c.info), c.text) << c.what;
    EXPECT_THROW(hc::ListInfoFile(writer::Bytes{'M', 'Z', 0, 0, 0}), std::invalid_argument);
}

namespace fs = std::filesystem;

using InfoCli = hctest::CliFolder;

std::vector<std::string> Paths(const writer::Bytes& info) {
    std::vector<std::string> paths;
    for (const auto& e : writer::ReadInfoFile(info).files) paths.push_back(e.path);
    return paths;
}

// Writers at once, each adding its own entries one run at a time: no entry
// may be lost to another's write. The figure is printed for the record.
TEST_F(InfoCli, WritersAtOnceLoseNoEntry) {
    // Each round should end with 1 + 4 * 5 = 21 records, 210 over all the rounds.
    constexpr int Rounds = 10, Writers = 4, EntriesEach = 5;
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        fs::remove(dir / "VELKAR.INI");
        // The file exists before the writers start, so they all change one list. No such data
        // files are in the folder, hence --force here and in the writers.
        ASSERT_EQ(Run({"--info", P("VELKAR.INI"), "--add", "FIRST.HLP", "t", "--force"}), 0) << err.str();
        std::vector<pid_t> writers;
        for (int w = 0; w < Writers; ++w) {
            // Real processes, as separate runs of the command would be: they share the file but no
            // memory.
            const pid_t child = ::fork();
            if (child == 0) {
                // The number of failed runs becomes the exit status; it is at most 5 and so fits.
                // Leaving by _exit keeps the child from running the fixture's teardown or the rest
                // of the test program.
                int failed = 0;
                for (int e = 0; e < EntriesEach; ++e) {
                    // W0E0.HLP to W3E4.HLP are all different, so no add replaces another's record
                    // and a missing one means a lost write.
                    const std::string path = "W" + std::to_string(w) + "E" + std::to_string(e) + ".HLP";
                    std::ostringstream out, err;
                    failed += hc::Run({"--info", P("VELKAR.INI"), "--add", path, "t", "--force"}, out, err) != 0;
                }
                ::_exit(failed);
            }
            writers.push_back(child);
        }
        // All writers must have ended before the file is read, or entries still to come would
        // count as lost.
        for (pid_t child : writers) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed in round " << round;
        }
        // With 19 records found, for example, the round adds 2 to the sum.
        lost += 1 + Writers * EntriesEach - static_cast<int>(Paths(home.ReadFile("VELKAR.INI")).size());
    }
    std::printf("entries lost: %d of %d over %d rounds of %d writers\n", lost, Rounds * (1 + Writers * EntriesEach),
                Rounds, Writers);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"VELKAR.INI"});  // no lock file left
}

TEST_F(InfoCli, InfoFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    Write("a.src", "#default D\n");
    // Builds the data file that the --html case below reads.
    ASSERT_EQ(Run({P("a.src")}), 0) << err.str();
    for (const support::SpecialFileCase& c : support::SpecialFiles) {
        struct Use {
            const char* what;
            std::string infoFile;
            std::vector<std::string> args;
        };
        // The InfoFile is read, changed, and, with --html, taken up from beside the data file
        // without being named.
        const Use uses[] = {
            {"--info --list", P("VELKAR.INI"), {"--info", P("VELKAR.INI"), "--list"}},
            {"--info --add", P("VELKAR.INI"), {"--info", P("VELKAR.INI"), "--add", "A.HLP", "a"}},
            {"beside --html's data file", P("VELKAR.INI"), {"--html", P("web"), P("A.HLP")}},
        };
        for (const Use& use : uses) {
            support::MakeSpecialFile(c.kind, use.infoFile);
            // symlink_status does not follow links, so a link counts as a link. The same kind
            // after the run shows that the command did not put a regular file in its place.
            const fs::file_type kind = fs::symlink_status(use.infoFile).type();
            // Only a number comes back, so exit code and message are folded into one: 0 when both
            // are as expected, otherwise 2.
            const int status = support::RunBounded([&] {
                std::ostringstream out, err;
                const int code = hc::Run(use.args, out, err);
                return code == 1 && err.str().find("not a regular file") != std::string::npos ? 0 : 2;
            });
            EXPECT_EQ(status, 0) << c.what << " as the InfoFile of " << use.what;
            EXPECT_EQ(fs::symlink_status(use.infoFile).type(), kind) << c.what << ", " << use.what;
            // The refusal comes before --html creates its output folder.
            EXPECT_FALSE(fs::exists(dir / "web")) << use.what;
        }
    }
    // The device itself named as the InfoFile.
    EXPECT_EQ(support::RunBounded([&] {
                  std::ostringstream out, err;
                  // Reading /dev/zero never reaches an end, so the refusal must not wait for one.
                  return hc::Run({"--info", "/dev/zero", "--list"}, out, err);
              }),
              1);
}

// What --add checks: a data file's start, found where the viewer looks.
TEST(DataFileCheck, TellsADataFileByItsStart) {
    rig::HelpFolder folder("velkar-check-");
    writer::DataFileSource source;
    source.defaultText = "D";
    source.sections = {{"FOPEN", "text"}};
    const writer::Bytes data = writer::BuildDataFile(source);
    // A file without any named section is still a data file.
    const writer::Bytes noNames = writer::BuildDataFile({"D", writer::Storage::Smallest, {}});
    auto bytes = [](std::string_view text) { return writer::Bytes(text.begin(), text.end()); };
    // A copy that differs from the valid file in one byte, so that nothing but the child's offset
    // can cause the refusal.
    writer::Bytes rootPastEnd = data;
    rootPastEnd[helpdb::RootNodeOffset + 11] = 0xFF;  // the first child's offset
    struct Case {
        const char* what;
        writer::Bytes file;
        const char* problem;  // a part of it; empty: a data file
    };
    const Case cases[] = {
        {"a data file", data, ""},
        {"a data file of no names", noNames, ""},
        {"a help source", bytes("#default Contents\n# FOPEN\ntext of the section\n"), "default section past"},
        {"an empty file", {}, "holds 0 bytes"},
        {"cut short in its first node", writer::Bytes(data.begin(), data.begin() + 20), "holds 20 bytes"},
        {"a first node whose child lies past the end", rootPastEnd, "first node of its name tree"},
        {"an InfoFile", writer::BuildInfoFile(0, {{"A.HLP", "a"}}), "default section past"},
    };
    for (const Case& c : cases) {
        folder.WriteFile("X.HLP", c.file);
        const std::string problem = hc::DataFileProblem(folder.folder / "X.HLP");
        // The empty case needs a comparison of its own: find of an empty string succeeds in every
        // text, and any problem would pass.
        if (*c.problem == 0)
            EXPECT_EQ(problem, "") << c.what;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(DataFileCheck, LooksWhereTheViewerLooks) {
    rig::HelpFolder folder("velkar-places-");
    fs::create_directories(folder.folder / "Help");
    // The names on disk differ in case from the paths asked for. The file is empty, since places
    // are found by name and not by content.
    folder.WriteFile("Help/Tc.hlp", {});
    const fs::path f = folder.folder;
    struct Case {
        const char* path;
        std::vector<fs::path> places;
    };
    // Drive C: and a leading backslash both stand for the folder itself. The full path comes
    // first, then the bare file name in the folder. Parts that exist take their spelling on disk
    // and others stay as given, so \HELP\NONE.HLP becomes Help/NONE.HLP.
    const Case cases[] = {
        {"TC.HLP", {f / "TC.HLP"}},
        {"C:\\HELP\\TC.HLP", {f / "Help" / "Tc.hlp", f / "TC.HLP"}},  // without regard to case
        {"\\HELP\\NONE.HLP", {f / "Help" / "NONE.HLP", f / "NONE.HLP"}},
        {"HELP\\TC.HLP", {f / "Help" / "Tc.hlp", f / "TC.HLP"}},
        {"D:\\HELP\\TC.HLP", {f / "TC.HLP"}},  // drive D: is the viewer's to map
        {"A:TC.HLP", {}},                         // the viewer's second try fails too
    };
    for (const Case& c : cases) EXPECT_EQ(hc::DataFilePlaces(c.path, f), c.places) << c.path;
}

TEST_F(InfoCli, AddRefusesWhatIsNoDataFileUnlessForced) {
    Write("my.src", "#default D\n# FOO\nhello\n");
    ASSERT_EQ(Run({P("my.src")}), 0) << err.str();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* told;
    };
    // The cases share one InfoFile and run in order: the first three are refused, and each of the
    // last three adds a record. In the last one NEW.HLP does not exist until the same run has
    // built it, so the check has to come after the build.
    const Case cases[] = {
        {"a help source", {"--info", P("VELKAR.INI"), "--add", "my.src", "M"}, 1, "my.src is no data file"},
        {"a file not there", {"--info", P("VELKAR.INI"), "--add", "LATER.HLP", "L"}, 1, "no data file LATER.HLP"},
        {"a drive the viewer maps", {"--info", P("VELKAR.INI"), "--add", "D:\\X.HLP", "X"}, 1, "drive D:"},
        {"the data file, its name in another case", {"--info", P("VELKAR.INI"), "--add", "my.hlp", "M"}, 0, ""},
        {"a file not there, forced", {"--info", P("VELKAR.INI"), "--add", "LATER.HLP", "L", "--force"}, 0, ""},
        {"built in the same run", {P("my.src"), "-o", P("NEW.HLP"), "--info", P("VELKAR.INI"), "--add", "NEW.HLP", "N"}, 0, ""},
    };
    for (const Case& c : cases) {
        const writer::Bytes before = home.ReadFile("VELKAR.INI");
        EXPECT_EQ(Run(c.args), c.status) << c.what << ": " << err.str();
        if (c.status != 0) {
            EXPECT_NE(err.str().find(c.told), std::string::npos) << c.what << ": " << err.str();
            // Each refusal also names the option that overrides it.
            EXPECT_NE(err.str().find("--force"), std::string::npos) << c.what << ": " << err.str();
            EXPECT_EQ(home.ReadFile("VELKAR.INI"), before) << c.what;
        }
    }
    // Entries stand in the order added, each path as typed: my.hlp stays in lower case.
    EXPECT_EQ(Paths(home.ReadFile("VELKAR.INI")), (std::vector<std::string>{"my.hlp", "LATER.HLP", "NEW.HLP"}));
}

}  // namespace
