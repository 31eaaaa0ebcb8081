// Finding the home folder (given, beside the program, or the installed help)
// and the user's copy of an installed one.
#include "host/home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <span>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hc/hc.h"
#include "support/special_files.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

class HomeTest : public testing::Test {
protected:
    HomeTest() : root(fs::temp_directory_path() / ("velkar-home-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root / "given");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "share");
    }
    ~HomeTest() override { fs::remove_all(root); }
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    host::HomeChoice Choice() {
        host::HomeChoice c;
        c.programFolder = root / "bin";
        c.shareFolder = root / "share";
        return c;
    }
    fs::path root;
};

TEST_F(HomeTest, GivenFolderWins) {
    Touch(root / "bin" / "VELKAR.INI");
    auto choice = Choice();
    choice.given = root / "given";
    auto home = host::ResolveHome(choice);
    EXPECT_EQ(home.error, "");
    EXPECT_EQ(home.folder, root / "given");
}

TEST_F(HomeTest, GivenFolderMustBeAFolder) {
    auto choice = Choice();
    choice.given = root / "missing";
    EXPECT_NE(host::ResolveHome(choice).error.find("missing"), std::string::npos);
    Touch(root / "file");
    choice.given = root / "file";
    EXPECT_NE(host::ResolveHome(choice).error, "");
}

TEST_F(HomeTest, ProgramFolderWhenItHoldsAnInfoFileInAnyCase) {
    Touch(root / "bin" / "velkar.Ini");
    auto home = host::ResolveHome(Choice());
    EXPECT_EQ(home.folder, root / "bin");
}

TEST_F(HomeTest, ShareFolderOtherwise) {
    Touch(root / "bin" / "VELKAR.EXE");
    fs::create_directories(root / "bin" / "VELKAR.INI");  // a folder is no InfoFile
    auto home = host::ResolveHome(Choice());
    EXPECT_EQ(home.error, "");
    EXPECT_EQ(home.folder, root / "share");
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An installed home (two data files and the InfoFile naming them) and the
// user's folder for a copy of it.
class UserCopyTest : public HomeTest {
protected:
    UserCopyTest() : share(root / "share"), user(root / "user" / "velkar") {
        std::ofstream(share / "GUIDE.HLP") << "guide";
        std::ofstream(share / "STDIO.HLP") << "stdio";
        Install({{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 1);
    }
    void Install(const std::vector<writer::DataFileEntry>& files, std::uint8_t current) {
        writer::Bytes bytes = writer::BuildInfoFile(current, files);
        std::ofstream(share / "VELKAR.INI", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    writer::InfoFileContents Mine() {
        std::string bytes = Slurp(user / "VELKAR.INI");
        return writer::ReadInfoFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& e : Mine().files) paths.push_back(e.path);
        return paths;
    }
    std::string CurrentPath() {
        auto mine = Mine();
        return mine.files.at(mine.current).path;
    }
    // What the user does with velkar-hc --info and F9.
    void Edit(const hc::InfoEdit& edit) {
        std::string old = Slurp(user / "VELKAR.INI");
        writer::Bytes bytes = hc::UpdateInfoFile(writer::Bytes(old.begin(), old.end()), edit);
        writer::WriteFileAtomically(user / "VELKAR.INI", bytes);
    }
    std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    const fs::path share, user;
};

// An installed home that the user may not write gets a copy of the InfoFile
// (which the program rewrites) and links to the data files.
TEST_F(UserCopyTest, FirstStartCopiesTheInfoFileAndLinksTheDataFiles) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    EXPECT_FALSE(fs::is_symlink(user / "VELKAR.INI"));
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), Slurp(share / "VELKAR.INI"));
    EXPECT_TRUE(fs::is_symlink(user / "GUIDE.HLP"));
    EXPECT_EQ(Slurp(user / "STDIO.HLP"), "stdio");
    EXPECT_EQ(Entries(user), (std::vector<std::string>{host::InstalledInfoFileCopy, "GUIDE.HLP", "STDIO.HLP",
                                                       "VELKAR.INI"}));
}

// The user's own help and choice survive a newer installed InfoFile, which
// comes in by a merge (writer::MergeInfoFiles has the cases).
TEST_F(UserCopyTest, TheUsersOwnHelpAndChoiceSurviveANewerInstall) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    std::ofstream(user / "MINE.HLP") << "mine";
    Edit({{{"MINE.HLP", "Mine"}}, {}, {"MINE.HLP"}});
    Edit({{}, {"GUIDE.HLP"}, {}});

    // The same install again, however new its file's time: nothing changes.
    const std::string chosen = Slurp(user / "VELKAR.INI");
    fs::last_write_time(share / "VELKAR.INI", fs::last_write_time(user / "VELKAR.INI") + std::chrono::hours(1));
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), chosen);

    // A newer one that adds a data file.
    std::ofstream(share / "NEW.HLP") << "new";
    Install({{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 1);
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"STDIO.HLP", "MINE.HLP", "NEW.HLP"}));
    EXPECT_EQ(CurrentPath(), "MINE.HLP");
    EXPECT_EQ(Slurp(user / "MINE.HLP"), "mine");
    EXPECT_EQ(Slurp(user / "NEW.HLP"), "new");
}

// The user's InfoFile is theirs: one that cannot be read as an InfoFile
// stays as it was, the copy is not used, and the reason names the file.
TEST_F(UserCopyTest, AnUnreadableCopyIsLeftAsItIs) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    const std::string whole = Slurp(user / "VELKAR.INI");
    const std::string cases[] = {whole.substr(0, 20000), whole.substr(0, whole.size() - 1), "MZ not an InfoFile", ""};
    for (const std::string& mine : cases) {
        std::ofstream(user / "VELKAR.INI", std::ios::binary) << mine;
        const std::string problem = host::PrepareUserCopy(share, user);
        EXPECT_NE(problem.find((user / "VELKAR.INI").string() + " is not an InfoFile"), std::string::npos) << problem;
        EXPECT_EQ(Slurp(user / "VELKAR.INI"), mine) << mine.size();
    }
}

// A filesystem that fills during the copy, played by a limit on the size of
// the files this process writes: the copy fails whole, leaves nothing
// behind, and a later start makes it.
TEST_F(UserCopyTest, ACopyThatCannotBeWrittenLeavesNoFile) {
    auto limited = [&](const fs::path& to) {
        pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(host::PrepareUserCopy(share, to).empty() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(limited(user), 1);
    EXPECT_EQ(Entries(user), std::vector<std::string>{});
    EXPECT_FALSE(host::HoldsInfoFile(user));

    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    const std::string made = Slurp(user / "VELKAR.INI");
    // A copy that can be trusted stays in use, as it was, when bringing it
    // up to date fails.
    Install({{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 1);
    EXPECT_EQ(limited(user), 0);
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), made);
    EXPECT_EQ(Entries(user), (std::vector<std::string>{host::InstalledInfoFileCopy, "GUIDE.HLP", "STDIO.HLP",
                                                       "VELKAR.INI"}));
}

TEST_F(UserCopyTest, LinksFollowAMovedInstallAndLeaveTheUsersOwnFiles) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    std::ofstream(user / "STDIO.HLP.tmp") << "my own stdio";
    fs::remove(user / "STDIO.HLP");
    fs::rename(user / "STDIO.HLP.tmp", user / "STDIO.HLP");
    const fs::path moved = root / "moved";
    fs::rename(share, moved);
    ASSERT_EQ(host::PrepareUserCopy(moved, user), "");
    EXPECT_EQ(fs::read_symlink(user / "GUIDE.HLP"), moved / "GUIDE.HLP");
    EXPECT_EQ(Slurp(user / "GUIDE.HLP"), "guide");
    EXPECT_EQ(Slurp(user / "STDIO.HLP"), "my own stdio");
}

// Links to a tree that is no longer installed are named once and removed;
// the user's own files and links that still lead somewhere stay.
TEST_F(UserCopyTest, LinksToAnUninstalledTreeAreToldOnceAndRemoved) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    std::ofstream(user / "MINE.HLP") << "mine";
    // Reinstalled elsewhere without STDIO.HLP, the old tree gone.
    const fs::path other = root / "other";
    fs::create_directories(other);
    fs::copy_file(share / "GUIDE.HLP", other / "GUIDE.HLP");
    fs::copy_file(share / "VELKAR.INI", other / "VELKAR.INI");
    fs::remove_all(share);
    std::string notice;
    ASSERT_EQ(host::PrepareUserCopy(other, user, &notice), "");
    EXPECT_EQ(notice, user.string() + " linked to " + (share / "STDIO.HLP").string() +
                          ", which is no longer installed: the links are removed, and help that VELKAR.INI there "
                          "names may be missing");
    EXPECT_FALSE(fs::exists(fs::symlink_status(user / "STDIO.HLP")));
    EXPECT_EQ(fs::read_symlink(user / "GUIDE.HLP"), other / "GUIDE.HLP");
    EXPECT_EQ(Slurp(user / "MINE.HLP"), "mine");
    ASSERT_EQ(host::PrepareUserCopy(other, user, &notice), "");
    EXPECT_EQ(notice, "");  // said once

    // An installed link whose own target is not made yet is still installed.
    fs::create_symlink(root / "cache" / "SYS.HLP", other / "SYS.HLP");
    fs::create_symlink(other / "SYS.HLP", user / "SYS.HLP");
    EXPECT_EQ(host::RemoveLinksToUninstalledFiles(user), "");
    EXPECT_TRUE(fs::is_symlink(user / "SYS.HLP"));
    fs::remove(user / "SYS.HLP");

    // Nothing installed at all any more, the copy given as the home: both links told at once.
    fs::create_symlink(root / "gone" / "A.HLP", user / "A.HLP");
    fs::remove_all(other);
    EXPECT_EQ(host::RemoveLinksToUninstalledFiles(user),
              user.string() + " linked to " + (root / "gone" / "A.HLP").string() + ", " +
                  (other / "GUIDE.HLP").string() +
                  ", which are no longer installed: the links are removed, and help that VELKAR.INI there names may "
                  "be missing");
    EXPECT_EQ(host::RemoveLinksToUninstalledFiles(user), "");
    EXPECT_EQ(Entries(user), (std::vector<std::string>{host::InstalledInfoFileCopy, "MINE.HLP", "VELKAR.INI"}));
}

// A FIFO, a device or a link to one as each InfoFile the start reads: the
// start neither hangs nor reads without end, and what is left of the
// user's stays.
TEST_F(UserCopyTest, InfoFilesThatAreNoRegularFilesEndNoStart) {
    enum class Place { Installed, Mine, InstalledCopy };
    struct Case {
        Place place;
        const char* what;
    };
    const Case places[] = {
        {Place::Installed, "the installed InfoFile"},
        {Place::Mine, "the user's InfoFile"},
        {Place::InstalledCopy, "the saved copy of the installed InfoFile"},
    };
    auto choice = Choice();
    choice.userFolder = user;
    const std::string installed = Slurp(share / "VELKAR.INI");
    for (const Case& c : places)
        for (const support::SpecialFileCase& special : support::SpecialFiles) {
            fs::remove_all(user);
            fs::remove(share / "VELKAR.INI");  // an ofstream waits on a FIFO
            Install({{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}}, 1);
            ASSERT_EQ(host::PrepareUserCopy(share, user), "");
            const fs::path at = c.place == Place::Installed ? share / "VELKAR.INI"
                                : c.place == Place::Mine    ? user / "VELKAR.INI"
                                                            : user / host::InstalledInfoFileCopy;
            support::MakeSpecialFile(special.kind, at);
            const fs::file_type kind = fs::symlink_status(at).type();
            const int status = support::RunBounded([&] {
                const host::Home home = host::ResolveHome(choice);
                const std::string told = home.userCopyProblem + home.notice;
                int failed = 0;
                switch (c.place) {
                case Place::Installed: failed = home.folder == share && told.find(at.string()) != std::string::npos ? 0 : 2; break;
                case Place::Mine:
                    failed = home.folder != user && home.folder != share &&
                                     home.notice.find(at.string() + " is not an InfoFile") != std::string::npos &&
                                     fs::symlink_status(at).type() == kind
                                 ? 0
                                 : 3;
                    break;
                case Place::InstalledCopy:
                    failed = home.folder == user && Slurp(at) == installed && fs::is_regular_file(fs::symlink_status(at))
                                 ? 0
                                 : 4;
                    break;
                }
                if (failed)
                    std::fprintf(stderr, "home %s; problem: %s; notice: %s\n", home.folder.c_str(),
                                 home.userCopyProblem.c_str(), home.notice.c_str());
                // This run's own copy, which the end of a child does not remove.
                if (home.folder != user && home.folder != share) fs::remove_all(home.folder);
                return failed;
            });
            EXPECT_EQ(status, 0) << special.what << " as " << c.what;
        }
}

// The start-up merge after a newer install, at the same time as velkar-hc
// --info adding the user's own help: neither loses the other's entries.
TEST_F(UserCopyTest, AMergeAtStartAndAddsAtOnceLoseNoEntry) {
    constexpr int Rounds = 10, Adders = 3, EntriesEach = 4;
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    std::vector<writer::DataFileEntry> installed = {{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}};
    std::vector<std::string> expected = {"GUIDE.HLP", "STDIO.HLP"};
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        const std::string added = "NEW" + std::to_string(round) + ".HLP";
        installed.push_back({added, "New"});
        expected.push_back(added);
        Install(installed, 1);
        std::vector<pid_t> children;
        children.push_back(::fork());
        if (children.back() == 0) ::_exit(host::PrepareUserCopy(share, user).empty() ? 0 : 1);
        for (int a = 0; a < Adders; ++a) {
            for (int e = 0; e < EntriesEach; ++e)
                expected.push_back("R" + std::to_string(round) + "A" + std::to_string(a) + "E" + std::to_string(e));
            children.push_back(::fork());
            if (children.back() == 0) {
                int failed = 0;
                for (int e = 0; e < EntriesEach; ++e) {
                    std::ostringstream out, err;
                    const std::string path =
                        "R" + std::to_string(round) + "A" + std::to_string(a) + "E" + std::to_string(e);
                    failed += hc::Run({"--info", (user / "VELKAR.INI").string(), "--add", path, "t", "--force"}, out,
                                      err) != 0;
                }
                ::_exit(failed);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
    const std::vector<std::string> paths = Paths();
    for (const std::string& path : expected) lost += std::find(paths.begin(), paths.end(), path) == paths.end();
    std::printf("entries lost: %d of %zu over %d rounds of a merge and %d adders\n", lost, expected.size(), Rounds,
                Adders);
    EXPECT_EQ(lost, 0);
}

// --print, --names and --search write nothing: the user's copy is read as
// it is, or the installed help when there is none that can be read.
TEST_F(UserCopyTest, ReadingOnlyWritesNothing) {
    auto choice = Choice();
    choice.userFolder = user;
    choice.writesNothing = true;
    struct Case {
        const char* what;
        std::optional<std::string> mine;  // none: no copy yet
        bool used;                        // the copy is the home
    };
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    const std::string made = Slurp(user / "VELKAR.INI");
    const Case cases[] = {
        {"no copy yet", std::nullopt, false},
        {"a copy older than the install", made, true},
        {"a copy cut short", made.substr(0, made.size() - 1), false},
    };
    // A newer install, which a start of the viewer would merge.
    Install({{"GUIDE.HLP", "Guide"}, {"STDIO.HLP", "C"}, {"NEW.HLP", "New"}}, 1);
    for (const Case& c : cases) {
        fs::remove_all(user);
        if (c.mine) {
            fs::create_directories(user);
            std::ofstream(user / "VELKAR.INI", std::ios::binary) << *c.mine;
        }
        const std::vector<std::string> before = c.mine ? Entries(user) : std::vector<std::string>{};
        const host::Home home = host::ResolveHome(choice);
        EXPECT_EQ(home.folder, c.used ? user : share) << c.what;
        EXPECT_EQ(fs::exists(user), c.mine.has_value()) << c.what;
        if (c.mine) {
            EXPECT_EQ(Entries(user), before) << c.what;
            EXPECT_EQ(Slurp(user / "VELKAR.INI"), *c.mine) << c.what;
        }
        EXPECT_EQ(home.notice.empty(), c.used || !c.mine) << c.what << ": " << home.notice;
    }
}

// A start whose copy is up to date writes nothing and needs no lock: one
// held by another process meanwhile does not hold it up.
TEST_F(UserCopyTest, ACopyUpToDateIsNeitherWrittenNorLocked) {
    ASSERT_EQ(host::PrepareUserCopy(share, user), "");
    const auto written = fs::last_write_time(user / "VELKAR.INI");
    const writer::ChangeLock held(user / "VELKAR.INI");
    std::string notice;
    EXPECT_EQ(host::PrepareUserCopy(share, user, &notice), "");
    EXPECT_EQ(notice, "");
    EXPECT_EQ(fs::last_write_time(user / "VELKAR.INI"), written);
}

TEST_F(HomeTest, NoUserCopyWithoutAnInstalledInfoFile) {
    EXPECT_NE(host::PrepareUserCopy(root / "share", root / "user"), "");
}

// The installed help is used through the user's copy; when that cannot be
// made, the installed folder stays the home and the reason is kept for the
// message about the InfoFile.
TEST_F(HomeTest, TheInstalledHelpIsUsedThroughTheUsersCopy) {
    writer::Bytes info = writer::BuildInfoFile(0, {{"A.HLP", "A"}});
    std::ofstream(root / "share" / "VELKAR.INI", std::ios::binary)
        .write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
    auto choice = Choice();
    choice.userFolder = root / "user";
    auto home = host::ResolveHome(choice);
    EXPECT_EQ(home.folder, root / "user");
    EXPECT_EQ(home.userCopyProblem, "");

    // A folder for the copy that cannot be made: this run reads a copy of
    // its own, which the viewer may write, and says that choices are not kept.
    Touch(root / "file");
    choice.userFolder = root / "file" / "velkar";
    home = host::ResolveHome(choice);
    EXPECT_NE(home.userCopyProblem.find(choice.userFolder.string()), std::string::npos) << home.userCopyProblem;
    EXPECT_NE(home.notice.find(choice.userFolder.string()), std::string::npos) << home.notice;
    EXPECT_NE(home.notice.find("not kept"), std::string::npos) << home.notice;
    EXPECT_NE(home.folder, root / "share");
    EXPECT_EQ(Slurp(home.folder / "VELKAR.INI"), Slurp(root / "share" / "VELKAR.INI"));
    EXPECT_EQ(::access((home.folder / "VELKAR.INI").c_str(), W_OK), 0);

    // Installed into the user's own data folder: nothing to copy.
    choice.userFolder = root / "bin" / ".." / "share";
    home = host::ResolveHome(choice);
    EXPECT_EQ(home.folder, root / "share");
    EXPECT_EQ(home.userCopyProblem, "");
    EXPECT_FALSE(fs::exists(root / "share" / host::InstalledInfoFileCopy));
}

}  // namespace
