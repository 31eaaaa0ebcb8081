// The lock on a file's changes: one holder at a time, a bounded wait that
// names the holder, nothing left beside the file once it is let go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/special_files.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

class Lock : public ::testing::Test {
protected:
    Lock() : dir(fs::temp_directory_path() / ("writer-lock-" + std::to_string(::getpid()))), file(dir / "VELKAR.INI") {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Lock() override { fs::remove_all(dir); }
    const fs::path dir, file;
};

TEST_F(Lock, AWaitInVainNamesTheHolder) {
    const writer::ChangeLock held(file);
    EXPECT_TRUE(fs::exists(dir / ".VELKAR.INI.lock"));
    try {
        // The same lock under the other case of the name.
        writer::ChangeLock second(dir / "velkar.ini", std::chrono::milliseconds(100));
        ADD_FAILURE() << "two holders at once";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("process " + std::to_string(::getpid())), std::string::npos) << what;
        EXPECT_NE(what.find((dir / ".VELKAR.INI.lock").string()), std::string::npos) << what;
        EXPECT_NE(what.find("100 ms"), std::string::npos) << what;
    }
}

TEST_F(Lock, AWaiterGetsTheLockOnceItIsLetGo) {
    auto held = std::make_unique<writer::ChangeLock>(file);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    // The wait is far longer than the holder takes.
    EXPECT_NO_THROW(writer::ChangeLock next(file, std::chrono::seconds(60)));
    release.join();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST_F(Lock, ALockFileThatIsNoRegularFileIsRefused) {
    for (const support::SpecialFileCase& c : support::SpecialFiles) {
        support::MakeSpecialFile(c.kind, writer::ChangeLock::LockFileFor(file));
        const int status = support::RunBounded([&] {
            try {
                writer::ChangeLock lock(file, std::chrono::milliseconds(100));
            } catch (const std::runtime_error&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
}

}  // namespace
