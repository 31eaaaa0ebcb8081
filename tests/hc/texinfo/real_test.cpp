// The machine's own coreutils manual (a split or whole Info file in
// /usr/share/info), through a search path that holds only it: its nodes,
// its index and its links as the viewer reaches them.
#include "../man/man_fixture.h"
#include "texinfo_fixture.h"
#include "writer/writer.h"

namespace {

using mantest::LinksOf;
namespace fs = std::filesystem;

class TexinfoRealManual : public texinfotest::InfoHelp {
protected:
    void SetUp() override {
        bool found = false;
        // With the error code a missing folder gives an empty range instead of an exception, so
        // found stays false and the test is skipped.
        for (const auto& e : fs::directory_iterator("/usr/share/info", ec_))
            if (e.path().filename().string().starts_with("coreutils.info")) {
                // A split manual has several files that begin so, and all are linked, because the
                // reader looks for the parts beside the first file.
                fs::create_symlink(e.path(), root / "info" / e.path().filename());
                found = true;
            }
        // The skip returns from SetUp, so no help is opened and the test's body does not run.
        if (!found) GTEST_SKIP() << "no coreutils manual in /usr/share/info";
        OpenHelp(Import({"coreutils"}).data);
    }
    std::error_code ec_;
};

TEST_F(TexinfoRealManual, NodesAndIndexEntriesLeadToTheirNodes) {
    struct Case {
        const char* underCursor;
        const char* heading;
    };
    // A node is reached by its bare name or with the manual's prefix; "dircolors" is an index
    // entry that leads to the node "dircolors invocation".
    static const Case cases[] = {
        {"ls invocation", "(coreutils)ls invocation"},
        {"(coreutils)ls invocation", "(coreutils)ls invocation"},
        {"dircolors", "(coreutils)dircolors invocation"},
        {"Top", "(coreutils)Top"},
    };
    for (const Case& c : cases) EXPECT_EQ(HeadingOf(c.underCursor), c.heading) << c.underCursor;
    EXPECT_NE(Shown("ls invocation").find("List directory contents"), std::string::npos);
}

TEST_F(TexinfoRealManual, TheLinksOfANodeReachTheNodesTheyName) {
    const std::vector<std::string> links = LinksOf(Shown("ls invocation"));
    // ASSERT, since the next lines index the vector.
    ASSERT_GE(links.size(), 3u);
    EXPECT_EQ(links[0], "dir invocation");
    EXPECT_EQ(links[1], "Directory listing");
    for (const std::string& link : links) {
        const std::string heading = HeadingOf(link);
        EXPECT_EQ(heading.substr(0, 11), "(coreutils)") << link;
        // "(coreutils)" is 11 characters long. A link that carries the prefix loses it before the
        // search, so "dir invocation" is sought within "(coreutils)dir invocation".
        EXPECT_NE(heading.find(link.starts_with("(coreutils)") ? link.substr(11) : link), std::string::npos) << link;
    }
}

}  // namespace
