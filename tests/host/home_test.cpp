// Finding the home folder: given, beside the program, or the installed help.
#include "host/home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

// An installed home that the user may not write gets a copy of the InfoFile
// (which the program rewrites) and links to the data files.
TEST_F(HomeTest, UserCopyOfAnInstalledHome) {
    const fs::path share = root / "share", user = root / "user" / "velkar";
    std::ofstream(share / "VELKAR.INI") << "installed";
    std::ofstream(share / "HELP.HLP") << "help";
    ASSERT_TRUE(host::PrepareUserCopy(share, user));
    EXPECT_FALSE(fs::is_symlink(user / "VELKAR.INI"));
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), "installed");
    EXPECT_TRUE(fs::is_symlink(user / "HELP.HLP"));
    EXPECT_EQ(Slurp(user / "HELP.HLP"), "help");

    // The user's choices survive the next start...
    std::ofstream(user / "VELKAR.INI") << "chosen";
    fs::last_write_time(share / "VELKAR.INI", fs::last_write_time(user / "VELKAR.INI") - std::chrono::hours(1));
    ASSERT_TRUE(host::PrepareUserCopy(share, user));
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), "chosen");

    // ...until a newer InfoFile is installed.
    std::ofstream(share / "VELKAR.INI") << "updated";
    fs::last_write_time(share / "VELKAR.INI", fs::last_write_time(user / "VELKAR.INI") + std::chrono::hours(1));
    ASSERT_TRUE(host::PrepareUserCopy(share, user));
    EXPECT_EQ(Slurp(user / "VELKAR.INI"), "updated");
}

TEST_F(HomeTest, NoUserCopyWithoutAnInstalledInfoFile) {
    EXPECT_FALSE(host::PrepareUserCopy(root / "share", root / "user"));
}

}  // namespace
