// The start's look at help made from the system's manuals: a folder it was
// made from that changed since is told with the command that refreshes it;
// current help, other data files and folders that are gone are not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "host/system_help.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StaleSystemHelp : public testing::Test {
protected:
    StaleSystemHelp()
        : root(fs::temp_directory_path() / ("velkar-stale-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root);
        for (const char* folder : {"home", "cache", "man1", "info"}) fs::create_directories(root / folder);
    }
    ~StaleSystemHelp() override { fs::remove_all(root); }

    // A data file in `folder`, made at `made`, from man1 and info.
    void Made(const fs::path& folder, const std::string& name, fs::file_time_type made) {
        std::ofstream(folder / name) << "data";
        std::ofstream(folder / ("." + name + ".folders"))
            << "velkar-hc --system\n" << (root / "man1").string() << "\n" << (root / "gone").string() << "\n"
            << (root / "info").string() << "\n";
        fs::last_write_time(folder / name, made);
    }
    void Changed(const char* folder, fs::file_time_type when) { fs::last_write_time(root / folder, when); }

    fs::path root;
    const fs::file_time_type now = fs::file_time_type::clock::now();
};

TEST_F(StaleSystemHelp, AFolderChangedSinceIsToldWithTheCommandThatRefreshes) {
    Made(root / "home", "SYSTEM.HLP", now - 1h);
    Changed("man1", now - 2h);
    Changed("info", now - 10min);
    const std::vector<std::string> lines = host::StaleSystemHelp(root / "home");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SYSTEM.HLP is older than " + (root / "info").string() +
                            ", changed since; 'velkar-hc --system' brings it up to date");
}

TEST_F(StaleSystemHelp, CurrentHelpAndFilesWithoutARecordAreNotTold) {
    Made(root / "home", "SYSTEM.HLP", now - 1h);
    Changed("man1", now - 2h);
    Changed("info", now - 3h);
    std::ofstream(root / "home/GUIDE.HLP") << "data";
    EXPECT_TRUE(host::StaleSystemHelp(root / "home").empty());
    EXPECT_TRUE(host::StaleSystemHelp(root / "no such home").empty());
}

TEST_F(StaleSystemHelp, ALinkLeadsToTheRecordBesideTheFileItLeadsTo) {
    // As the installed help's SYSTEM.HLP leads to the package's cache folder.
    Made(root / "cache", "SYSTEM.HLP", now - 1h);
    fs::create_symlink(root / "cache/SYSTEM.HLP", root / "home/SYSTEM.HLP");
    Changed("man1", now);
    const std::vector<std::string> lines = host::StaleSystemHelp(root / "home");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((root / "man1").string()), std::string::npos) << lines[0];
}

}  // namespace
