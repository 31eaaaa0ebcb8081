// Info files of a test's own: nodes written as the Info format lays them
// out, in a folder that stands for the Info search path, optionally
// compressed by the libraries the reader expands them with.
#pragma once

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../man/man_fixture.h"
#include "hc/hc.h"
#include "hc/texinfo/texinfo.h"
#include "helpdb/helpdb_fixture.h"
#include "writer/writer.h"

namespace texinfotest {

namespace fs = std::filesystem;

// "\x1f\nFile: f.info,  Node: NAME,  Next: ...\n" and the node's text.
inline std::string NodeBlock(const std::string& file, const std::string& node, const std::string& text,
                             const std::string& next = "", const std::string& prev = "", const std::string& up = "") {
    std::string header = "\x1F\nFile: " + file + ",  Node: " + node;
    if (!next.empty()) header += ",  Next: " + next;
    if (!prev.empty()) header += ",  Prev: " + prev;
    if (!up.empty()) header += ",  Up: " + up;
    return header + "\n\n" + text;
}

// The marker makeinfo writes into an index node.
inline const std::string IndexMarker("\0\b[index\0\b]\n", 11);

inline std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Xz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t written = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                            reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    out.resize(written);
    return out;
}

inline std::string Bzip2(const std::string& text) {
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    unsigned written = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &written, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9,
                             0, 0);
    out.resize(written);
    return out;
}

class InfoFolder {
protected:
    InfoFolder() {
        root = fs::temp_directory_path() / ("hc-texinfo-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "info");
    }
    ~InfoFolder() { fs::remove_all(root); }

    // A file of the folder "info" (or of another, given in the name).
    fs::path Write(const std::string& file, const std::string& bytes) {
        const fs::path path = root / "info" / file;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A whole manual in one file, its blocks given.
    fs::path WriteManual(const std::string& name, const std::vector<std::string>& blocks) {
        std::string text = "This is " + name + ".info, produced by a test.\n\n";
        for (const std::string& b : blocks) text += b;
        return Write(name + ".info", text + "\x1F\nLocal Variables:\ncoding: utf-8\nEnd:\n");
    }

    hc::Compiled Import(const std::vector<std::string>& manuals) {
        hc::texinfo::Options options;
        options.manuals = manuals;
        options.searchPath = std::vector<fs::path>{root / "info"};
        return mantest::WithoutErrors(hc::texinfo::Import(options));
    }

    static std::map<std::string, std::string> Sections(const hc::Compiled& c) { return mantest::SectionsOf(c); }

    fs::path root;
};

// Manuals of a folder as a data file that a loaded copy has open.
class InfoHelp : public helpdbtest::HelpDb, protected InfoFolder {
protected:
    // What the viewer shows for a word under the cursor or a link's text.
    std::string Shown(const std::string& text) {
        SetName(writer::UpperCased(text.substr(0, 64)));
        EXPECT_TRUE(helpdbtest::LookUpName()) << text;
        return Text();
    }
    // The heading the viewer shows (the section's first link mark).
    std::string HeadingOf(const std::string& text) {
        const std::string shown = Shown(text);
        return shown.substr(1, shown.find_first_of("\x04\r", 1) - 1);
    }
};

}  // namespace texinfotest
