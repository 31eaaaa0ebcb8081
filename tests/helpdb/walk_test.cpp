// WalkNames: every name a lookup reaches, in the order of the tree, each
// ready for LoadSection; nodes no lookup reaches passed over; damaged trees
// ending as failures.
#include <memory>

#include "helpdb/helpdb_fixture.h"

namespace {

using helpdbtest::HelpDb;

struct Visited {
    std::string name;
    std::string text;  // its section as LoadSection loads it from 1F40h
};

class Walk : public HelpDb {
protected:
    // Loads each name's section inside the visit, as a search would, and
    // stops after `stopAfter` names.
    bool WalkAll(std::uint32_t maxNodes = 100000, std::size_t stopAfter = SIZE_MAX) {
        visited.clear();
        stop = stopAfter;
        return helpdb::WalkNames(*walk, &Walk::Visit, this, maxNodes);
    }
    static bool Visit(const char* name, std::uint16_t length, void* context) {
        auto& self = *static_cast<Walk*>(context);
        EXPECT_EQ(std::strlen(name), length);
        EXPECT_TRUE(helpdbtest::LoadSection());
        self.visited.push_back({name, Text()});
        return self.visited.size() < self.stop;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& v : visited) names.push_back(v.name);
        return names;
    }
    // What LookUpName shows for the name: the walk must agree with it.
    std::string LookedUp(const std::string& name) {
        SetName(name);
        EXPECT_TRUE(helpdbtest::LookUpName()) << name;
        return Text();
    }

    std::unique_ptr<helpdb::NameWalk> walk = std::make_unique<helpdb::NameWalk>();
    std::vector<Visited> visited;
    std::size_t stop = SIZE_MAX;
};

TEST_F(Walk, EveryNameWithASectionInTreeOrder) {
    // First level A (no section), B; A's children K, D (no section); D's child E.
    OpenHelp(writer::BuildDataFile({.defaultText = "default", .sections = {{"AK", "ak"}, {"B", "b"}, {"ADE", "ade"}}}));
    ASSERT_TRUE(WalkAll());
    EXPECT_EQ(Names(), (std::vector<std::string>{"AK", "ADE", "B"}));
    for (const auto& v : visited) EXPECT_EQ(v.text, LookedUp(v.name)) << v.name;
    EXPECT_EQ(visited[1].text, "ade");
}

TEST_F(Walk, ALoadedTextHasItsFirstLinkAsAnAccent) {
    OpenHelp(writer::BuildDataFile({.defaultText = "d", .sections = {{"X", "\x05" "X\r\x05" "Y\x04\r"}, {"Y", "y"}}}));
    ASSERT_TRUE(WalkAll());
    ASSERT_EQ(visited.size(), 2u);
    EXPECT_EQ(visited[0].text, "\x07" "X\r\x05" "Y\x04\r");
}

TEST_F(Walk, EmptyTreeAndTheVisitThatStops) {
    OpenHelp(writer::BuildDataFile({.defaultText = "only", .sections = {}}));
    ASSERT_TRUE(WalkAll());
    EXPECT_TRUE(visited.empty());

    OpenHelp(writer::BuildDataFile({.defaultText = "d", .sections = {{"A", "a"}, {"B", "b"}, {"C", "c"}}}));
    EXPECT_TRUE(WalkAll(100000, 2));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
}

// Nodes the writer never makes, patched in: the walk lists what the lookup
// reaches and nothing else.
TEST_F(Walk, NodesNoLookupReachesArePassedOver) {
    struct Case {
        const char* what;
        std::uint8_t character;  // given to the node AC
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a second B in the chain: only the first is ever matched", 'B', {"AB", "AD"}},
        {"a lower-case letter: names are upper-cased", 'c', {"AB", "AD"}},
        {"a zero byte: it ends a name", 0, {"AB", "AD"}},
        {"a Cyrillic capital", 0x80, {"AB", "A\x80", "A\x80X", "AD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = writer::BuildDataFile(
            {.defaultText = "d", .sections = {{"AB", "ab"}, {"AC", "ac"}, {"ACX", "acx"}, {"AD", "ad"}}});
        file[helpdbtest::NodeOffset(file, "AC")] = c.character;
        OpenHelp(file);
        ASSERT_TRUE(WalkAll());
        EXPECT_EQ(Names(), c.names);
        for (const auto& v : visited) EXPECT_EQ(v.text, LookedUp(v.name)) << v.name;
    }
}

TEST_F(Walk, NamesEndWhereTheNameBufferDoes) {
    const std::string longest(core::NameLength, 'N');
    OpenHelp(writer::BuildDataFile({.defaultText = "d", .sections = {{longest, "64"}, {longest + "N", "65"}}}));
    ASSERT_TRUE(WalkAll());
    EXPECT_EQ(Names(), std::vector<std::string>{longest});
}

TEST_F(Walk, DamagedTreesFailWithoutHanging) {
    struct Case {
        const char* what;
        const char* node;  // the path to the node whose field is patched
        unsigned field;    // 7 sibling, 11 child
        std::int64_t to;   // -1: the node itself; -2: the root
    };
    static constexpr Case cases[] = {
        {"root is its own sibling", "A", 7, -1},
        {"the chain below A loops", "AD", 7, -1},
        {"a last sibling leads back to the root", "B", 7, -2},
        {"child past the end of the file", "A", 11, 0x100000},
        {"sibling past the end of the file", "B", 7, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file =
            writer::BuildDataFile({.defaultText = "d", .sections = {{"AK", "ak"}, {"B", "b"}, {"ADE", "ade"}}});
        const std::uint32_t at = helpdbtest::NodeOffset(file, c.node);
        helpdbtest::Put32(file, at + c.field, c.to == -1 ? at : c.to == -2 ? 6 : std::uint32_t(c.to));
        OpenHelp(file);
        pc.controls.FileCalls().clear();
        EXPECT_FALSE(WalkAll(1000));
        EXPECT_LE(pc.controls.FileCalls().size(), 2 * 1000u + 2 * visited.size());
    }
}

TEST_F(Walk, AReadErrorFailsTheWalk) {
    OpenHelp(writer::BuildDataFile({.defaultText = "d", .sections = {{"A", "a"}, {"B", "b"}}}));
    pc.controls.FailNext(sim::FileOp::Read, 1, "HELP.HLP");
    EXPECT_FALSE(WalkAll());
    EXPECT_TRUE(visited.empty());
}

}  // namespace
