// Reading Info files: header lines, compressed and split manuals, anchors
// placed through the tag table when its offsets are off, other codings.
#include <stdexcept>

#include "texinfo_fixture.h"

namespace {

using hc::texinfo::Manual;
using hc::texinfo::Node;
using texinfotest::NodeBlock;
namespace fs = std::filesystem;

TEST(InfoHeader, FieldsAreReadAsInfoWritesThem) {
    struct Case {
        const char* line;
        bool named;
        const char *node, *next, *prev, *up;
    };
    // A field the line lacks is expected to read as an empty string, as Prev does for "ls
    // invocation". "(dir)" keeps its parentheses, the 0x7F quotes are dropped from the name, and a
    // tab may follow the comma in place of blanks. The last two lines have no Node field, so
    // ReadHeader returns false for them.
    static const Case cases[] = {
        {"File: coreutils.info,  Node: ls invocation,  Next: dir invocation,  Up: Directory listing", true,
         "ls invocation", "dir invocation", "", "Directory listing"},
        {"File: a.info,  Node: Top,  Next: Intro,  Prev: (dir),  Up: (dir)", true, "Top", "Intro", "(dir)", "(dir)"},
        // A name with a comma or a colon is quoted.
        {"File: a.info,  Node: \x7FSort, then merge\x7F,  Up: Top", true, "Sort, then merge", "", "", "Top"},
        {"File: a.info,\tNode: Tabbed,\tPrev: Top", true, "Tabbed", "", "Top", ""},
        {"File: a.info,  Next: Intro", false, "", "", "", ""},
        {"Tag Table:", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        // A fresh node for each line, so that a field left from an earlier line cannot pass for
        // one read from this line.
        Node node;
        ASSERT_EQ(hc::texinfo::ReadHeader(c.line, node), c.named) << c.line;
        if (!c.named) continue;
        EXPECT_EQ(node.name, c.node) << c.line;
        EXPECT_EQ(node.next, c.next) << c.line;
        EXPECT_EQ(node.prev, c.prev) << c.line;
        EXPECT_EQ(node.up, c.up) << c.line;
    }
}

// InfoFolder's constructor empties and creates a folder named after the process and the running
// test, and its destructor removes it, so tests do not see one another's files.
class InfoReader : public ::testing::Test, protected texinfotest::InfoFolder {};

TEST_F(InfoReader, EveryCompressionIsExpanded) {
    const std::string text = "This is t.info.\n" + NodeBlock("t.info", "Top", "Hello, manual.\n");
    struct Case {
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {{"t.info", text},
                          {"t.info.gz", texinfotest::Gzip(text)},
                          {"t.info.xz", texinfotest::Xz(text)},
                          {"t.info.bz2", texinfotest::Bzip2(text)}};
    // The four files lie side by side under different names. ReadManual gets the exact path, and
    // the manual's name is "t" with or without a compression suffix.
    for (const Case& c : cases) {
        const Manual m = hc::texinfo::ReadManual(Write(c.file, c.bytes));
        EXPECT_EQ(m.name, "t") << c.file;
        ASSERT_EQ(m.nodes.size(), 1u) << c.file;
        // NodeBlock ends the header with two line feeds: the first closes the header line, the
        // second is the blank line that opens the node's text.
        EXPECT_EQ(m.nodes[0].text, "\nHello, manual.\n") << c.file;
    }
}

TEST_F(InfoReader, DamagedCompressedDataIsAnErrorThatNamesTheFile) {
    const std::string text = "This is t.info.\n" + NodeBlock("t.info", "Top", std::string(5000, 'x') + "\n");
    // The strings are taken by value because the loop cuts them.
    for (std::string bytes : {texinfotest::Gzip(text), texinfotest::Xz(text), texinfotest::Bzip2(text)}) {
        // The first byte tells the format: 0x1F for gzip, 0xFD for xz, otherwise bzip2. Both sides
        // are char, so the comparison with 0xFD holds whether char is signed or not.
        const char* file = bytes[0] == '\x1F' ? "cut.info.gz" : bytes[0] == '\xFD' ? "cut.info.xz" : "cut.info.bz2";
        // The cut keeps the front, with the bytes that mark the format, and loses the end of the
        // data.
        bytes.resize(bytes.size() / 2);
        const fs::path path = Write(file, bytes);
        try {
            hc::texinfo::ReadManual(path);
            ADD_FAILURE() << file << " was read";
        } catch (const std::runtime_error& e) {
            // The message has to hold the full path, not just the file name, so that the user can
            // tell which copy was damaged.
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(InfoReader, ASplitManualIsReadFromItsPartsWhateverTheyAreCompressedWith) {
    // The first file holds the Indirect: table and the tag table; the
    // parts hold the nodes.
    const std::string part1 = "This is s.info.\n" + NodeBlock("s.info", "Top", "First.\n", "Second") +
                              NodeBlock("s.info", "Second", "Two.\n", "Third", "Top", "Top");
    const std::string part2 = "This is s.info.\n" + NodeBlock("s.info", "Third", "Three.\n", "", "Second", "Top");
    // One part is compressed and the other plain, while the Indirect: table names both without a
    // suffix, so the reader has to find s.info-1.gz for "s.info-1".
    Write("s.info-1.gz", texinfotest::Gzip(part1));
    Write("s.info-2", part2);
    // The strings are split after \x7F because a hex escape takes in every hex digit that follows,
    // and "\x7F100" would be one character.
    const fs::path first = Write("s.info.gz", texinfotest::Gzip("This is s.info.\n\x1F\nIndirect:\ns.info-1: 100\n"
                                                                "s.info-2: 900\n\x1F\nTag Table:\n(Indirect)\n"
                                                                "Node: Top\x7F" "100\nNode: Second\x7F" "150\n"
                                                                "Node: Third\x7F" "900\n\x1F\nEnd Tag Table\n"));
    const Manual m = hc::texinfo::ReadManual(first);
    ASSERT_EQ(m.nodes.size(), 3u);
    EXPECT_EQ(m.nodes[0].name, "Top");
    EXPECT_EQ(m.nodes[1].name, "Second");
    EXPECT_EQ(m.nodes[1].prev, "Top");
    EXPECT_EQ(m.nodes[2].name, "Third");
    EXPECT_EQ(m.nodes[2].text, "\nThree.\n");

    // With a part gone the read must throw; a manual that silently lacks "Third" would not do. The
    // path works because Write puts its files under root / "info".
    fs::remove(root / "info" / "s.info-2");
    EXPECT_THROW(hc::texinfo::ReadManual(first), std::runtime_error);
}

TEST_F(InfoReader, AnchorsGoToTheNodeThatHoldsThemEvenWhenTheOffsetsMiss) {
    // The tag table's offsets are all 40 bytes past the nodes (as after an
    // edit of the preamble); each anchor still lies after its own node's tag.
    std::string text = "This is a.info.\n";
    // Where each block's 0x1F byte lies, taken before the block is added: 16 for Top, 118 for
    // Options and 228 for Exit status.
    std::vector<std::size_t> at;
    for (const char* node : {"Top", "Options", "Exit status"}) {
        at.push_back(text.size());
        text += NodeBlock("a.info", node, std::string("Text of ") + node + ".\n" + std::string(60, '.') + "\n");
    }
    // The 40 is added to nodes and anchors alike, so the table reads Top 56, Options 158,
    // opt-verbose 188, Exit status 268 and exit-codes 318.
    auto tag = [&](const char* kind, const char* name, std::size_t offset) {
        return std::string(kind) + name + "\x7F" + std::to_string(offset + 40) + "\n";
    };
    text += "\x1F\nTag Table:\n" + tag("Node: ", "Top", at[0]) + tag("Node: ", "Options", at[1]) +
            tag("Ref: ", "opt-verbose", at[1] + 30) + tag("Node: ", "Exit status", at[2]) +
            tag("Ref: ", "exit-codes", at[2] + 50) + "\x1F\nEnd Tag Table\n";
    // The manual is whole, so asking for a part is an error: the callback throws, and the
    // exception fails the test.
    const Manual m = hc::texinfo::ParseManual("a", text, [](const std::string&) -> std::string { throw std::runtime_error("no parts"); });
    ASSERT_EQ(m.nodes.size(), 3u);
    ASSERT_EQ(m.anchors.size(), 2u);
    // The number is an index into m.nodes, so 1 is Options. The outer parentheses keep the commas
    // of the pair from splitting the macro's arguments.
    EXPECT_EQ(m.anchors[0], (std::pair<std::string, std::size_t>("opt-verbose", 1)));
    EXPECT_EQ(m.anchors[1], (std::pair<std::string, std::size_t>("exit-codes", 2)));
}

TEST_F(InfoReader, ALatin1ManualBecomesUtf8) {
    // The coding is named after the node, in a block that also opens with 0x1F but must not count
    // as a node.
    const std::string text = "This is l.info.\n" + NodeBlock("l.info", "Caf\xE9", "Na\xEFve text.\n") +
                             "\x1F\nLocal Variables:\ncoding: iso-8859-1\nEnd:\n";
    const Manual m = hc::texinfo::ParseManual("l", text, [](const std::string&) { return std::string(); });
    ASSERT_EQ(m.nodes.size(), 1u);
    // Names are converted as well as text; otherwise a link in UTF-8 would not match its node.
    EXPECT_EQ(m.nodes[0].name, "Caf\u00E9");
    EXPECT_NE(m.nodes[0].text.find("Na\u00EFve"), std::string::npos);
}

TEST_F(InfoReader, ManualsAreFoundByNameAnEarlierFolderWinning) {
    // The contents are a bare "x", which is no manual, so the expected results rest on the file
    // names alone.
    Write("a/grep.info.gz", texinfotest::Gzip("x"));
    Write("b/grep.info", "x");
    Write("b/sed.info.xz", "x");
    Write("b/sed.info-1.xz", "x");
    Write("b/dir", "x");
    const std::vector<fs::path> path{root / "info" / "a", root / "info" / "b"};
    std::vector<std::string> missing;
    // The result follows the order of the names asked for, not that of the folders. grep comes
    // from the earlier folder although the later one has it uncompressed, and tar, found in
    // neither, goes to missing.
    EXPECT_EQ(hc::texinfo::FindManuals(path, {"sed", "grep", "tar"}, missing),
              (std::vector<fs::path>{path[1] / "sed.info.xz", path[0] / "grep.info.gz"}));
    EXPECT_EQ(missing, std::vector<std::string>{"tar"});
    missing.clear();
    // No names means all manuals: the part sed.info-1.xz and the file dir are left out, and grep
    // is listed once.
    EXPECT_EQ(hc::texinfo::FindManuals(path, {}, missing),
              (std::vector<fs::path>{path[0] / "grep.info.gz", path[1] / "sed.info.xz"}));
}

TEST(InfoSearchPath, AnEmptyItemOfInfopathStandsForTheUsualFolders) {
    struct Case {
        const char* infopath;  // nullptr: unset
        std::vector<fs::path> folders;
    };
    // An empty item puts the usual folders at its own place, before or after the others. In the
    // last case /usr/share/info is named again later and is not repeated.
    const Case cases[] = {
        {nullptr, {"/usr/local/share/info", "/usr/share/info"}},
        {"/opt/info", {"/opt/info"}},
        {"/opt/info:", {"/opt/info", "/usr/local/share/info", "/usr/share/info"}},
        {":/opt/info:/usr/share/info", {"/usr/local/share/info", "/usr/share/info", "/opt/info"}},
    };
    const char* saved = std::getenv("INFOPATH");
    // A copy, because setenv and unsetenv may invalidate the pointer getenv gave. After the loop,
    // saved is just tested for null.
    const std::string keep = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.infopath)
            setenv("INFOPATH", c.infopath, 1);
        else
            unsetenv("INFOPATH");
        // EXPECT rather than ASSERT, which would return at once and leave the variable changed for
        // later tests.
        EXPECT_EQ(hc::texinfo::SearchPath(), c.folders) << (c.infopath ? c.infopath : "unset");
    }
    if (saved)
        setenv("INFOPATH", keep.c_str(), 1);
    else
        unsetenv("INFOPATH");
}

}  // namespace
