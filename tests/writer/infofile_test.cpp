// The InfoFile's header, save area and records, and writing files whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace {

using writer::Bytes;

// Cuts a zero-terminated field out of the file at its first 00h. With no 00h in the field, find
// gives npos and all `size` bytes come back, so a field that lost its terminator compares unequal
// to the expected text.
std::string Field(const Bytes& b, std::size_t at, std::size_t size) {
    std::string s(b.begin() + at, b.begin() + at + size);
    return s.substr(0, s.find('\0'));
}

TEST(InfoFile, PlacesHeaderSaveAreaAndRecords) {
    // The longest texts that fit: 49 of 50 bytes and 77 of 78, each leaving one byte for the
    // terminating zero.
    const std::string path49(49, 'P'), title77(77, 'T');
    Bytes file = writer::BuildInfoFile(2, {{"C:\\HELP\\ONE.HLP", "One"}, {"TWO.HLP", ""}, {path49, title77}});
    // 5 header bytes and 32000 of save area make 0x7D05; each record adds 50 + 78 = 128 bytes, so
    // three files give 32005 + 384 = 32389. Asserted, because the loops below index the file up to
    // that size.
    ASSERT_EQ(file.size(), 0x7D05u + 3 * 128);
    // Three signature bytes, then the index of the current file (2) and the number of records (3),
    // one byte each.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{'E', 'L', 'F', 2, 3}));
    for (std::size_t i = 5; i < 0x7D05; ++i) ASSERT_EQ(file[i], 0x20) << "save area at " << i;
    struct Record {
        std::size_t at;
        std::string path, title;
    };
    // Records follow each other without gaps, 0x80 bytes apart: 0x7D05, 0x7D85, 0x7E05. The empty
    // title in the middle shows that a short text does not pull the next record forward.
    const Record records[] = {{0x7D05, "C:\\HELP\\ONE.HLP", "One"}, {0x7D85, "TWO.HLP", ""}, {0x7E05, path49, title77}};
    for (const Record& r : records) {
        EXPECT_EQ(Field(file, r.at, 50), r.path);
        EXPECT_EQ(Field(file, r.at + 0x32, 78), r.title);
        // Zero-terminated and zero-filled to the end of each field.
        for (std::size_t i = r.path.size(); i < 50; ++i) EXPECT_EQ(file[r.at + i], 0);
        for (std::size_t i = r.title.size(); i < 78; ++i) EXPECT_EQ(file[r.at + 0x32 + i], 0);
    }
}

TEST(InfoFile, WritesAnyHeaderButRefusesOversizedFields) {
    // Invalid headers are for the reader to judge, so they can be built.
    EXPECT_EQ(writer::BuildInfoFile(5, {{"A.HLP", "A"}})[3], 5);
    // An empty list is still a valid thing to build: header and save area, no records.
    EXPECT_EQ(writer::BuildInfoFile(0, {}).size(), 0x7D05u);
    struct Case {
        const char* what;
        std::vector<writer::DataFileEntry> files;
    };
    // Each case is one step past a limit: 50 and 78 characters leave no room for the terminating
    // zero, and 256 files do not fit the one-byte count. The title with a 00h is built with an
    // explicit length, since a plain literal would stop at "a" and pass.
    const Case cases[] = {
        {"path of 50", {{std::string(50, 'P'), "t"}}},
        {"title of 78", {{"A.HLP", std::string(78, 'T')}}},
        {"a 00h in a title", {{"A.HLP", std::string("a\0b", 3)}}},
        {"256 files", std::vector<writer::DataFileEntry>(256, {"A.HLP", "A"})},
    };
    for (const Case& c : cases) EXPECT_THROW(writer::BuildInfoFile(0, c.files), std::invalid_argument) << c.what;
}

TEST(InfoFile, ReadsBackWhatWasBuiltAndRefusesWhatIsNotWhole) {
    const Bytes built = writer::BuildInfoFile(1, {{"C:\\ONE.HLP", "One"}, {"TWO.HLP", ""}});
    writer::InfoFileContents read = writer::ReadInfoFile(built);
    EXPECT_EQ(read.current, 1);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].path, "C:\\ONE.HLP");
    EXPECT_EQ(read.files[0].title, "One");
    EXPECT_EQ(read.files[1].path, "TWO.HLP");
    EXPECT_EQ(read.files[1].title, "");
    // Nothing at all, one byte less than the 5-byte header, and a last record short by its final
    // byte.
    for (std::size_t length : {std::size_t(0), std::size_t(4), built.size() - 1})
        EXPECT_THROW(writer::ReadInfoFile(std::span(built).first(length)), std::invalid_argument) << length;
    // Only the case of one signature letter changes. The length stays right, so the signature
    // alone must cause the refusal.
    Bytes magic = built;
    magic[0] = 'e';
    EXPECT_THROW(writer::ReadInfoFile(magic), std::invalid_argument);
}

// The user's InfoFile when a newer one is installed: a three-way merge with
// the installed one the user's was last brought up to date with.
TEST(InfoFile, MergeKeepsTheUsersRecordsAndChoiceAndTakesTheInstalledChanges) {
    using List = std::vector<writer::DataFileEntry>;
    // The base of the merge: a file listed here but absent from one side was removed by that side,
    // and a file absent here was added.
    const List installedBefore = {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}};
    struct Case {
        const char* what;
        // When false, the merge gets no base, so a file only the user lists cannot be told from
        // one the installed list dropped, and it is kept.
        bool baseKnown;
        List mine;
        std::uint8_t mineCurrent;
        List installed;
        std::uint8_t installedCurrent;
        List merged;
        std::uint8_t mergedCurrent;
    };
    // The current file is followed by its path, not its number. In the third case the user's index
    // 2 is STDIO.HLP; GUIDE.HLP, which the installed list dropped, goes from before it, so the
    // merged index is 1. In the fourth the user's current file is gone, and the installed index 1,
    // again STDIO.HLP, becomes 0 in the merged list. New installed files come after the user's
    // own.
    const Case cases[] = {
        {"the user added a file, the installed file retitled one", true,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"MINE.HLP", "Mine"}}, 2,
         {{"GUIDE.HLP", "Guide 2"}, {"STDIO.HLP", "C"}}, 1,
         {{"GUIDE.HLP", "Guide 2"}, {"STDIO.HLP", "C"}, {"MINE.HLP", "Mine"}}, 2},
        {"the user removed a system file, which stays removed", true,
         {{"STDIO.HLP", "C"}}, 0,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 0,
         {{"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 0},
        {"the installed file added and removed files; the current one moved", true,
         {{"GUIDE.HLP", "Guide"}, {"MINE.HLP", "Mine"}, {"STDIO.HLP", "C"}}, 2,
         {{"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 0,
         {{"MINE.HLP", "Mine"}, {"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 1},
        {"the current file gone: the installed current", true,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 0,
         {{"NEW.HLP", "New"}, {"STDIO.HLP", "C"}}, 1,
         {{"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 0},
        {"the current file gone, and the installed current removed by the user: the first", true,
         {{"GUIDE.HLP", "Guide"}, {"MINE.HLP", "Mine"}}, 0,
         {{"STDIO.HLP", "C"}}, 0,
         {{"MINE.HLP", "Mine"}}, 0},
        {"a title the user gave stays while the installed one is unchanged; paths match in any case", true,
         {{"guide.hlp", "My guide"}, {"STDIO.HLP", "C"}}, 0,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 1,
         {{"guide.hlp", "My guide"}, {"STDIO.HLP", "C"}}, 0},
        {"no known base (a copy an earlier version made): nothing of the user's is dropped", false,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"MINE.HLP", "Mine"}}, 1,
         {{"STDIO.HLP", "C 2"}, {"NEW.HLP", "New"}}, 0,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C 2"}, {"MINE.HLP", "Mine"}, {"NEW.HLP", "New"}}, 1},
        {"a current index past the list: the installed current", true,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 7,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 1,
         {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 1},
        {"nothing left of the user's list: the installed one", true,
         {{"GUIDE.HLP", "Guide"}}, 0,
         {{"STDIO.HLP", "C"}}, 0,
         {{"STDIO.HLP", "C"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<writer::InfoFileContents> base;
        if (c.baseKnown) base = writer::InfoFileContents{1, installedBefore};
        const writer::InfoFileContents merged =
            writer::MergeInfoFiles(base, {c.mineCurrent, c.mine}, {c.installedCurrent, c.installed});
        // Asserted, because the loop indexes both lists by the same i.
        ASSERT_EQ(merged.files.size(), c.merged.size());
        for (std::size_t i = 0; i < merged.files.size(); ++i) {
            EXPECT_EQ(merged.files[i].path, c.merged[i].path) << i;
            EXPECT_EQ(merged.files[i].title, c.merged[i].title) << i;
        }
        EXPECT_EQ(merged.current, c.mergedCurrent);
    }
}

// Gives each test an empty folder of its own, so that counting the folder's entries shows whether
// a write left a temporary file behind.
class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("writer-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left, which would upset the entry
        // counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A file that cannot be opened reads as no bytes, so a comparison with expected content fails
    // for a missing file too.
    Bytes Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNothingElse) {
    auto target = dir / "VELKAR.INI";
    writer::WriteFileAtomically(target, Bytes{1, 2, 3, 4});
    // Shorter than the first content, so any byte of the old file left behind would show.
    writer::WriteFileAtomically(target, Bytes{9});
    EXPECT_EQ(Read(target), Bytes{9});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(AtomicWrite, FailsWithoutTouchingAnything) {
    // The parent folder does not exist, and the write must fail rather than create it.
    EXPECT_THROW(writer::WriteFileAtomically(dir / "missing" / "A.HLP", Bytes{1}), std::system_error);
    // A folder in the way of the rename: the old content stays, no leftovers.
    std::filesystem::create_directories(dir / "B.HLP" / "inside");
    EXPECT_THROW(writer::WriteFileAtomically(dir / "B.HLP", Bytes{1}), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "B.HLP"));
    // The iterator does not descend, so "inside" is not counted: B.HLP is the one entry, with
    // neither a temporary file nor "missing" beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

}  // namespace
