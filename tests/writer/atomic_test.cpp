// Files written together: all of them whole, or none of them, and no
// temporary file left behind either way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

// Queues files and folders on a writer::FileBatch, calls Commit, and compares what then lies in a
// real temporary folder with what lay there before. Batch gives each test a folder of its own and
// helpers to write, read and list it; FolderBatch adds helpers for folders that carry a list of
// the files written into them. Add and AddFolder only queue a destination, so a bad one shows up
// as an exception from Commit. The failing cases rely on exact listings, where a leftover
// temporary file would be one name too many.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps runs at the same time apart, the test's name the tests within a
        // run. An earlier run that was killed may have left a folder of this name, so it is
        // removed first.
        dir = fs::temp_directory_path() / ("writer-batch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary, closed and flushed at the end of the statement, before a test
    // goes on to commit. Opening truncates an existing file; the folder in the name must exist
    // already.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string, just like an empty one, so the tests
    // use listings to tell whether a file exists.
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Directory order is unspecified, hence the sort. Names starting with a dot are included, and
    // subfolders appear without their contents.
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
    // With the common umask of 022 a new file would get 0644, so 0600 after the commit shows that
    // the mode came from the file replaced.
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
    // The expected modes are 0666 and 0777 with the bits of the mask taken off: mask 022 leaves
    // 0644 for a file and 0755 for a folder.
    struct Case {
        mode_t mask, file, folder;
    };
    for (const Case c : {Case{022, 0644, 0755}, Case{077, 0600, 0700}, Case{002, 0664, 0775}}) {
        // to_string writes decimal, so mask 022 gives the names N18 and W18. Each mask needs names
        // of its own because an existing file would keep its mode.
        const std::string name = std::to_string(c.mask);
        // The umask belongs to the whole process, so it is put back right after Commit, before the
        // checks.
        const mode_t was = ::umask(c.mask);
        writer::FileBatch batch;
        batch.Add(dir / ("N" + name), B("new"));
        batch.AddFolder(dir / ("W" + name), {{"a.html", B("page")}}, ".list");
        batch.Commit();
        ::umask(was);
        // 01000 lies outside the 0777 bits, so a path that stat cannot find equals none of the
        // expected modes.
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
        // The bad destination comes last, after a file that would be replaced and one that would
        // be new, so neither kind may take its place before the whole batch is known to work.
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
    // sub/.. leads back to dir, so the two paths differ as text but name one file. sub does not
    // exist yet at this point; it is made before Commit, which is the call expected to refuse.
    batch.Add(dir / "sub" / ".." / "A.HLP", B("second"));
    fs::create_directories(dir / "sub");
    EXPECT_THROW(batch.Commit(), std::system_error);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"sub"}));
}

// Folders: a new one made whole beside its place and put there at the end;
// one that exists written into where it is, only when it is empty or holds
// the list of what an earlier batch wrote, and then only those files replaced.
class FolderBatch : public Batch {
protected:
    static constexpr const char* Marker = ".list";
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
    // The names the marker lists.
    std::vector<std::string> Listed(const std::string& folder) {
        // Lines starting with # are comments in the list and are skipped. The marker does not list
        // itself, as the expected names show.
        std::istringstream in(Read(folder + "/" + Marker));
        std::vector<std::string> names;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with('#')) names.push_back(line);
        return names;
    }
    // stat follows links, so a link gives the number of the folder it leads to. The same number
    // before and after a commit means the folder was written into and not replaced by a new one
    // under its name.
    static ino_t Inode(const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(FolderBatch, MakesANewFolderAndWritesIntoItsOwnWhereItIs) {
    writer::FileBatch batch;
    batch.AddFolder(dir / "web/", Files({"a.html", "b.html"}), Marker);
    batch.Add(dir / "A.HLP", B("new a"));
    batch.Commit();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "web"}));
    EXPECT_EQ(In("web"), (std::vector<std::string>{".list", "a.html", "b.html"}));
    EXPECT_EQ(Listed("web"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(Read("web/b.html"), "new b.html");

    // The user's own file stays; a file no longer written goes; the folder is the same one.
    Write("web/notes.txt", "mine");
    const ino_t inode = Inode(dir / "web");
    // The batch is used again after its Commit. a.html is in the list of the first round but not
    // written now, so it goes; notes.txt was never listed, so it stays.
    batch.AddFolder(dir / "web/", Files({"b.html", "c.html"}), Marker);
    batch.Commit();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"A.HLP", "web"}));
    EXPECT_EQ(In("web"), (std::vector<std::string>{".list", "b.html", "c.html", "notes.txt"}));
    EXPECT_EQ(Listed("web"), (std::vector<std::string>{"b.html", "c.html"}));
    EXPECT_EQ(Read("web/notes.txt"), "mine");
    EXPECT_EQ(Inode(dir / "web"), inode);
}

TEST_F(FolderBatch, WritesIntoAnEmptyFolderAndMakesTheFoldersAboveANewOne) {
    fs::create_directories(dir / "empty");
    const ino_t inode = Inode(dir / "empty");
    writer::FileBatch batch;
    batch.AddFolder(dir / "empty", Files({"a.html"}), Marker);
    batch.AddFolder(dir / "new" / "deeper" / "web", Files({"a.html"}), Marker);
    batch.Commit();
    EXPECT_EQ(Inode(dir / "empty"), inode);
    EXPECT_EQ(In("empty"), (std::vector<std::string>{".list", "a.html"}));
    EXPECT_EQ(In("new/deeper/web"), (std::vector<std::string>{".list", "a.html"}));
}

TEST_F(FolderBatch, WritesIntoTheFolderALinkLeadsTo) {
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The first run finds an empty folder behind the link, the second finds the list left by the
    // first.
    for (int run = 0; run < 2; ++run) {
        writer::FileBatch batch;
        batch.AddFolder(dir / "link", Files({"a.html"}), Marker);
        batch.Commit();
        EXPECT_TRUE(fs::is_symlink(dir / "link"));
        EXPECT_EQ(In("real"), (std::vector<std::string>{".list", "a.html"}));
        EXPECT_EQ(Listing(), (std::vector<std::string>{"link", "real"}));
    }
}

TEST_F(FolderBatch, ChangesNothingWhenTheFolderOrAnotherDestinationCannotBeWritten) {
    fs::create_directories(dir / "mine");
    Write("mine/index.html", "keep");
    fs::create_directories(dir / "pages");
    Write("pages/a.html", "old");
    // This list names the one file present, so pages could be written into; its two cases fail
    // because of the other file in the batch.
    Write("pages/.list", "# listed\na.html\n");
    fs::create_directories(dir / "taken");
    Write("taken/.list", "# listed\nb.html\n");
    Write("taken/a.html", "not listed");
    fs::create_directories(dir / "changed" / "a.html");
    Write("changed/.list", "a.html\n");
    fs::create_directories(dir / "linked");
    fs::create_directory_symlink(dir / "linked", dir / "linked/.list");
    Write("linked/a.html", "old");
    Write("FILE", "file");
    struct Case {
        fs::path folder;
        fs::path file;
    };
    const Case cases[] = {
        {dir / "mine", dir / "A.HLP"},               // files of someone else's and no list
        {dir / "taken", dir / "A.HLP"},              // a file the list does not name, of a name written
        {dir / "changed", dir / "A.HLP"},            // a folder now, where the list names a file
        {dir / "linked", dir / "A.HLP"},             // a link where the list should be
        {dir / "FILE", dir / "A.HLP"},               // a file, not a folder
        {dir / "FILE" / "web", dir / "A.HLP"},       // a file above it
        {dir / "new" / "web", dir / "missing" / "B.INI"},  // the other destination
        {dir / "pages", dir / "missing" / "B.INI"},  // the other destination
        {dir / "pages", dir / "pages" / "b.html"},   // a file inside the folder
    };
    // Byte order puts the upper-case FILE first. A.HLP and new are absent, since a failed commit
    // may leave neither the other file nor the folders above a new one.
    const std::vector<std::string> before{"FILE", "changed", "linked", "mine", "pages", "taken"};
    for (const Case& c : cases) {
        writer::FileBatch batch;
        batch.Add(c.file, B("new"));
        batch.AddFolder(c.folder, Files({"a.html"}), Marker);
        EXPECT_THROW(batch.Commit(), std::system_error) << c.folder;
        EXPECT_EQ(Listing(), before) << c.folder;
        EXPECT_EQ(In("mine"), (std::vector<std::string>{"index.html"}));
        EXPECT_EQ(Read("mine/index.html"), "keep");
        EXPECT_EQ(In("pages"), (std::vector<std::string>{".list", "a.html"}));
        EXPECT_EQ(Read("pages/a.html"), "old");
        EXPECT_EQ(Read("taken/a.html"), "not listed");
        EXPECT_EQ(In("taken"), (std::vector<std::string>{".list", "a.html"}));
        EXPECT_EQ(In("changed"), (std::vector<std::string>{".list", "a.html"}));
        EXPECT_EQ(Read("linked/a.html"), "old");
    }
}

// Names are refused once the files before them have been made, and the
// folders made above a new one go with them.
TEST_F(FolderBatch, RefusesAFileNameThatIsNoPlainName) {
    // The good a.html precedes each name, so there is work to undo. Given as the second name it is
    // a duplicate, and the marker's name would collide with the list itself.
    for (const char* name : {"../a.html", "sub/a.html", "..", "", "a.html", Marker}) {
        writer::FileBatch batch;
        batch.AddFolder(dir / "new" / "web", Files({"a.html", name}), Marker);
        EXPECT_THROW(batch.Commit(), std::system_error) << name;
        EXPECT_EQ(Listing(), std::vector<std::string>{}) << name;
    }
}

// What a maker of files throws leaves nothing behind either.
TEST_F(FolderBatch, AFailingMakerChangesNothing) {
    fs::create_directories(dir / "pages");
    Write("pages/.list", "a.html\n");
    Write("pages/a.html", "old");
    for (const fs::path& folder : {dir / "pages", dir / "web"}) {
        writer::FileBatch batch;
        batch.Add(dir / "A.HLP", [](const writer::FileBatch::Write& write) { write(B("part")); });
        batch.AddFolder(folder,
                        [](const writer::FileBatch::PutFile& put) {
                            // One file is handed over before the exception: in pages the old
                            // a.html is at stake, and web, which does not exist, must not appear
                            // half made.
                            put("a.html", B("new"));
                            throw std::runtime_error("no more");
                        },
                        Marker);
        EXPECT_THROW(batch.Commit(), std::runtime_error) << folder;
        EXPECT_EQ(Listing(), std::vector<std::string>{"pages"}) << folder;
        EXPECT_EQ(In("pages"), (std::vector<std::string>{".list", "a.html"})) << folder;
        EXPECT_EQ(Read("pages/a.html"), "old") << folder;
    }
}

}  // namespace
