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

// New files and folders get what the user's umask leaves, as open() and
// mkdir() would give them.
TEST_F(Batch, NewFilesAndFoldersFollowTheUmask) {
    struct Case {
        mode_t mask, file, folder;
    };
    for (const Case c : {Case{022, 0644, 0755}, Case{077, 0600, 0700}, Case{002, 0664, 0775}}) {
        const std::string name = std::to_string(c.mask);
        const mode_t was = ::umask(c.mask);
        writer::FileBatch batch;
        batch.Add(dir / ("N" + name), B("new"));
        batch.AddFolder(dir / ("W" + name), {{"a.html", B("page")}}, [](const std::string&) { return true; });
        batch.Commit();
        ::umask(was);
        const auto mode = [](const fs::path& path) {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
        };
        EXPECT_EQ(mode(dir / ("N" + name)), c.file) << name;
        EXPECT_EQ(mode(dir / ("W" + name) / "a.html"), c.file) << name;
        EXPECT_EQ(mode(dir / ("W" + name)), c.folder) << name;
    }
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

// Folders: made whole beside their place, put there at the end; an old one
// replaced only when it holds nothing but files of the kind written there.
class FolderBatch : public Batch {
protected:
    static bool Page(const std::string& name) { return name.ends_with(".html"); }
    static std::vector<std::pair<std::string, writer::Bytes>> Files(std::initializer_list<const char*> names) {
        std::vector<std::pair<std::string, writer::Bytes>> files;
        for (const char* n : names) files.emplace_back(n, B(std::string("new ") + n));
        return files;
    }
    std::vector<std::string> In(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderBatch, MakesANewFolderAndReplacesAnOldOneWhole) {
    writer::FileBatch batch;
    batch.AddFolder(dir / "web/", Files({"a.html", "b.html"}), Page);
    batch.Add(dir / "A.HLP", B("new a"));
    batch.Commit();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "web"}));
    EXPECT_EQ(In("web"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(Read("web/b.html"), "new b.html");

    batch.AddFolder(dir / "web/", Files({"b.html", "c.html"}), Page);
    batch.Commit();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "web"}));
    EXPECT_EQ(In("web"), (std::vector<std::string>{"b.html", "c.html"}));
}

TEST_F(FolderBatch, ReplacesTheFolderALinkLeadsTo) {
    fs::create_directories(dir / "real");
    Write("real/old.html", "old");
    fs::create_directory_symlink(dir / "real", dir / "link");
    writer::FileBatch batch;
    batch.AddFolder(dir / "link", Files({"a.html"}), Page);
    batch.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(In("real"), (std::vector<std::string>{"a.html"}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"link", "real"}));
}

TEST_F(FolderBatch, ChangesNothingWhenTheFolderOrAnotherDestinationCannotBeWritten) {
    fs::create_directories(dir / "mine" / "sub");
    Write("mine/keep.txt", "keep");
    fs::create_directories(dir / "pages");
    Write("pages/a.html", "old");
    fs::create_directories(dir / "pages-with-folder" / "sub.html");
    Write("FILE", "file");
    struct Case {
        fs::path folder;
        fs::path file;
    };
    const Case cases[] = {
        {dir / "mine", dir / "A.HLP"},               // a file of another kind
        {dir / "pages-with-folder", dir / "A.HLP"},  // a folder inside
        {dir / "FILE", dir / "A.HLP"},               // a file, not a folder
        {dir / "missing" / "web", dir / "A.HLP"},    // nowhere to make it
        {dir / "pages", dir / "missing" / "B.INI"},  // the other destination
        {dir / "pages", dir / "pages" / "b.html"},   // a file inside the folder
    };
    for (const Case& c : cases) {
        writer::FileBatch batch;
        batch.Add(c.file, B("new"));
        batch.AddFolder(c.folder, Files({"a.html"}), Page);
        EXPECT_THROW(batch.Commit(), std::system_error) << c.folder;
        EXPECT_EQ(Listing(), (std::vector<std::string>{"FILE", "mine", "pages", "pages-with-folder"})) << c.folder;
        EXPECT_EQ(In("mine"), (std::vector<std::string>{"keep.txt", "sub"}));
        EXPECT_EQ(Read("pages/a.html"), "old");
    }
}

TEST_F(FolderBatch, RefusesAFileNameThatIsNoPlainName) {
    for (const char* name : {"../a.html", "sub/a.html", "..", ""}) {
        writer::FileBatch batch;
        batch.AddFolder(dir / "web", Files({"a.html", name}), Page);
        EXPECT_THROW(batch.Commit(), std::system_error) << name;
        EXPECT_EQ(Listing(), std::vector<std::string>{}) << name;
    }
}

}  // namespace
