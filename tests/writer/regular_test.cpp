// Files only a regular file may be: read whole or up to a limit, and a FIFO,
// a device or a link to one refused at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/special_files.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

// The constructor and destructor run around each test, so each starts with an empty folder. The
// process number in its name keeps runs at the same time apart.
class RegularFile : public ::testing::Test {
protected:
    RegularFile() : dir(fs::temp_directory_path() / ("writer-regular-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~RegularFile() override { fs::remove_all(dir); }
    const fs::path dir;
};

TEST_F(RegularFile, ReadsARegularFileOrALinkToOneUpToTheLimit) {
    std::ofstream(dir / "file", std::ios::binary) << "0123456789";
    fs::create_symlink(dir / "file", dir / "link");
    EXPECT_EQ(writer::ReadRegularFile(dir / "file", 100), (writer::Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    // The limit cuts the content and is no error: three of the ten bytes come back.
    EXPECT_EQ(writer::ReadRegularFile(dir / "link", 3), (writer::Bytes{'0', '1', '2'}));
    try {
        writer::ReadRegularFile(dir / "missing", 100);
        ADD_FAILURE() << "a missing file read";
    } catch (const writer::ReadError& e) {
        // Callers use this flag to tell an absent file, which they may accept, from one that is
        // refused.
        EXPECT_TRUE(e.missing);
    }
}

TEST_F(RegularFile, RefusesWhatIsNoRegularFileAtOnce) {
    for (const support::SpecialFileCase& c : support::SpecialFiles) {
        const fs::path path = dir / "special";
        support::MakeSpecialFile(c.kind, path);
        // Opening a FIFO for reading can wait forever for a writer, so the read runs under a
        // bound. The outcome comes back as a status: 0 for the right refusal, 2 for a wrong error,
        // 3 when the read succeeded.
        const int status = support::RunBounded([&] {
            try {
                writer::ReadInfoFileBytes(path);
            } catch (const writer::ReadError& e) {
                // The message must name the path as well as the reason.
                const std::string what = e.what();
                return !e.missing && what.find(path.string()) != std::string::npos &&
                               what.find("not a regular file") != std::string::npos
                           ? 0
                           : 2;
            }
            return 3;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
    fs::create_directories(dir / "folder");
    EXPECT_THROW(writer::ReadRegularFile(dir / "folder", 100), writer::ReadError);
}

}  // namespace
