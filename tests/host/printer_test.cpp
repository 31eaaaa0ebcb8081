// Printer 0's bytes appended to a file or piped to a command.
#include "host/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrinterTest : public testing::Test {
protected:
    PrinterTest() : folder(fs::temp_directory_path() / ("velkar-printer-" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~PrinterTest() override { fs::remove_all(folder); }
    void Print(host::PrinterSink& sink, std::string_view bytes) {
        for (unsigned char b : bytes) ASSERT_TRUE(sink.Put(b));
    }
    fs::path folder;
};

TEST_F(PrinterTest, AppendsToTheFile) {
    const fs::path file = folder / "printer.txt";
    std::ofstream(file) << "earlier\r\n";
    std::string error;
    auto sink = host::PrinterSink::Open(file.string(), false, error);
    ASSERT_TRUE(sink) << error;
    Print(*sink, "\x8f\xe0\xa8\r\n");  // При, as code page 866 bytes
    sink->Close();
    EXPECT_EQ(Slurp(file), "earlier\r\n\x8f\xe0\xa8\r\n");
}

TEST_F(PrinterTest, TranslatesToUtf8WhenAsked) {
    const fs::path file = folder / "printer.txt";
    std::string error;
    auto sink = host::PrinterSink::Open(file.string(), true, error);
    ASSERT_TRUE(sink) << error;
    Print(*sink, "\x8f\xe0\xa8 \xcd?\r\n\f");
    sink->Close();
    EXPECT_EQ(Slurp(file), "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x95\x90?\r\n\f");
}

TEST_F(PrinterTest, PipesToACommand) {
    const fs::path file = folder / "piped.txt";
    std::string error;
    auto sink = host::PrinterSink::Open("|cat > '" + file.string() + "'", false, error);
    ASSERT_TRUE(sink) << error;
    EXPECT_FALSE(fs::exists(file));  // nothing started before the first byte
    Print(*sink, "line\r\n");
    sink->Close();  // waits for the command
    EXPECT_EQ(Slurp(file), "line\r\n");
}

TEST_F(PrinterTest, FileThatCannotBeOpenedIsRefused) {
    std::string error;
    auto sink = host::PrinterSink::Open((folder / "no" / "such" / "folder").string(), false, error);
    EXPECT_FALSE(sink);
    EXPECT_NE(error.find("no/such/folder"), std::string::npos);
}

}  // namespace
