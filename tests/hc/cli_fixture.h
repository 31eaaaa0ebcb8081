// The compiler's command line run in a folder of its own, gone with the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hc/hc.h"
#include "rig/help_folder.h"
#include "writer/writer.h"

namespace hctest {

// Gives a test a folder of its own and calls hc::Run inside the test process, with string streams
// in place of standard output and error. A test writes sources with Write, calls Run, then checks
// the status, the text in out and err, and the files through Read and Listing.
class CliFolder : public ::testing::Test {
protected:
    rig::HelpFolder home{"velkar-hc-"};
    // Refers into home, so home is declared first.
    const std::filesystem::path& dir = home.folder;

    void Write(const std::string& name, std::string_view text) {
        home.WriteFile(name, writer::Bytes(text.begin(), text.end()));
    }
    void Write(const std::string& name, const writer::Bytes& bytes) { home.WriteFile(name, bytes); }
    // A path within the folder, or any path.
    std::string Read(const std::filesystem::path& path) {
        // An absolute path replaces dir here. A missing file reads as an empty string.
        std::ifstream in(dir / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Listing(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int Run(std::vector<std::string> args) {
        // Cleared so that out and err hold the text of the latest run alone.
        out.str("");
        err.str("");
        return hc::Run(args, out, err);
    }
    std::string P(const std::string& name) { return (dir / name).string(); }

    std::ostringstream out, err;
};

}  // namespace hctest
