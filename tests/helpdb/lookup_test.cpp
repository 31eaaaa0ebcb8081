// LookUpName: the longest prefix of the name that ends at a section, the
// default section otherwise, and damaged trees ending as failures.
#include "helpdb/helpdb_fixture.h"

namespace {

using helpdbtest::Descriptor;
using helpdbtest::HelpDb;
using helpdbtest::recorded;

// First level A (no section), B (b); A's children K (ak), D (no section);
// D's child E (ade).
writer::DataFileSource TreeSource() {
    return {.defaultText = "default",
            .sections = {{"AK", "ak"}, {"B", "b"}, {"ADE", "ade"}}};
}

class LookUp : public HelpDb {
protected:
    void OpenTree() {
        tree = writer::BuildDataFile(TreeSource());
        OpenHelp(tree);
    }
    std::vector<std::uint8_t> tree;
};

TEST_F(LookUp, LongestPrefixWithASectionWins) {
    struct Case {
        const char* name;
        const char* text;
    };
    static constexpr Case cases[] = {
        {"AK", "ak"},   {"AKX", "ak"},  {"A", "default"},  {"AD", "default"}, {"ADE", "ade"},
        {"ADEF", "ade"}, {"B", "b"},    {"BA", "b"},       {"X", "default"},  {"", "default"},
        {"KA", "default"}, {"ADEADE", "ade"},
    };
    OpenTree();
    for (const auto& c : cases) {
        SetName(c.name);
        ASSERT_TRUE(helpdbtest::LookUpName()) << c.name;
        EXPECT_EQ(Text(), c.text) << c.name;
        EXPECT_STREQ(copy::Self().nameBuffer, c.name);
    }
}

TEST_F(LookUp, NameRunningToTheBufferEndStillEnds) {
    // 64 characters, the most a NameBuffer holds, all matched.
    std::string name(64, 'N');
    OpenHelp(writer::BuildDataFile({.defaultText = "default", .sections = {{name, "deep"}}}));
    SetName(name);
    ASSERT_TRUE(helpdbtest::LookUpName());
    EXPECT_EQ(Text(), "deep");
}

TEST_F(LookUp, EmptyTextsAreSectionsToo) {
    // A node's empty text is written with length word 8000h; a default
    // section's empty stored text has length word 0.
    auto file = writer::BuildDataFile({.defaultText = "", .defaultStorage = writer::Storage::Stored,
                                       .sections = {{"E", ""}, {"F", "f"}}});
    ASSERT_EQ(file[helpdbtest::NodeOffset(file, "E") + 5] | (file[helpdbtest::NodeOffset(file, "E") + 6] << 8),
              0x8000);
    ASSERT_EQ(file[4] | (file[5] << 8), 0);
    OpenHelp(file);
    for (const char* name : {"E", "EX", "X", ""}) {
        SetName(name);
        ASSERT_TRUE(helpdbtest::LookUpName()) << name;
        EXPECT_EQ(TextEnd(), helpdbtest::work::TextStart - 1) << name;
    }
}

TEST_F(LookUp, FileWithoutNamesShowsItsDefault) {
    OpenHelp(writer::BuildDataFile({.defaultText = "only", .sections = {}}));
    SetName("ANY");
    ASSERT_TRUE(helpdbtest::LookUpName());
    EXPECT_EQ(Text(), "only");
}

TEST_F(LookUp, EachNodeCostsOneSeekAndOneReadOf15Bytes) {
    OpenTree();
    SetName("ADE");
    pc.controls.FileCalls().clear();
    ASSERT_TRUE(helpdbtest::LookUpName());
    // Head and root A, then K, D and E, then the text.
    EXPECT_EQ(ReadCounts(), (std::vector<std::uint32_t>{21, 15, 15, 15, 3}));
}

// Recorded before the text is read, so that the history names the section
// even when its load then fails.
TEST_F(LookUp, TheSectionFoundIsRecordedBeforeItsTextIsRead) {
    struct Case {
        const char* name;
        const char* found;  // "": the default section
    };
    static constexpr Case cases[] = {{"AK", "AK"}, {"ADEF", "ADE"}, {"B", "B"}, {"X", ""}, {"", ""}};
    OpenTree();
    auto descriptorOf = [&](const std::string& name) {
        const std::uint32_t at = name.empty() ? 0 : helpdbtest::NodeOffset(tree, name) + 1;
        return Descriptor(tree.begin() + at, tree.begin() + at + helpdb::DescriptorSize);
    };
    for (const auto& c : cases) {
        recorded.clear();
        SetName(c.name);
        ASSERT_TRUE(helpdbtest::LookUpName()) << c.name;
        EXPECT_EQ(recorded, std::vector<Descriptor>{descriptorOf(c.found)}) << c.name;
    }

    // A, which has no section, leaves the default; the move to its text fails
    // (the walk's first move, to offset 0, is not tested).
    OpenTree();
    recorded.clear();
    SetName("A");
    pc.controls.FailNext(sim::FileOp::Seek, 2, "HELP.HLP");
    EXPECT_FALSE(helpdbtest::LookUpName());
    EXPECT_EQ(recorded, std::vector<Descriptor>{descriptorOf("")});
}

TEST_F(LookUp, DamagedTreesFailWithoutHanging) {
    struct Case {
        const char* what;
        const char* node;   // the path to the node whose field is patched
        unsigned field;     // 7 sibling, 11 child
        std::int64_t to;    // -1: the node itself; -2: the root
        const char* name;
    };
    static constexpr Case cases[] = {
        {"root is its own sibling", "A", 7, -1, "X"},
        {"last sibling leads back to the root", "B", 7, -2, "X"},
        {"sibling chain below A loops", "AD", 7, -1, "AX"},
        {"child past the end of the file", "A", 11, 0x100000, "AK"},
        {"sibling past the end of the file", "A", 7, 0x7FFFFFF0, "B"},
        {"child inside the last bytes of the file", "AD", 11, -3, "ADE"},
    };
    for (const auto& c : cases) {
        auto file = writer::BuildDataFile(TreeSource());
        std::uint32_t at = helpdbtest::NodeOffset(file, c.node);
        std::uint32_t to = c.to == -1 ? at : c.to == -2 ? 6 : c.to == -3 ? std::uint32_t(file.size() - 7)
                                                                          : std::uint32_t(c.to);
        helpdbtest::Put32(file, at + c.field, to);
        OpenHelp(file);
        SetName(c.name);
        pc.controls.FileCalls().clear();
        EXPECT_FALSE(helpdbtest::LookUpName()) << c.what;
        EXPECT_LT(pc.controls.FileCalls().size(), 100000u) << c.what;
    }
}

TEST_F(LookUp, TruncatedFileFails) {
    auto file = writer::BuildDataFile(TreeSource());
    file.resize(15);
    OpenHelp(file);
    SetName("B");
    EXPECT_FALSE(helpdbtest::LookUpName());
}

TEST_F(LookUp, AFailedWalkDrawsAndRecordsNothing) {
    struct Case {
        const char* what;
        sim::FileOp op;
        unsigned times;
        const char* name;
    };
    static const Case cases[] = {
        {"head read", sim::FileOp::Read, 1, "AK"},
        // The first move, to offset 0, is not tested: the second is a node's.
        {"node seek", sim::FileOp::Seek, 2, "B"},
    };
    for (const auto& c : cases) {
        OpenTree();
        recorded.clear();
        SetName(c.name);
        core::WorkView().SetByte(core::work::Cell(2, 2), '#');
        pc.controls.FailNext(c.op, c.times, "HELP.HLP");
        EXPECT_FALSE(helpdbtest::LookUpName()) << c.what;
        EXPECT_EQ(core::WorkView().Byte(core::work::Cell(2, 2)), '#') << c.what;
        EXPECT_TRUE(recorded.empty()) << c.what;
    }
}

}  // namespace
