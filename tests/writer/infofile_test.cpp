// The InfoFile's header, save area and records, and writing files whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace {

using writer::Bytes;

std::string Field(const Bytes& b, std::size_t at, std::size_t size) {
    std::string s(b.begin() + at, b.begin() + at + size);
    return s.substr(0, s.find('\0'));
}

TEST(InfoFile, PlacesHeaderSaveAreaAndRecords) {
    const std::string path49(49, 'P'), title77(77, 'T');
    Bytes file = writer::BuildInfoFile(2, {{"C:\\HELP\\ONE.HLP", "One"}, {"TWO.HLP", ""}, {path49, title77}});
    ASSERT_EQ(file.size(), 0x7D05u + 3 * 128);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{'E', 'L', 'F', 2, 3}));
    for (std::size_t i = 5; i < 0x7D05; ++i) ASSERT_EQ(file[i], 0x20) << "save area at " << i;
    struct Record {
        std::size_t at;
        std::string path, title;
    };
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
    EXPECT_EQ(writer::BuildInfoFile(0, {}).size(), 0x7D05u);
    struct Case {
        const char* what;
        std::vector<writer::DataFileEntry> files;
    };
    const Case cases[] = {
        {"path of 50", {{std::string(50, 'P'), "t"}}},
        {"title of 78", {{"A.HLP", std::string(78, 'T')}}},
        {"a 00h in a title", {{"A.HLP", std::string("a\0b", 3)}}},
        {"256 files", std::vector<writer::DataFileEntry>(256, {"A.HLP", "A"})},
    };
    for (const Case& c : cases) EXPECT_THROW(writer::BuildInfoFile(0, c.files), std::invalid_argument) << c.what;
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("writer-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Bytes Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNothingElse) {
    auto target = dir / "VELKAR.INI";
    writer::WriteFileAtomically(target, Bytes{1, 2, 3, 4});
    writer::WriteFileAtomically(target, Bytes{9});
    EXPECT_EQ(Read(target), Bytes{9});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(AtomicWrite, FailsWithoutTouchingAnything) {
    EXPECT_THROW(writer::WriteFileAtomically(dir / "missing" / "A.HLP", Bytes{1}), std::system_error);
    // A folder in the way of the rename: the old content stays, no leftovers.
    std::filesystem::create_directories(dir / "B.HLP" / "inside");
    EXPECT_THROW(writer::WriteFileAtomically(dir / "B.HLP", Bytes{1}), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "B.HLP"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

}  // namespace
