// Man pages of a test's own: roff sources written into a folder that stands
// for man's search path, imported, and the data file read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "hc/hc.h"
#include "hc/man/man.h"
#include "writer/cp866.h"

namespace mantest {

namespace fs = std::filesystem;

// A folder of its own for each test, removed at its end; a fixture takes it
// as a second base beside its ::testing::Test.
// An import's result, each of its errors a test failure.
inline hc::Compiled WithoutErrors(hc::Compiled c) {
    for (const auto& d : c.diagnostics)
        if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << d.Format();
    return c;
}

// Section texts by name, upper-cased; the default section under "".
inline std::map<std::string, std::string> SectionsOf(const hc::Compiled& c) {
    std::map<std::string, std::string> byName;
    if (c.data.empty()) return byName;
    for (auto& s : hc::ReadSections(c.data)) byName[s.name] = s.text;
    return byName;
}

class ManFolder {
protected:
    ManFolder() {
        root = fs::temp_directory_path() / ("hc-man-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "man");
    }
    ~ManFolder() { fs::remove_all(root); }

    // A page "NAME.SECTION" in the folder of its section (under a language
    // folder when one is given): the heading, the NAME line, the body.
    void Page(const std::string& file, const std::string& nameLine, const std::string& body,
              const std::string& language = "") {
        const std::string name = file.substr(0, file.rfind('.'));
        const std::string section = file.substr(file.rfind('.') + 1);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Write(file, ".TH " + upper + " " + section + " 2024-01-01 test \"Test Manual\"\n.SH NAME\n" + nameLine +
                        "\n" + body,
              language);
    }
    void Write(const std::string& file, const std::string& text, const std::string& language = "") {
        const fs::path folder = Folder(file, language);
        fs::create_directories(folder);
        std::ofstream(folder / file, std::ios::binary) << text;
    }
    void Link(const std::string& file, const std::string& target) {
        const fs::path folder = Folder(file, "");
        fs::create_directories(folder);
        fs::create_symlink(target, folder / file);
    }
    fs::path Folder(const std::string& file, const std::string& language) const {
        fs::path folder = root / "man";
        if (!language.empty()) folder /= language;
        return folder / ("man" + file.substr(file.rfind('.') + 1, 1));
    }

    hc::Compiled Import(const std::vector<std::string>& sections, const std::string& language = "",
                        hc::man::Report* report = nullptr) {
        hc::man::Options options;
        options.sections = sections;
        options.language = language;
        options.report = report;
        options.searchPath = std::vector<fs::path>{root / "man"};
        return WithoutErrors(hc::man::Import(options));
    }

    static std::map<std::string, std::string> Sections(const hc::Compiled& c) { return SectionsOf(c); }

    fs::path root;
};

// The texts of the links of a section text, after its heading (which the
// viewer shows as an accent), as the viewer takes them: up to the next mark.
inline std::vector<std::string> LinksOf(const std::string& text) {
    std::vector<std::string> links;
    for (std::size_t at = text.find('\x05', 1); at != std::string::npos; at = text.find('\x05', at + 1)) {
        const std::size_t end = text.find_first_of("\x04\x06\x07\r", at + 1);
        links.push_back(text.substr(at + 1, end - at - 1));
    }
    return links;
}

inline std::string Cp(const std::string& utf8) { return *cp866::FromUtf8(utf8); }

}  // namespace mantest
