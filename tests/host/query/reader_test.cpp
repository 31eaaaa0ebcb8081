// HelpReader: the InfoFile's data files and a data file alone, read by the
// help database on a simulated PC of its own; what the user is told when
// they cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "host/query/reader.h"
#include "host/pty_terminal.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using host::query::HelpReader;
using host::query::HelpSource;

// Opens HelpReader on temporary homes and checks its lookups, its walks over names and sections,
// and the exact words of its problems. Home writes two data files and a VELKAR.INI; a test may
// then replace, cut or remove any of them, but has to do so before it calls Open. A failed Open
// leaves its message in Home's problem, while later failures are told by the reader's own
// Problem(). UseDataFile changes which file the following lookups, walks and labels refer to.
writer::Bytes Stdio() {
    return writer::BuildDataFile({.defaultText = "\x05" "Contents\r\x05" "FOPEN\x04\r",
                                  .sections = {{"FOPEN", "\x05" "fopen\r opens\r"},
                                               {"FCLOSE", "fclose\r"},
                                               {std::string(64, 'L'), "long"},
                                               {"\x8F\x8E\x88\x91\x8A", "search"}}});  // ПОИСК
}

// The file's exact bytes, so that two readings show whether it was changed in between. A file that
// cannot be opened gives an empty string.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A home whose VELKAR.INI names GUIDE.HLP and, current, HELP\STDIO.HLP.
struct Home {
    Home() : home("velkar-reader-") {
        fs::create_directories(home.folder / "help");
        // Lower case here but HELP\STDIO.HLP in VELKAR.INI: the reader has to find the file
        // whatever the case of its name, as DOS does.
        home.WriteFile("help/stdio.hlp", Stdio());
        home.WriteFile("GUIDE.HLP", writer::BuildDataFile({.defaultText = "guide", .sections = {{"KEYS", "keys"}}}));
        home.WriteFile("VELKAR.INI",
                   writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"}, {"C:\\HELP\\STDIO.HLP", "Stdio"}}));
    }
    // Null when the source cannot be opened, with the reason in problem. Clearing it first keeps
    // the message of an earlier call from being taken for this one's.
    std::unique_ptr<HelpReader> Open(HelpSource source) {
        problem.clear();
        return HelpReader::Open(source, problem);
    }
    // The last field, a data file to read alone, stays empty, so the InfoFile decides what is
    // read.
    std::unique_ptr<HelpReader> Open() { return Open({home.folder, {}, {}}); }

    rig::HelpFolder home;
    std::string problem;
};

// The framework makes a new object for each test, so each starts from a freshly written home and
// may damage it.
class Reader : public testing::Test, public Home {};

TEST_F(Reader, LooksUpAsTheViewerDoes) {
    struct Case {
        // In code page 866, as the reader takes it; the conversion from the user's character set
        // is not part of this test.
        std::string name;
        std::string text;
        // False when no name answered and the default text was returned in place of a section.
        bool named;
    };
    // In a returned text the first \x05 has become \x07 while later ones stay, as in the default
    // text, where only FOPEN remains a link. "FREAD" has no prefix that is a name, so it gets that
    // default text, just as the empty name does.
    const Case cases[] = {
        {"fopen", "\x07" "fopen\r opens\r", true},    // upper-cased; the first link mark an accent
        {"FCLOSE(f);", "fclose\r", true},              // the longest prefix
        {"\xAF\xAE\xA8\xE1\xAA", "search", true},      // поиск, upper-cased as code page 866
        {std::string(64, 'L') + "MORE", "long", true},  // cut to the 64 characters the viewer takes
        {"FREAD", "\x07" "Contents\r\x05" "FOPEN\x04\r", false},
        {"", "\x07" "Contents\r\x05" "FOPEN\x04\r", false},
    };
    auto reader = Open();
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->Label(), "C:\\HELP\\STDIO.HLP (\"Stdio\")");
    for (const Case& c : cases) {
        const auto section = reader->LookUp(c.name);
        // A name that is not found still yields a section, so an empty result means that reading
        // failed.
        ASSERT_TRUE(section) << c.name << ": " << reader->Problem();
        EXPECT_EQ(section->text, c.text) << c.name;
        EXPECT_EQ(section->named, c.named) << c.name;
    }
}

TEST_F(Reader, WalksNamesAndSectionsOfEachDataFile) {
    auto reader = Open();
    ASSERT_TRUE(reader) << problem;
    ASSERT_EQ(reader->DataFileCount(), 2u);
    std::map<std::string, std::string> sections;
    ASSERT_TRUE(reader->ForEachSection([&](const host::query::NamedSection& section) {
        // Stdio() gives each of its sections a single name; several names for one section have a
        // test of their own below.
        EXPECT_EQ(section.names.size(), 1u);
        for (const std::string& name : section.names) sections[name] = section.text;
        return true;
    }));
    // The four named sections only: the default text has no name and is not visited.
    ASSERT_EQ(sections.size(), 4u);
    // The walk must hand out a text in the same form as a lookup, with its first link mark already
    // turned into an accent. It also shows that lookups still work after a walk.
    for (const auto& [name, text] : sections) EXPECT_EQ(text, reader->LookUp(name)->text) << name;

    // The other data file of the InfoFile, which stays as it was.
    const std::string info = Slurp(home.folder / "VELKAR.INI");
    // Index 0 is GUIDE.HLP. From here on names, lookups and the label must all come from it and
    // none from STDIO.HLP.
    ASSERT_TRUE(reader->UseDataFile(0)) << reader->Problem();
    std::vector<std::string> names;
    ASSERT_TRUE(reader->ForEachName([&](std::string_view name) {
        names.emplace_back(name);
        return true;
    }));
    EXPECT_EQ(names, std::vector<std::string>{"KEYS"});
    // No name matches "x", so this is the default text of the file just chosen, not that of the
    // former one.
    EXPECT_EQ(reader->LookUp("x")->text, "guide");
    EXPECT_EQ(reader->Label(), "C:\\GUIDE.HLP (\"Guide\")");
    // With two data files the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_FALSE(reader->UseDataFile(2));
    EXPECT_EQ(Slurp(home.folder / "VELKAR.INI"), info);
}

// A section that several names reach is visited once, with all of them in
// the order of the tree (siblings as they were added).
TEST_F(Reader, ASectionOfManyNamesIsVisitedOnce) {
    writer::DataFileBuilder builder;
    builder.SetDefault("index");
    // Add returns the section's number, which AddName takes to let further names reach the same
    // section without storing its text again.
    const int printf = builder.Add("PRINTF", "printf(3)\r");
    builder.Add("PUTS", "puts(3)\r");
    builder.AddName("FPRINTF", printf);
    builder.AddName("PRINTF(3)", printf);
    // Replaces the current data file of the home, so this has to come before Open.
    home.WriteFile("help/stdio.hlp", builder.Finish());
    auto reader = Open();
    ASSERT_TRUE(reader) << problem;
    // A list rather than a map, so that a section visited twice would show up as an extra entry.
    std::vector<std::pair<std::vector<std::string>, std::string>> visited;
    ASSERT_TRUE(reader->ForEachSection([&](const host::query::NamedSection& section) {
        visited.emplace_back(section.names, section.text);
        return true;
    }));
    // PRINTF(3) continues PRINTF in the tree and so follows it directly, ahead of FPRINTF,
    // although it was added last. FPRINTF begins with another letter, whose branch was added after
    // that of P.
    const std::vector<std::pair<std::vector<std::string>, std::string>> want = {
        {{"PRINTF", "PRINTF(3)", "FPRINTF"}, "printf(3)\r"}, {{"PUTS"}, "puts(3)\r"}};
    EXPECT_EQ(visited, want);
}

// Only read: an InfoFile the user may not write (an installed one) serves.
TEST_F(Reader, AReadOnlyInformationFileServes) {
    // Replaces all permissions, leaving only reading by the owner; an Open that asked for write
    // access would be refused.
    fs::permissions(home.folder / "VELKAR.INI", fs::perms::owner_read);
    auto reader = Open();
    ASSERT_TRUE(reader) << problem;
    EXPECT_TRUE(reader->LookUp("FOPEN")->named);
}

TEST_F(Reader, ADataFileAloneWithoutAnInformationFile) {
    fs::remove(home.folder / "VELKAR.INI");
    // The home folder does not exist either, so the data file's path has to be enough by itself.
    auto reader = Open({"/no/such/home", {}, home.folder / "help" / "stdio.hlp"});
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->DataFileCount(), 1u);
    // The path as the host knows it, with no title after it, since titles come from the InfoFile.
    EXPECT_EQ(reader->Label(), (home.folder / "help" / "stdio.hlp").string());
    EXPECT_EQ(reader->LookUp("fclose")->text, "fclose\r");
}

TEST(ReaderProblems, WhatCannotBeOpenedIsSaidInTheUsersTerms) {
    struct Case {
        const char* what;
        // Spoils a complete home before it is opened, so each row differs from a working one in a
        // single respect.
        std::function<void(Home&)> prepare;
        std::optional<std::string> file;  // relative to the home folder
        std::string says;                 // with @ for the home folder
    };
    // The InfoFile with one record names index 2 as current, which no record has. Data files count
    // from zero in the messages too: "data file 1" is STDIO.HLP, the second. When the current file
    // is missing, the message lists both places tried, the stored path and then the root of C:.
    const Case cases[] = {
        {"no InfoFile", [](Home& h) { fs::remove(h.home.folder / "VELKAR.INI"); }, {},
         "there is no information file @/VELKAR.INI; give a folder that holds VELKAR.INI with --home DIR or "
         "VELKAR_HOME=DIR, or read one data file with --file FILE"},
        {"an InfoFile with no current data file",
         [](Home& h) { h.home.WriteFile("VELKAR.INI", writer::BuildInfoFile(2, {{"A.HLP", "A"}})); }, {},
         "the information file @/VELKAR.INI is not one VELKAR can read (its header is cut short or names no "
         "current data file); velkar-hc --info @/VELKAR.INI --list tells more"},
        {"an InfoFile cut short in its header", [](Home& h) { fs::resize_file(h.home.folder / "VELKAR.INI", 3); }, {},
         "the information file @/VELKAR.INI is not one VELKAR can read (its header is cut short or names no "
         "current data file); velkar-hc --info @/VELKAR.INI --list tells more"},
        {"an InfoFile cut short before its record",
         [](Home& h) { fs::resize_file(h.home.folder / "VELKAR.INI", 0x7D05 + 128); }, {},
         "the information file @/VELKAR.INI ends before the record of its data file 1"},
        {"the current data file missing", [](Home& h) { fs::remove(h.home.folder / "help" / "stdio.hlp"); }, {},
         "the current help file cannot be opened: C:\\HELP\\STDIO.HLP (@/help/STDIO.HLP: no such file), nor "
         "C:\\STDIO.HLP (@/STDIO.HLP: no such file); choose another with velkar-hc --info @/VELKAR.INI --current "
         "PATH, or give a folder that holds VELKAR.INI with --home DIR or VELKAR_HOME=DIR"},
        {"no such file alone", [](Home&) {}, "none.hlp", "--file @/none.hlp: No such file or directory"},
        {"a folder alone", [](Home&) {}, "help", "--file @/help: a folder, not a data file"},
        {"a file DOS cannot tell from another",
         [](Home& h) { h.home.WriteFile("help/STDIO.HLP", Stdio()); }, "help/stdio.hlp",
         "--file @/help/stdio.hlp: the simulated PC cannot open it: its folder holds STDIO.HLP too, which DOS "
         "cannot tell from it; copy it under another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each row, since the damage done by one must not reach the next.
        Home fresh;
        c.prepare(fresh);
        HelpSource source{fresh.home.folder, {}, {}};
        if (c.file) source.file = fresh.home.folder / *c.file;
        EXPECT_FALSE(fresh.Open(source));
        std::string says = c.says;
        // Each search starts at the beginning again, so the loop ends only if the folder's own
        // path holds no @.
        for (std::size_t at; (at = says.find('@')) != std::string::npos;) says.replace(at, 1, fresh.home.folder.string());
        EXPECT_EQ(fresh.problem, says);
    }
}

TEST_F(Reader, ADamagedDataFileIsSaidToBeSo) {
    writer::Bytes file = Stdio();
    file.resize(30);  // the tree cut off after its root
    home.WriteFile("help/stdio.hlp", file);
    auto reader = Open();
    // Opening succeeds even so: the damage is met only when the names are walked.
    ASSERT_TRUE(reader) << problem;
    EXPECT_FALSE(reader->ForEachName([](std::string_view) { return true; }));
    // The reader exists by now, so the message is asked of it, and it begins with the label of the
    // damaged file.
    EXPECT_EQ(reader->Problem(),
              "C:\\HELP\\STDIO.HLP (\"Stdio\"): the data file cannot be read: its name tree or a section is damaged, "
              "or it is no data file");
}

}  // namespace
