// The search file beside a data file: searches read it when it was made for
// the data file's bytes as they are, and expand the data file otherwise,
// with the same results either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/pty_terminal.h"
#include "host/query/searchfile.h"
#include "rig/cp866.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::size_t TrailerSize = 6 * 8;

writer::Bytes GuideData(const std::string& keysText = "Keys\r\r Press F3 to open a file.\r") {
    return writer::BuildDataFile({.defaultText = "Guide\r",
                                  .sections = {
                                      {"KEYS", keysText},
                                      {rig::Cp866(u8"ПОИСК"), rig::Cp866(u8"Поиск\r\r Ищет текст во всех файлах.\r")},
                                      {"FILES", "Files\r\r Open a \x05" "KEYS\x04 file.\r"},
                                      {"HELP", "Using the viewer\r\r Press F1 for it.\r"},  // found by its name alone
                                  }});
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each search's status, list and message, over one data file alone and over
// the InfoFile that names it with another.
class SearchFileHome : public rig::HelpFolder {
public:
    SearchFileHome() : HelpFolder("velkar-searchfile-") {
        WriteFile("GUIDE.HLP", GuideData());
        WriteFile("STDIO.HLP", writer::BuildDataFile({.defaultText = "Stdio\r",
                                                      .sections = {
                                                          {"FOPEN", "fopen\r\r Opens a file.\r"},
                                                          {"FCLOSE", "fclose\r\r Closes a file.\r"},
                                                      }}));
        WriteFile("VELKAR.INI", writer::BuildInfoFile(1, {{"C:\\GUIDE.HLP", "Guide"}, {"C:\\STDIO.HLP", "Stdio"}}));
    }
    fs::path Guide() const { return folder / "GUIDE.HLP"; }
    std::vector<std::string> Results() const {
        const std::vector<std::vector<std::string>> searches = {
            {"--search", "a file"}, {"--search", "FOPEN"},    {"--search", Utf8(u8"поиск")},
            {"--search", "A file"}, {"--search", "nowhere"},  {"--file", Guide().string(), "--search", "open a"},
            {"--search", "keys"},   {"--search", "a keys file"}, {"--file", Guide().string(), "--search", "fopen"},
            {"--search", "help"},
        };
        std::vector<std::string> results;
        for (const std::vector<std::string>& search : searches) {
            std::vector<std::string> args = {"--home", folder.string()};
            args.insert(args.end(), search.begin(), search.end());
            const PipedRun run = RunPiped(args);
            results.push_back(std::to_string(run.status) + "\n" + run.out + "\n" + run.err);
        }
        return results;
    }
};

TEST(SearchFile, GivesWhatExpansionGivesAndIsOnlyUsedForItsOwnDataFile) {
    SearchFileHome home;
    const std::vector<std::string> expanded = home.Results();
    ASSERT_EQ(host::query::WriteSearchFile(home.Guide()), "");
    ASSERT_EQ(host::query::WriteSearchFile(home.folder / "STDIO.HLP"), "");
    ASSERT_TRUE(fs::exists(home.folder / "GUIDE.HLS"));
    ASSERT_NE(host::query::SearchFile::Open(home.Guide()), nullptr);
    EXPECT_EQ(home.Results(), expanded);

    const std::string made = ReadAll(home.folder / "GUIDE.HLS");
    // The trailer's fourth number says where the index starts; its first
    // entry holds the first section's ends of searched text and names and
    // the start of its record: the count of its names, each name's length
    // and bytes, then its text's length.
    const auto number = [&](std::size_t at, unsigned size) {
        std::size_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= std::size_t(static_cast<unsigned char>(made[at + i])) << (8 * i);
        return value;
    };
    const std::size_t trailer = made.size() - TrailerSize, indexAt = number(trailer + 24, 8);
    const std::size_t recordStart = number(indexAt + 16, 8);
    std::size_t textLength = recordStart + 4;
    for (std::size_t names = number(recordStart, 4); names > 0; --names) textLength += 4 + number(textLength, 4);
    const auto with = [&](std::size_t at, const std::string& bytes) {
        std::string changed = made;
        return changed.replace(at, bytes.size(), bytes);
    };
    struct Case {
        const char* what;
        std::string searchFile;
        bool opens = false;  // only a search tells it from a sound one
    };
    const std::string far = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F";
    const Case cases[] = {
        {"cut short", made.substr(0, made.size() - 3)},
        {"a byte more", made + "x"},
        {"header only", made.substr(0, 32)},
        {"empty", ""},
        {"an older version", with(8, "\x02")},
        {"another data file's hash", with(24, std::string(1, static_cast<char>(made[24] ^ 1)))},
        {"no search file at all", made.substr(0, 7)},
        {"more sections than the index holds", with(trailer, "\x09")},
        {"a searched text's end past its region", with(indexAt, far)},
        {"a name's end past its region", with(indexAt + 8, far)},
        {"the first record elsewhere than where the records start", with(indexAt + 16, std::string(1, static_cast<char>(made[indexAt + 16] + 1)))},
        {"a record's text longer than the record", with(textLength, "\xFF\xFF"), true},
        {"a record of more names than it can hold", with(recordStart, "\xFF\xFF\xFF\x7F"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(home.folder / "GUIDE.HLS", c.searchFile);
        EXPECT_EQ(host::query::SearchFile::Open(home.Guide()) != nullptr, c.opens);
        EXPECT_EQ(home.Results(), expanded);
    }
}

// A byte damaged where the checks of the header and the index cannot see
// it: the file opens, and the search finds the damage and expands instead.
TEST(SearchFile, ADamagedByteWithinARegionIsFoundAndTheDataFileExpanded) {
    SearchFileHome home;
    const std::vector<std::string> expanded = home.Results();
    ASSERT_EQ(host::query::WriteSearchFile(home.Guide()), "");
    ASSERT_EQ(host::query::WriteSearchFile(home.folder / "STDIO.HLP"), "");
    const std::string made = ReadAll(home.folder / "GUIDE.HLS");
    const auto number = [&](std::size_t at) {
        std::size_t value = 0;
        for (unsigned i = 0; i < 8; ++i) value |= std::size_t(static_cast<unsigned char>(made[at + i])) << (8 * i);
        return value;
    };
    const std::size_t trailer = made.size() - TrailerSize, recordsAt = number(trailer + 8),
                      namesAt = number(trailer + 16);
    struct Case {
        const char* what;
        std::string_view found;  // where the byte is, the first such place from `from`
        std::size_t from, offset;
        char becomes;
    };
    const Case cases[] = {
        {"the searched text of a section that holds the phrase", "OPEN A FILE", 0, 10, 'X'},
        {"the searched text of a section that then holds another", " OPEN A KEYS", 0, 0, 'F'},  // FOPEN
        {"the record of a section found", "Press F3", recordsAt, 0, 'Q'},
        {"a folded name", "HELP", namesAt, 3, 'Z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = made.find(c.found, c.from);
        ASSERT_NE(at, std::string::npos);
        std::string damaged = made;
        damaged[at + c.offset] = c.becomes;
        WriteAll(home.folder / "GUIDE.HLS", damaged);
        EXPECT_NE(host::query::SearchFile::Open(home.Guide()), nullptr);
        EXPECT_EQ(home.Results(), expanded);
    }
}

// A search file is read in place of expansion when it matches: one whose
// sections differ, whole by its checksums, shows them, through a link to
// its data file too. Once the data file is rebuilt,
// even at the same size, that search file is no longer read.
TEST(SearchFile, IsReadWhileItMatchesAndNotOnceTheDataFileChanges) {
    SearchFileHome home;
    ASSERT_EQ(host::query::WriteSearchFile(home.Guide()), "");
    const std::string sound = ReadAll(home.folder / "GUIDE.HLS");
    // Made whole for another text of the same size, then given the header,
    // the data file's size and hash, of the sound one.
    const writer::Bytes rebuilt = GuideData("Keys\r\r Tap F3!! to open a file.\r");
    ASSERT_EQ(rebuilt.size(), GuideData().size());
    home.WriteFile("GUIDE.HLP", rebuilt);
    ASSERT_EQ(host::query::WriteSearchFile(home.Guide()), "");
    home.WriteFile("GUIDE.HLP", GuideData());
    std::string doctored = ReadAll(home.folder / "GUIDE.HLS");
    constexpr std::size_t HeaderSize = 32;
    doctored.replace(0, HeaderSize, sound.substr(0, HeaderSize));
    WriteAll(home.folder / "GUIDE.HLS", doctored);
    const std::vector<std::string> alone = {"--home", home.folder.string(), "--file", home.Guide().string(),
                                            "--search", "tap f3"};
    EXPECT_EQ(RunPiped(alone).out, "KEYS\t" + home.Guide().string() + "\tTap F3!! to open a file.\n");
    EXPECT_EQ(RunPiped({"--home", home.folder.string(), "--search", "tap f3"}).out,
              "KEYS\tGuide\tTap F3!! to open a file.\n");
    // Through a link, as a user's folder holds the installed help.
    rig::HelpFolder linked("velkar-searchfile-link-");
    fs::create_symlink(home.Guide(), linked.folder / "GUIDE.HLP");
    EXPECT_EQ(RunPiped({"--file", (linked.folder / "GUIDE.HLP").string(), "--search", "tap f3"}).out,
              "KEYS\t" + (linked.folder / "GUIDE.HLP").string() + "\tTap F3!! to open a file.\n");

    home.WriteFile("GUIDE.HLP", rebuilt);
    EXPECT_EQ(host::query::SearchFile::Open(home.Guide()), nullptr);
    const PipedRun run = RunPiped({"--home", home.folder.string(), "--search", "press f3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
}

// The compiler writes one beside each data file it writes, and one it
// cannot write fails nothing else.
TEST(SearchFile, TheCompilerWritesOneBesideItsDataFile) {
    rig::HelpFolder home("velkar-searchfile-hc-");
    WriteAll(home.folder / "a.src", "#default A\nA\n# ONE | One\n The first of them.\n");
    const std::string command = VELKAR_HC_PROGRAM " " + (home.folder / "a.src").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_NE(host::query::SearchFile::Open(home.folder / "A.HLP"), nullptr);
    const PipedRun run = RunPiped({"--file", (home.folder / "A.HLP").string(), "--search", "first of"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("The first of them."), std::string::npos) << run.out;

    // One that cannot be written is warned of; the data file stays, and is searched expanded.
    fs::create_directory(home.folder / "B.HLS");
    WriteAll(home.folder / "b.src", "#default B\nB\n# TWO | Two\n The second of them.\n");
    const std::string second = VELKAR_HC_PROGRAM " " + (home.folder / "b.src").string() + " 2>" +
                               (home.folder / "err").string();
    EXPECT_EQ(std::system(second.c_str()), 0) << second;
    EXPECT_NE(ReadAll(home.folder / "err").find("velkar-hc: warning: no search file beside"), std::string::npos);
    const PipedRun expanded = RunPiped({"--file", (home.folder / "B.HLP").string(), "--search", "second of"});
    EXPECT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_NE(expanded.out.find("The second of them."), std::string::npos) << expanded.out;
}

// The search file goes out piece by piece as the sections are read: texts
// that end on, cross or outrun a piece of what is written, and many small
// sections between them, all come back as the reader gives them, and
// the runs they fall into, more than one, are each whole.
TEST(SearchFile, HoldsEverySectionAsTheReaderGivesItWhateverTheirSizes) {
    rig::HelpFolder home("velkar-searchfile-");
    std::vector<writer::Section> sections;
    const std::size_t sizes[] = {10, 30000, 35000, 65536, 200, 40000, 1, 24000, 60000, 5};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string text = "S" + std::to_string(i) + "\r";
        for (std::size_t k = 0; text.size() < sizes[i]; ++k) text += static_cast<char>('a' + (i * 7 + k) % 26);
        sections.push_back({"S" + std::to_string(i), text + "\r"});
    }
    for (int i = 0; i < 300; ++i) sections.push_back({"N" + std::to_string(i), "n" + std::to_string(i) + "\r"});
    // Pages of short rows, laid out whole, enough for several runs.
    constexpr std::size_t Pages = 40, PageRows = 200;
    for (std::size_t i = 0; i < Pages; ++i) {
        std::string text = "P" + std::to_string(i) + "\r";
        for (std::size_t row = 0; row < PageRows; ++row) text += "row " + std::to_string(row) + " of a long page\r";
        sections.push_back({"P" + std::to_string(i), text});
    }
    home.WriteFile("BIG.HLP", writer::BuildDataFile({.defaultText = "Big\r", .sections = sections}));
    const fs::path data = home.folder / "BIG.HLP";
    ASSERT_EQ(host::query::WriteSearchFile(data), "");

    std::string problem;
    const auto reader = host::query::HelpReader::Open({home.folder, {}, data}, problem);
    ASSERT_NE(reader, nullptr) << problem;
    std::vector<std::pair<std::vector<std::string>, std::string>> read, stored;
    ASSERT_TRUE(reader->ForEachSection([&](const host::query::NamedSection& s) {
        read.emplace_back(s.names, std::string(s.text));
        return true;
    }));
    const auto file = host::query::SearchFile::Open(data);
    ASSERT_NE(file, nullptr);
    ASSERT_GT(file->RunStarts().size(), 2u);
    for (std::size_t run = 0; run + 1 < file->RunStarts().size(); ++run) {
        std::uint64_t textsSum = 0;
        for (std::size_t i = file->RunStarts()[run]; i < file->RunStarts()[run + 1]; ++i)
            textsSum = host::query::SearchFile::TextsSum(textsSum, file->SearchedOf(i).text);
        EXPECT_TRUE(file->RunIntact(run, textsSum)) << run;
    }
    file->ForEachSection([&](const host::query::NamedSection& s) {
        stored.emplace_back(s.names, std::string(s.text));
        return true;
    });
    ASSERT_EQ(read.size(), sections.size());
    EXPECT_EQ(stored, read);
}

TEST(SearchFile, IsNamedBesideTheDataFile) {
    EXPECT_EQ(host::query::SearchFileFor("/h/SYSTEM.HLP"), fs::path("/h/SYSTEM.HLS"));
    EXPECT_EQ(host::query::SearchFileFor("/h/guide.hlp"), fs::path("/h/guide.hls"));
}

}  // namespace
