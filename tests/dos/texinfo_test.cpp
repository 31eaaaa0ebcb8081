// A Texinfo manual made into a data file (the machine's coreutils manual,
// near a megabyte) read by VELKAR.COM in DOSBox: an index entry finds its
// node, and Enter on a link shows the node it names.
#ifdef VELKAR_DOSBOX

#include <gtest/gtest.h>

#include <filesystem>

#include "dos/dosbox.h"
#include "hc/texinfo/texinfo.h"

namespace dostest {
namespace {

TEST(DosTexinfo, AManualsIndexEntryAndItsLinksLeadToTheirNodes) {
    hc::texinfo::Options options;
    options.manuals = {"coreutils"};
    options.searchPath = std::vector<std::filesystem::path>{"/usr/share/info"};
    const hc::Compiled manual = hc::texinfo::Import(options);
    if (manual.Failed()) GTEST_SKIP() << "no coreutils manual in /usr/share/info";
    ASSERT_GT(manual.data.size(), 65536u);  // offsets past a segment

    Drive c;
    c.WriteFile("CORE.HLP", manual.data);
    c.WriteInfo({{"C:\\CORE.HLP", "coreutils"}});
    // The node of the index entry "dircolors"; Enter on its first link
    // (Prev: vdir invocation); F10.
    ASSERT_TRUE(c.Run({"SNAP", "KEYS 1C0D 4400", "VELKAR /Sdircolors > OUT.TXT"}));
    EXPECT_NE(ScreenRow(c.ReadFile("SNAPA.BIN"), 2).find("(coreutils)dircolors invocation"), std::string::npos)
        << ScreenRow(c.ReadFile("SNAPA.BIN"), 2);
    EXPECT_NE(ScreenRow(c.ReadFile("SNAPA.BIN"), 3).find("Prev: vdir invocation"), std::string::npos)
        << ScreenRow(c.ReadFile("SNAPA.BIN"), 3);
    EXPECT_NE(ScreenRow(c.ReadFile("SNAPB.BIN"), 2).find("(coreutils)vdir invocation"), std::string::npos)
        << ScreenRow(c.ReadFile("SNAPB.BIN"), 2);
}

}  // namespace
}  // namespace dostest

#endif  // VELKAR_DOSBOX
