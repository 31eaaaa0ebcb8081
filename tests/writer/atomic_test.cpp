// Files written together: all of them whole, or none of them, and no
// temporary file left behind either way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("writer-batch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static writer::Bytes B(std::string_view s) { return writer::Bytes(s.begin(), s.end()); }

    fs::path dir;
};

TEST_F(Batch, WritesEveryFileWhole) {
    Write("A.HLP", "old");
    ::chmod((dir / "A.HLP").c_str(), 0600);
    writer::FileBatch batch;
    batch.Add(dir / "A.HLP", B("new a"));
    batch.Add(dir / "B.INI", B("new b"));
    batch.Commit();
    EXPECT_EQ(Read("A.HLP"), "new a");
    EXPECT_EQ(Read("B.INI"), "new b");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "B.INI"}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "A.HLP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its permissions";
}

TEST_F(Batch, ChangesNothingWhenOneDestinationCannotBeWritten) {
    Write("A.HLP", "old");
    fs::create_directories(dir / "folder");
    const fs::path bad[] = {dir / "missing" / "B.INI", dir / "folder"};
    for (const fs::path& destination : bad) {
        writer::FileBatch batch;
        batch.Add(dir / "A.HLP", B("new a"));
        batch.Add(dir / "C.HLP", B("new c"));
        batch.Add(destination, B("new b"));
        EXPECT_THROW(batch.Commit(), std::system_error) << destination;
        EXPECT_EQ(Read("A.HLP"), "old") << destination;
        EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "folder"})) << destination;
    }
}

TEST_F(Batch, RefusesOneFileGivenTwice) {
    writer::FileBatch batch;
    batch.Add(dir / "A.HLP", B("first"));
    batch.Add(dir / "sub" / ".." / "A.HLP", B("second"));
    fs::create_directories(dir / "sub");
    EXPECT_THROW(batch.Commit(), std::system_error);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"sub"}));
}

}  // namespace
